// The bounds the pages give each number a user writes, kept by every write of the program: a
// request sent past a page cannot store a number the letters, mails and sums cannot carry.
#pragma once

#include <string>

#include "base/exceptions.h"
#include "base/string_list.h"

namespace kv::appdata {

// A number or id refused by its field's bound; its message is the German sentence for the user.
class ENumberOutOfBounds : public base::Exception {
public:
    using Exception::Exception;
    const char* ClassName() const override { return "ENumberOutOfBounds"; }
};

// The German sentence for the first number or id of values (plain entries, the rows of array entries
// such as "TaxRate[]", and the entries of a document's positions, discounts, surcharges, shipping
// and tax lines) that is outside its field's bounds; empty when every number keeps them. A list of
// entries that cannot be read as one is refused as well. Fields without a bound are not looked at.
std::string NumberOutOfBounds(const base::TStringList& values);

// Raises ENumberOutOfBounds with the sentence of NumberOutOfBounds, before anything is written.
void RefuseNumbersOutOfBounds(const base::TStringList& values);

// Raises ENumberOutOfBounds when the row id a row is to be written with is neither empty nor a whole
// number of at most 15 digits: a row stored with a larger id would leave the table no id for its
// next row.
void RefuseRowIdOutOfBounds(const std::string& id);

}  // namespace kv::appdata
