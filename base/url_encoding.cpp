// Percent-encoding and decoding of text for addresses and forms.
#include "base/url_encoding.h"

#include "base/exceptions.h"
#include "base/hex_digit.h"
#include "base/utf8.h"

namespace kv::base {

namespace {

// Converts text to its percent-escaped form and back, byte by byte. Encoding is a single loop
// steered by the marks to keep and the form of a blank; the form variant hands it the set below.
// Decoding takes two passes: the first turns escapes into raw bytes, the second reads those bytes
// as UTF-8, so a character spread over several escapes is judged only when all its bytes are
// there.
constexpr std::string_view PageFormMarks = "!$'()*-.@_";

bool IsAsciiAlphaNumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string PercentEncode(std::string_view text, std::string_view kept, bool blankAsPlus) {
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (IsAsciiAlphaNumeric(c) || kept.find(c) != std::string_view::npos) {
            result += c;
        } else if (c == ' ' && blankAsPlus) {
            result += '+';
        } else {
            // Where char is signed, bytes from 0x80 up are negative and would index outside Hex;
            // as unsigned, 0xC3 gives the indexes 12 and 3, so "%C3".
            const auto byte = static_cast<unsigned char>(c);
            result += '%';
            result += Hex[byte >> 4];
            result += Hex[byte & 0x0F];
        }
    }
    return result;
}

std::string URLEncodeText(std::string_view text) {
    return PercentEncode(text, PageFormMarks, true);
}

std::string URLDecodeText(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            bytes += ' ';
        } else if (c != '%') {
            bytes += c;
        } else if (i + 1 < text.size() && text[i + 1] == '%') {
            bytes += '%';
            ++i;
        } else {
            // A position past the end counts as -1, so a cut-off "%4" takes the same error path as
            // "%zz".
            const int high = i + 1 < text.size() ? HexDigitValue(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? HexDigitValue(text[i + 2]) : -1;
            if (high < 0 || low < 0)
                throw EConvertError("Ungültige Prozent-Kodierung an Stelle " + std::to_string(i + 1) + ": \"" +
                                    std::string(text.substr(i, 3)) +
                                    "\" (auf \"%\" müssen zwei Hexadezimalziffern folgen).");
            bytes += static_cast<char>(high * 16 + low);
            i += 2;
        }
    }
    // Read as UTF-8; what is not UTF-8 becomes the replacement character.
    std::string result;
    result.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        // DecodeUTF8At moves i itself, so the loop header has no step.
        const char32_t ch = DecodeUTF8At(bytes, i);
        AppendUTF8(result, ch >= InvalidUTF8Byte ? char32_t{0xFFFD} : ch);
    }
    return result;
}

}  // namespace kv::base
