#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace kv::appdata {

// The JSON object that the pages' scripts post as the request body. An empty body gives an empty
// object; a body that is no JSON object raises base::EConvertError with a message that says so.
nlohmann::json ParseJsonBody(const std::string& rawBody);

// A member read as text: strings as they are, numbers and Booleans in their JSON form; empty when
// the member is missing or null.
std::string JsonBodyMember(const nlohmann::json& body, const std::string& name);

}  // namespace kv::appdata
