#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv::net {

using TFormFields = std::vector<std::pair<std::string, std::string>>;

// Percent-encodes every byte but letters, digits and "-._~", a blank as "%20": only the characters
// URIs leave unreserved stay, so every OAuth2 server reads a value with reserved marks (the "@" of a
// login, the "$" or "!" of a secret) alike; the pages' form set (base/url_encoding.h) keeps more
// marks because their scripts expect them so.
std::string FormEncode(std::string_view text);
// Decodes %XX and "+" once; a broken escape stays as it is.
std::string FormDecode(std::string_view text);
// name=value&name=value, names and values encoded.
std::string JoinFormFields(const TFormFields& fields);
// The pairs of a query text (without "?"), undecoded; a pair without "=" has an empty value.
TFormFields SplitQuery(std::string_view query);
// The value of a query parameter, undecoded; false when absent.
bool QueryValue(std::string_view query, std::string_view name, std::string& value);
// An app's extra URL parameters: pairs decoded, those with an empty name or value dropped.
TFormFields ExtraURLParams(std::string_view text);
// The address with the fields added to its query.
std::string AddQueryFields(std::string url, const TFormFields& fields);

}  // namespace kv::net
