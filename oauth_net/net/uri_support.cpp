// Addresses split into their parts and put together again, with their percent-encodings.
#include "oauth_net/net/uri_support.h"

#include <cstdio>

#include "base/text_encoding.h"
#include "base/utf8.h"

namespace kv::net {

namespace {

bool Has(TMyURIOptionalFieldsSet set, TMyURIOptionalFields field) {
    return (set & static_cast<std::uint8_t>(field)) != 0;
}

// "%" and the character's code in upper-case hexadecimal, at least two digits.
void AppendPercentCode(std::string& out, char32_t code) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%%%02X", static_cast<unsigned>(code));
    out += digits;
}

bool IsAsciiAlphaNumeric(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Splits text behind the authority (or a whole address without "://") into path, document and
// query. The query starts at the first "?", else at the first "=".
void SplitPathDocumentParams(const std::string& rest, bool withLeadingSlash, TMyURI& uri) {
    std::size_t query = rest.find('?');
    if (query == std::string::npos) query = rest.find('=');
    const std::string beforeQuery = query == std::string::npos ? rest : rest.substr(0, query);
    const std::size_t lastSlash = beforeQuery.rfind('/');
    const std::size_t pathLength = lastSlash == std::string::npos ? 0 : lastSlash + 1;
    uri.Path = (withLeadingSlash ? "/" : "") + rest.substr(0, pathLength);
    uri.Document = beforeQuery.substr(pathLength);
    uri.Params = query == std::string::npos ? std::string() : rest.substr(query);
}

// Splits text at its first occurrence of separator; false when there is none.
bool SplitAt(const std::string& text, char separator, std::string& before, std::string& after) {
    const std::size_t at = text.find(separator);
    if (at == std::string::npos) return false;
    before = text.substr(0, at);
    after = text.substr(at + 1);
    return true;
}

}  // namespace

TMyURI::TMyURI(const std::string& uri) {
    if (!uri.empty()) SetURI(uri);
}

void TMyURI::SetURI(const std::string& value) {
    FRemembered = NormalizePath(value);
    std::string rest = FRemembered;
    Protocol = Username = Password = Host = Port = Path = Document = Params = Bookmark = {};

    const std::size_t schemeEnd = rest.find("://");
    if (schemeEnd != std::string::npos) {
        Protocol = rest.substr(0, schemeEnd);
        rest = rest.substr(schemeEnd + 3);

        std::string authority = rest;
        const std::size_t slash = rest.find('/');
        if (slash == std::string::npos) {
            rest.clear();
        } else {
            authority = rest.substr(0, slash);
            rest = rest.substr(slash + 1);
        }

        std::string userInfo, hostPart;
        if (SplitAt(authority, '@', userInfo, hostPart)) authority = hostPart;
        if (!SplitAt(userInfo, ':', Username, Password)) Username = userInfo;
        if (Username.empty()) Password.clear();
        if (!SplitAt(authority, ':', Host, Port)) Host = authority;

        SplitPathDocumentParams(rest, true, *this);
        std::string document;
        if (SplitAt(Document, '#', document, Bookmark)) Document = document;
    } else {
        SplitPathDocumentParams(rest, false, *this);
    }

    if (Bookmark.empty()) {
        std::string params;
        if (SplitAt(Params, '#', params, Bookmark)) Params = params;
    }
}

std::string TMyURI::URI() {
    FRemembered = GetFullURI(TMyURIOptionalFields::ofAuthInfo | TMyURIOptionalFields::ofBookmark);
    return GetFullURI(0);
}

std::string TMyURI::GetFullURI(TMyURIOptionalFieldsSet optionalFields) const {
    if (Protocol.empty()) throw EMyURIException("Protocol field is empty");
    std::string result = Protocol + "://";
    if (Has(optionalFields, TMyURIOptionalFields::ofAuthInfo) && !Username.empty()) {
        result += Username;
        if (!Password.empty()) result += ":" + Password;
        result += "@";
    }
    if (Host.empty()) throw EMyURIException("Host field is empty");
    result += Host;
    if (!Port.empty()) result += ":" + Port;
    result += Path + Document + Params;
    if (Has(optionalFields, TMyURIOptionalFields::ofBookmark) && !Bookmark.empty()) result += "#" + Bookmark;
    return result;
}

std::string TMyURI::NormalizePath(std::string_view path) {
    std::string result(path);
    for (char& c : result) {
        if (c == '\\') c = '/';
    }
    return result;
}

std::string TMyURI::URLDecode(std::string_view source) {
    std::string bytes;
    bytes.reserve(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (c == '+') {
            bytes += ' ';
        } else if (c == '%') {
            const std::string_view hex = source.substr(i + 1, 2);
            unsigned value = 0;
            bool isHex = hex.size() == 2;
            for (char h : hex) {
                const int digit = (h >= '0' && h <= '9')   ? h - '0'
                                  : (h >= 'A' && h <= 'F') ? h - 'A' + 10
                                  : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                                                           : -1;
                if (digit < 0) isHex = false;
                value = value * 16 + static_cast<unsigned>(digit < 0 ? 0 : digit);
            }
            if (isHex && value != 0) bytes += static_cast<char>(value);
            i += hex.size();  // the three characters are used up, decoded or dropped
        } else {
            bytes += c;
        }
    }
    // Decoded bytes form UTF-8 text when they are UTF-8; other bytes are single characters of the
    // ANSI code page, as the one-byte codes always were.
    return kv::base::UTF8ToStringOrAnsi(bytes);
}

std::string TMyURI::ParamsEncode(std::string_view source) {
    std::string result;
    for (std::size_t i = 0; i < source.size();) {
        const char32_t c = kv::base::DecodeUTF8At(source, i);
        if (c == ' ') {
            result += '+';
        } else if (IsAsciiAlphaNumeric(c)) {
            result += static_cast<char>(c);
        } else {
            AppendPercentCode(result, c >= kv::base::InvalidUTF8Byte ? c - kv::base::InvalidUTF8Byte : c);
        }
    }
    return result;
}

std::string TMyURI::PathEncode(std::string_view source) {
    std::string result;
    for (std::size_t i = 0; i < source.size();) {
        const std::size_t start = i;
        const char32_t c = kv::base::DecodeUTF8At(source, i);
        const bool encode = c < 32 || c == ' ' || c == '#' || c == '%' || c == '*' || c == '+' || c == '<' ||
                            c == '>' || c >= 0x20AC;
        if (!encode) {
            result.append(source.substr(start, i - start));
        } else {
            AppendPercentCode(result, c >= kv::base::InvalidUTF8Byte ? c - kv::base::InvalidUTF8Byte : c);
        }
    }
    return result;
}

std::string TMyURI::URLEncode(std::string_view source) {
    TMyURI uri{std::string(source)};
    uri.Path = PathEncode(uri.Path);
    uri.Document = PathEncode(uri.Document);
    uri.Params = ParamsEncode(uri.Params);
    return uri.URI();
}

}  // namespace kv::net
