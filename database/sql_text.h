#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kv::db {

// Small text steps of building and taking apart SQL texts.
// Without leading and trailing blanks and control characters (the class library's Trim).
std::string Trim(std::string_view text);
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);
// What stands before the first blank; empty when there is no blank.
std::string FirstWord(const std::string& text);
// A piece of a CREATE TABLE text cut at its commas, reduced to its column definition: the words
// "CREATE TABLE", the table name and "(" dropped from the first piece, the closing ");" from the last.
std::string ColumnDefinition(std::string piece);
// The whole text as an integer, else 0 (the class library's StrToInt64Def with 0).
std::int64_t IntegerOrZero(const std::string& text);

}  // namespace kv::db
