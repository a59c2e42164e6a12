// Parsing request JSON with a limit on how deeply it may nest.
#include "appdata/json_body.h"

#include "base/exceptions.h"

namespace kv::appdata {

// Counts open brackets in one pass without recursion: with maxDepth 2, "[[[" stops at the third
// bracket, while "[][][]" never gets past depth 1.
bool JsonNestsDeeperThan(std::string_view text, int maxDepth) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;  // the escaped character never ends the string
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // Surplus closing brackets leave depth at 0; a negative depth would let later text
            // nest deeper than the limit.
            --depth;
        }
    }
    return false;
}

nlohmann::json ParseRequestJson(const std::string& text) {
    if (JsonNestsDeeperThan(text, kMaxRequestJsonDepth)) throw base::EConvertError(kRequestJsonTooDeep);
    // With exceptions off, malformed text gives a discarded value, which is no object, so
    // ParseJsonBody refuses it with the same message as an array.
    return nlohmann::json::parse(text, nullptr, false);
}

nlohmann::json ParseJsonBody(const std::string& rawBody) {
    if (rawBody.empty()) return nlohmann::json::object();
    nlohmann::json body = ParseRequestJson(rawBody);
    if (!body.is_object()) throw base::EConvertError("Der Inhalt der Anfrage ist kein JSON-Objekt.");
    return body;
}

std::string JsonBodyMember(const nlohmann::json& body, const std::string& name) {
    const auto member = body.find(name);
    if (member == body.end() || member->is_null()) return {};
    if (member->is_string()) return member->get<std::string>();
    // The number 5 gives "5" and true gives "true"; an array or object comes back as its JSON
    // text.
    return member->dump();
}

}  // namespace kv::appdata
