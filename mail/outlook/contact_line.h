#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/string_arrays.h"
#include "mail/outlook/outlook_object_model.h"

namespace kv::mail::outlook {

inline constexpr int kMobileTelephoneNumberField = 70;

// A field number with the value read for it.
using TContactFieldValue = std::pair<int, std::string>;

// Whether Items chooses field i (entry i equal to 1).
bool ContactFieldChosen(const base::TIntegerArray& Items, int field);

// Reads the chosen fields of a contact in field order into values, one by one, so that a failure
// leaves the fields read before it.
void ReadContactFields(IOlContactItem& contact, const base::TIntegerArray& Items,
                       std::vector<TContactFieldValue>& values);

// The contact line: each value without double quotes, apostrophes and tabs, in double quotes,
// joined by tabs.
std::string ContactLine(const std::vector<TContactFieldValue>& values);

// A birthday as the user reads it: "dd.mm.yyyy", with " hh:nn:ss" unless it is midnight; Outlook's
// "no date" (949998) is written as day 0, 30.12.1899.
std::string BirthdayText(double birthday);

}  // namespace kv::mail::outlook
