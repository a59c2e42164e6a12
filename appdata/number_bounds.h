// The bounds the pages give each number a user writes, kept by every write of the program: a
// request sent past a page cannot store a number the letters, mails and sums cannot carry.
#pragma once

#include <string>

#include "base/string_list.h"

namespace kv::appdata {

// The German sentence for the first number of values (plain entries, the rows of array entries
// such as "TaxRate[]", and the entries of a document's positions, discounts, surcharges and
// shipping) that is outside its field's bounds; empty when every number keeps them. Fields without a bound
// are not looked at.
std::string NumberOutOfBounds(const base::TStringList& values);

// Raises base::Exception with the sentence of NumberOutOfBounds, before anything is written.
void RefuseNumbersOutOfBounds(const base::TStringList& values);

}  // namespace kv::appdata
