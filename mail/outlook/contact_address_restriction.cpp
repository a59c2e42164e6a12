// The restriction that finds contacts by their n-th e-mail address.
#include "mail/outlook/contact_address_restriction.h"

#include "mail/outlook/outlook_error.h"

namespace kv::mail::outlook {

std::string ContactAddressRestriction(int n, const std::string& address) {
    if (address.find('"') != std::string::npos)
        throw EOutlookError("Die E-Mail-Adresse enthält ein Anführungszeichen und kann nicht gesucht werden: " +
                            address);
    return "[Email" + std::to_string(n) + "Address]=\"" + address + "\"";
}

}  // namespace kv::mail::outlook
