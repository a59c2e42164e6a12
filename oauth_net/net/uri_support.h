#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/exceptions.h"

namespace kv::net {

using kv::base::Exception;
KV_DECLARE_EXCEPTION(EMyURIException, Exception);

enum class TMyURIOptionalFields : std::uint8_t { ofAuthInfo = 1, ofBookmark = 2 };
using TMyURIOptionalFieldsSet = std::uint8_t;  // TMyURIOptionalFields flags or'ed together

inline constexpr TMyURIOptionalFieldsSet operator|(TMyURIOptionalFields a, TMyURIOptionalFields b) {
    return static_cast<TMyURIOptionalFieldsSet>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}

// An address split into its parts by plain text splitting, and put together again. Nothing is
// validated: parsing never fails; only building an address without protocol or host raises
// EMyURIException. Text is UTF-8; a multi-byte character is never split, since every separator
// searched for is ASCII.
//
// Parts of "proto://user:pw@host:port/dir/doc.html?a=1#top": Protocol "proto", Username "user",
// Password "pw", Host "host", Port "port", Path "/dir/", Document "doc.html", Params "?a=1",
// Bookmark "top".
class TMyURI {
public:
    TMyURI() = default;
    explicit TMyURI(const std::string& uri);
    virtual ~TMyURI() = default;

    std::string Protocol, Username, Password, Host, Port, Path, Document, Params, Bookmark;

    // Splits value into the parts (and remembers it with "\" turned into "/").
    void SetURI(const std::string& value);
    // The address without user information and bookmark; remembers the full form.
    std::string URI();
    std::string GetFullURI(TMyURIOptionalFieldsSet optionalFields) const;

    static std::string NormalizePath(std::string_view path);
    static std::string URLDecode(std::string_view source);
    // Parses source and encodes its path, document and query; raises for an address without
    // protocol or host.
    static std::string URLEncode(std::string_view source);
    // These two encode characters, not bytes: "%" and the character's code, so "€" becomes "%20AC",
    // as addresses built by this class always were; the byte encodings of base/url_encoding.h and
    // the OAuth2 form serve peers that read UTF-8 bytes. The query keeps only letters and digits
    // (a blank as "+"); the path keeps all but controls, blanks and "#%*+<>" and characters from "€" on.
    static std::string ParamsEncode(std::string_view source);
    static std::string PathEncode(std::string_view source);

private:
    std::string FRemembered;
};

}  // namespace kv::net
