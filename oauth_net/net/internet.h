#pragma once

#include <string>

#include "base/shared_records.h"
#include "base/stream.h"
#include "base/string_list.h"

namespace kv::net {

// Opens url in the user's default browser; nothing for an empty url. A failure is shown in the
// program's error box.
void OpenURLInBrowser(const std::string& url);

// Fetches an address into a string list or a memory stream, with the program's proxy setting and HTTP
// basic authentication, on the calling thread. Certificates are verified; an answer larger than
// WebFetchBodyLimit is broken off. Failures end in false and, unless silent, in the program's error
// box naming the address and the error.
class TInternetRequestClass {
public:
    TInternetRequestClass() = default;
    virtual ~TInternetRequestClass() = default;

    bool SupportBasicAuthorisation = true;  // the user may be asked for credentials (main thread only)
    std::string BasicUserName;
    std::string BasicPassword;

    // The page's text replaces strList's text. Redirects are not followed.
    bool GetWebsiteContent(const std::string& url, const kv::base::TProxySettings& proxySettings,
                           kv::base::TStringList& strList, bool silent);
    // The page's bytes are written to stream. Redirects are followed.
    bool GetWebsiteContent(const std::string& url, const kv::base::TProxySettings& proxySettings,
                           kv::base::TMemoryStream& stream, bool silent);

private:
    bool Fetch(const std::string& url, const kv::base::TProxySettings& proxySettings, bool followRedirects,
               std::string& body, bool silent);
};

// The content of url as text (UTF-8 when the page is UTF-8, else read in the ANSI code page).
bool GetURLContent(const std::string& url, const kv::base::TProxySettings& proxySettings, std::string& content,
                   bool silent, bool supportBasicAuthorisation, const std::string& userName,
                   const std::string& password);

}  // namespace kv::net
