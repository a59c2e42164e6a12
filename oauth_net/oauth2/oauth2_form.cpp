// The form and query encoding of the OAuth2 requests.
#include "oauth_net/oauth2/oauth2_form.h"

#include <cctype>

#include "base/url_encoding.h"

namespace kv::net {

// Encodes and decodes the query and form text of OAuth2 requests. JoinFormFields and
// AddQueryFields encode as they build. SplitQuery and QueryValue only cut the text apart, so their
// callers pass values through FormDecode themselves, exactly once. ExtraURLParams returns decoded
// pairs, ready to be encoded again by AddQueryFields.
std::string FormEncode(std::string_view text) { return kv::base::PercentEncode(text, "-._~", false); }

std::string FormDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            // Both digits were checked above, so stoi cannot throw: "%40" gives "@". An escape cut
            // short at the end, such as "%4", falls through and is copied.
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string JoinFormFields(const TFormFields& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        out += FormEncode(name) + '=' + FormEncode(value);
    }
    return out;
}

TFormFields SplitQuery(std::string_view query) {
    TFormFields fields;
    while (!query.empty()) {
        const auto end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        if (!pair.empty()) {
            // The first "=" divides the pair, so "a=b=c" gives the name "a" and the value "b=c".
            const auto equals = pair.find('=');
            fields.emplace_back(std::string(pair.substr(0, equals)),
                                equals == std::string_view::npos ? std::string() : std::string(pair.substr(equals + 1)));
        }
        if (end == std::string_view::npos) break;
        query.remove_prefix(end + 1);
    }
    return fields;
}

bool QueryValue(std::string_view query, std::string_view name, std::string& value) {
    // With a repeated name the first pair wins.
    for (auto& [n, v] : SplitQuery(query))
        if (n == name) {
            value = v;
            return true;
        }
    return false;
}

TFormFields ExtraURLParams(std::string_view text) {
    TFormFields fields;
    for (auto& [name, value] : SplitQuery(text)) {
        std::string n = FormDecode(name), v = FormDecode(value);
        if (!n.empty() && !v.empty()) fields.emplace_back(std::move(n), std::move(v));
    }
    return fields;
}

std::string AddQueryFields(std::string url, const TFormFields& fields) {
    if (fields.empty()) return url;
    // An address that already has a query gets "&": "x?a=1" becomes "x?a=1&b=2".
    url += url.find('?') == std::string::npos ? '?' : '&';
    return url + JoinFormFields(fields);
}

}  // namespace kv::net
