#pragma once

#include <string>
#include <string_view>

namespace kv::base {

// One domain label in the ASCII form of internationalised domain names: a label without a
// non-ASCII character comes back unchanged; otherwise "xn--", the label's ASCII characters in their
// order and a "-" when there were any, then the other characters as punycode deltas (RFC 3492,
// lower-case digits, no case annotation).
std::string PunycodeEncodeLabel(std::string_view label);

// The domain lower-cased character by character (no other normalisation), every label that holds a
// non-ASCII character encoded with PunycodeEncodeLabel; ASCII labels and the dots stay.
std::string DomainToIDNA(std::string_view domain);

// Everything up to and including the last "@" unchanged, the domain after it through DomainToIDNA;
// an address without "@" is taken as a domain.
std::string EMailAddressToIDNA(std::string_view address);

}  // namespace kv::base
