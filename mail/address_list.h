#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mail/mime_message.h"

namespace kv::mail {

// A list of addresses as a user writes it, read in full or not at all. Entries are separated by
// "," or by ";" (as German mail programs write it) where these stand outside quotes, comments and
// angle brackets; blank entries are left out. An unquoted display name with one comma, as address
// books show it ("Müller, Hans <hans@firma.de>"), stays one entry. Each entry must be one address
// with its optional display name; the others (a group, two addresses without a separator, a word
// without an address, an address in a comment, which the mail library takes for the display name,
// an entry with a quote that is never closed) are kept as written, so that the caller can refuse
// the list and name them. Such a quote hides no separator: the entries after it are read as written.
// An entry is read only where each "@" in it, but one in a display name before "<…>" or in a quoted
// local part, is the "@" of its one address, and the mail library reads that address as written.
struct TAddressList {
    std::vector<TMailAddress> Addresses;
    std::vector<std::string> Unread;
};

TAddressList ReadAddressList(std::string_view text);

// Why a copy list cannot be sent as the user wrote it, naming each part that is no single address,
// else the first address that no envelope can carry; empty when the send takes the list. The
// settings refuse to store such a list, and a send refuses it.
std::string CopyListRefusal(std::string_view text);

}  // namespace kv::mail
