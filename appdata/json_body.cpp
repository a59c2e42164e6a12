#include "appdata/json_body.h"

#include "base/exceptions.h"

namespace kv::appdata {

nlohmann::json ParseJsonBody(const std::string& rawBody) {
    if (rawBody.empty()) return nlohmann::json::object();
    nlohmann::json body = nlohmann::json::parse(rawBody, nullptr, false);
    if (!body.is_object()) throw base::EConvertError("Der Inhalt der Anfrage ist kein JSON-Objekt.");
    return body;
}

std::string JsonBodyMember(const nlohmann::json& body, const std::string& name) {
    const auto member = body.find(name);
    if (member == body.end() || member->is_null()) return {};
    if (member->is_string()) return member->get<std::string>();
    return member->dump();
}

}  // namespace kv::appdata
