#pragma once

#include <string_view>

namespace kv::host {

// The names under which the UI folder's e-invoice scripts read their parameters from the CGI
// environment. The runner hands on none of the program's own environment but PATH, so that a variable
// of these names set in the user's session never stands in for a parameter, given or left out.
namespace ScriptParameter {
inline constexpr const char* XMLFileName = "XMLFileName";
inline constexpr const char* PDFFileName = "PDFFileName";
inline constexpr const char* Version = "Version";
inline constexpr const char* BaseDirectory = "BaseDirectory";
inline constexpr const char* Scenario = "Scenario";  // "XRechnung" applies those rules to any invoice
inline constexpr const char* Database = "Database";
inline constexpr const char* PDFFile = "PDFFile";
inline constexpr const char* Generator = "Generator";
inline constexpr const char* ID = "ID";
inline constexpr const char* Type = "Type";
}  // namespace ScriptParameter

}  // namespace kv::host
