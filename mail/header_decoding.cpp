// Mail header values with RFC 2047 encoded words decoded to UTF-8.
#include "mail/header_decoding.h"

#include <iconv.h>

#include <optional>

#include "base/base64.h"
#include "base/hex_digit.h"

namespace kv::mail {

using base::HexDigitValue;

namespace {

std::optional<std::string> ToUTF8(const std::string& bytes, std::string charset) {
    charset = charset.substr(0, charset.find('*'));  // RFC 2231 language suffix
    iconv_t converter = iconv_open("UTF-8", charset.c_str());
    if (converter == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* outAt = out.data();
    std::size_t outLeft = out.size();
    const std::size_t rc = iconv(converter, &in, &inLeft, &outAt, &outLeft);
    iconv_close(converter);
    if (rc == static_cast<std::size_t>(-1)) return std::nullopt;
    out.resize(out.size() - outLeft);
    return out;
}

std::string DecodeQ(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '_')
            bytes += ' ';
        else if (text[i] == '=' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
                 HexDigitValue(text[i + 2]) >= 0) {
            bytes += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
            i += 2;
        } else
            bytes += text[i];
    }
    return bytes;
}

// The text of one encoded word, or nothing when word is not one or cannot be decoded.
std::optional<std::string> DecodeEncodedWord(std::string_view word) {
    if (word.size() < 8 || word.substr(0, 2) != "=?" || word.substr(word.size() - 2) != "?=")
        return std::nullopt;
    std::string_view inner = word.substr(2, word.size() - 4);
    std::size_t first = inner.find('?');
    if (first == std::string_view::npos || first + 2 >= inner.size() || inner[first + 2] != '?')
        return std::nullopt;
    const std::string charset(inner.substr(0, first));
    const char encoding = static_cast<char>(std::toupper(static_cast<unsigned char>(inner[first + 1])));
    std::string_view text = inner.substr(first + 3);
    if (charset.empty() || text.find('?') != std::string_view::npos) return std::nullopt;
    if (encoding == 'B') return ToUTF8(base::Base64Decode(text), charset);
    if (encoding == 'Q') return ToUTF8(DecodeQ(text), charset);
    return std::nullopt;
}

}  // namespace

std::string DecodeMailHeaderText(std::string_view header) {
    std::string result;
    std::string pendingBlanks;  // blanks after the last word, kept unless two decoded words meet
    bool lastWasDecoded = false;
    std::size_t at = 0;
    while (at < header.size()) {
        std::size_t wordStart = header.find_first_not_of(" \t", at);
        pendingBlanks = std::string(
            header.substr(at, (wordStart == std::string_view::npos ? header.size() : wordStart) - at));
        if (wordStart == std::string_view::npos) break;
        std::size_t wordEnd = header.find_first_of(" \t", wordStart);
        if (wordEnd == std::string_view::npos) wordEnd = header.size();
        std::string_view word = header.substr(wordStart, wordEnd - wordStart);
        std::optional<std::string> decoded = DecodeEncodedWord(word);
        if (!(decoded && lastWasDecoded)) result += pendingBlanks;
        result += decoded ? *decoded : std::string(word);
        pendingBlanks.clear();
        lastWasDecoded = decoded.has_value();
        at = wordEnd;
    }
    return result + pendingBlanks;
}

}  // namespace kv::mail
