#pragma once

#include <string>

namespace kv::net {

// The German reason for a failed socket call (an errno value) or name look-up (a getaddrinfo
// code), for texts the user reads after "Verbindung zu host:port fehlgeschlagen: ". A code without
// a text of its own is named with its number and the system's own words in brackets.
std::string SocketErrorText(int error);
std::string ResolverErrorText(int code);

}  // namespace kv::net
