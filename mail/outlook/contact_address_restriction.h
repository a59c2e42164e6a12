#pragma once

#include <string>

namespace kv::mail::outlook {

// The restriction that finds contacts by their n-th e-mail address (n 1 to 3). An address holding a
// double quote would end the value early and let the rest act as further conditions, so such an
// address is refused with EOutlookError.
std::string ContactAddressRestriction(int n, const std::string& address);

}  // namespace kv::mail::outlook
