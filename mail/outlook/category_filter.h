#pragma once

#include <optional>
#include <string>
#include <vector>

// The category filter of a contact import. Grammar of the filter text:
//   empty or "@#~*"        no filter
//   "A;B" or "A,B"         entries A and B, joined by OR ("," only when there is no ";")
//   "A+B", "+A+B"          entries A and +B, or +A and +B: an entry with a leading "+" joins by AND
//   anything else          one entry, found anywhere in the contact's categories (letter case ignored)
// Entries are trimmed. Several entries compare whole categories (letter case ignored), in order: the
// first answer starts the result, a later "+" entry joins it by AND, any other by OR.
namespace kv::mail::outlook {

// The entries of a filter text; nothing when the text filters nothing.
std::optional<std::vector<std::string>> ParseCategoryFilter(const std::string& Categorie);

// Whether a contact whose categories read Categories passes the filter entries.
bool CategoryFilterPasses(const std::vector<std::string>& entries, const std::string& Categories);

}  // namespace kv::mail::outlook
