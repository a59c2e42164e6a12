#pragma once

#include <cstdint>
#include <string>

namespace kv::base {

// The identifier of an OAuth2 app: a GUID in text form.
using TOAuth2AppID = std::string;

// How a mail account logs in: user name and password, or an OAuth2 token.
enum class TMailSendReceiveAuthVariants : std::uint8_t { msrAuthDefault, msrAuthXOAUTH2 };

}  // namespace kv::base
