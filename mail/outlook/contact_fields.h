#pragma once

#include <array>
#include <string_view>

// The contact fields a contact import chooses from: field i is read from the contact property
// kContactPropertyNames[i] (field 99, the categories, from "Categories") and offered under the
// German label kContactFieldLabels[i].
namespace kv::mail::outlook {

inline constexpr int kContactFieldCount = 100;
inline constexpr int kCategoriesField = 99;

extern const std::array<std::string_view, kContactFieldCount> kContactFieldLabels;
extern const std::array<std::string_view, kContactFieldCount - 1> kContactPropertyNames;

}  // namespace kv::mail::outlook
