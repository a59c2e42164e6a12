#pragma once

#include "base/date_time.h"
#include "base/string_list.h"

namespace kv::base {

// The highest TLS version offered to outside servers, in the order the TLS layer numbers them;
// Undefined sets no maximum.
enum class TIdOpenSSLVersion { Undefined, SSLv3, TLSv1, TLSv1_1, TLSv1_2, TLSv1_3 };

// The program-wide settings kept in the registry.
struct TProgramSettings {
    // Full names of recently used project files, most recent first. File names on Linux differ
    // by letter case, so look-ups are exact.
    TStringList RecentProjects;
    TDateTime LastUpdate = 0;
    bool LastUpdateCheckEnabled = false;
    TIdOpenSSLVersion ExternalServersSupportedHighestTLSVersion = TIdOpenSSLVersion::Undefined;
    bool UseEdge = false;  // not stored
};

}  // namespace kv::base
