#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kv::appdata {

// How deeply request JSON may nest. The pages post flat objects; the JSON library's dump, copy and
// comparison recurse once per level, so a body nested many thousand levels deep would exhaust the
// stack and end the program.
inline constexpr int kMaxRequestJsonDepth = 64;
inline constexpr const char* kRequestJsonTooDeep =
    "Der Inhalt der Anfrage ist zu tief verschachtelt (mehr als 64 Ebenen).";

// True when text opens more than maxDepth arrays or objects inside each other. Brackets inside
// strings do not count; text that is no JSON at all is left to the parser to refuse.
bool JsonNestsDeeperThan(std::string_view text, int maxDepth);

// Request JSON text as a value of any kind; malformed text gives a discarded value. Text nested
// deeper than kMaxRequestJsonDepth raises base::EConvertError with kRequestJsonTooDeep.
nlohmann::json ParseRequestJson(const std::string& text);

// The JSON object that the pages' scripts post as the request body. An empty body gives an empty
// object; a body that is no JSON object, or nests too deeply, raises base::EConvertError with a
// message that says so.
nlohmann::json ParseJsonBody(const std::string& rawBody);

// A member read as text: strings as they are, numbers and Booleans in their JSON form; empty when
// the member is missing or null.
std::string JsonBodyMember(const nlohmann::json& body, const std::string& name);

}  // namespace kv::appdata
