#pragma once

#include <string>

#include "base/string_list.h"

namespace kv::host {

// A script's reply read the way every caller of the CGI runner reads it: the header block is
// everything before the first CR LF CR LF, read as "Name:value" lines whose value keeps the blank
// after the colon; the body is everything after those four bytes, unchanged.
struct TCGIReply {
    base::TStringList Headers;  // "Name: value" lines as the script wrote them
    std::string Body;

    // The value of the first header line of that name (compared without regard to case), with its
    // leading blank; empty when there is none.
    std::string Header(const std::string& name) const;
};

TCGIReply ParseCGIReply(const std::string& output);

// The body without a leading UTF-8 byte-order mark (the validation callers' reading).
std::string WithoutByteOrderMark(const std::string& body);

}  // namespace kv::host
