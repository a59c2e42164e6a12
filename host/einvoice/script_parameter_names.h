#pragma once

#include <array>
#include <string_view>

namespace kv::host {

// The names under which the UI folder's e-invoice scripts read their parameters from the CGI
// environment. The runner hands no variable of these names on from the program's own environment,
// so that one set in the user's session never stands in for a parameter, given or left out.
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

inline constexpr std::array<std::string_view, 10> ScriptParameterNames = {
    ScriptParameter::XMLFileName, ScriptParameter::PDFFileName, ScriptParameter::Version,
    ScriptParameter::BaseDirectory, ScriptParameter::Scenario, ScriptParameter::Database,
    ScriptParameter::PDFFile, ScriptParameter::Generator, ScriptParameter::ID, ScriptParameter::Type};

}  // namespace kv::host
