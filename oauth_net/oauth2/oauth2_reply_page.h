#pragma once

#include "base/html_text.h"

#include <string>

namespace kv::net {

// The page the redirect listener answers the browser with; message is HTML.
std::string OAuth2ReplyPage(const std::string& message);
// The two paragraphs (English, German) of a failed sign-in; reason is plain text.
std::string OAuth2FailurePageMessage(const std::string& reason);
std::string OAuth2SuccessPageMessage();
using kv::base::HTMLEscape;

}  // namespace kv::net
