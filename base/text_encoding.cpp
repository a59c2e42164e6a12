// Conversions between UTF-8 text and 8-bit strings of a code page, and repairs of broken UTF-8.
#include "base/text_encoding.h"

#include <iconv.h>
#include <algorithm>
#include <cerrno>

#include "base/ansi_code_page.h"
#include "base/utf8.h"

namespace kv::base {

namespace {

// Converts between UTF-8 and code pages on two paths: the ANSI code page goes through UTF8ToAnsi
// and AnsiToUTF8, the other supported pages through iconv, wrapped in TIconv. CharsetToCodePage
// turns a charset name into the number that selects the path, and IconvName turns that number into
// the name iconv_open needs. The repair functions test first whether bytes are UTF-8 and otherwise
// fall back on the ANSI reading. No state is kept between calls; each iconv conversion opens and
// closes its own descriptor.
std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return lower;
}

bool IsUnicodeCharset(std::string_view charset) {
    const std::string lower = AsciiLower(charset);
    return lower == "unicode" || lower == "utf-8";
}

// The iconv name of a code page other than the ANSI one; empty for code pages we do not know.
std::string IconvName(unsigned codePage) {
    if (codePage == CodePageUTF8) return "UTF-8";
    if (codePage == CodePageUTF7) return "UTF-7";
    // The part number is the page number less 28590: 28592 gives ISO-8859-2 and 28599 gives
    // ISO-8859-9.
    if (codePage >= 28592 && codePage <= 28599) return "ISO-8859-" + std::to_string(codePage - 28590);
    if (codePage == 28603) return "ISO-8859-13";
    if (codePage == 28605) return "ISO-8859-15";
    if (codePage >= 1250 && codePage <= 1258) return "CP" + std::to_string(codePage);
    return {};
}

class TIconv {
public:
    // A failed iconv_open returns -1 cast to iconv_t, which is stored as it is, so callers must
    // ask Valid() before Convert.
    TIconv(const std::string& to, const std::string& from) : FHandle(iconv_open(to.c_str(), from.c_str())) {}
    ~TIconv() {
        if (Valid()) iconv_close(FHandle);
    }
    // The object owns its descriptor; a copy would close the same one a second time.
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;
    bool Valid() const { return FHandle != reinterpret_cast<iconv_t>(-1); }

    // Converts input; at a sequence it cannot convert it appends replacement, skips skipLength(input
    // position) bytes and goes on. Returns false when anything was replaced.
    template <typename TSkip>
    bool Convert(std::string_view input, std::string& output, std::string_view replacement,
                 TSkip skipLength) {
        bool complete = true;
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        char buffer[4096];
        while (inLeft > 0) {
            char* out = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t rc = iconv(FHandle, &in, &inLeft, &out, &outLeft);
            // Appended before rc is looked at, because iconv may have written good characters
            // ahead of the one that stopped it.
            output.append(buffer, static_cast<std::size_t>(out - buffer));
            // A full buffer is no error: in and inLeft already stand behind the converted part,
            // and the next round starts with an empty buffer.
            if (rc != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
            // EILSEQ or EINVAL: a sequence that cannot be converted (or is cut off at the end).
            complete = false;
            output += replacement;
            // The limit keeps inLeft from wrapping below zero. skipLength must give at least 1, or
            // the loop would meet the same sequence forever.
            const std::size_t skip = std::min(inLeft, skipLength(std::string_view(in, inLeft)));
            in += skip;
            inLeft -= skip;
        }
        // Ends a stateful encoding's last run (UTF-7 closes its base64 here).
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        iconv(FHandle, nullptr, nullptr, &out, &outLeft);
        output.append(buffer, static_cast<std::size_t>(out - buffer));
        return complete;
    }

private:
    iconv_t FHandle;
};

}  // namespace

std::string StringToUTF8(std::string_view text) {
    return std::string(text.substr(0, text.find('\0')));
}

std::string WideStringToUTF8(std::u16string_view text) {
    return UTF16ToUTF8(text.substr(0, text.find(u'\0')));
}

std::string UTF8ToStringOrAnsi(std::string_view bytes) {
    return IsValidUTF8(bytes) ? std::string(bytes) : AnsiToUTF8(bytes);
}

std::string AutoDecodeUTF8(std::string_view bytes) {
    // Plain ASCII fails this test and takes the ANSI branch, where its bytes read the same.
    return IsWellFormedUTF8(bytes) ? UTF8ToStringOrAnsi(bytes) : AnsiToUTF8(bytes);
}

std::string RepairUTF8String(std::string_view text) {
    bool lossless = true;
    // Turns the characters back into bytes: "Ã¤" becomes C3 A4, which then decodes to "ä". A
    // correct "ä" becomes the single byte E4, which is not UTF-8 and is read back as "ä".
    const std::string ansi = UTF8ToAnsi(text, &lossless);
    if (!lossless) return std::string(text);  // cannot be UTF-8 bytes shown as ANSI characters
    return AutoDecodeUTF8(ansi);
}

unsigned CharsetToCodePage(std::string_view charset) {
    const std::string name = AsciiLower(charset);
    if (name == "unicode" || name == "utf-8") return CodePageUTF8;
    if (name == "utf-7") return CodePageUTF7;
    if (name == "iso-8859-1" || name == "iso-8859-15") return 28605;
    if (name == "iso-8859-13") return 28603;
    // The length check admits one digit only: "iso-8859-2" has ten characters and gives 28592,
    // while "iso-8859-10" has eleven and ends at the ANSI code page.
    if (name.size() == 10 && name.starts_with("iso-8859-") && name[9] >= '2' && name[9] <= '9')
        return 28590 + static_cast<unsigned>(name[9] - '0');
    if (name.size() == 12 && name.starts_with("windows-125") && name[11] >= '0' && name[11] <= '8')
        return 1250 + static_cast<unsigned>(name[11] - '0');
    return SystemCodePage;
}

std::string EncodeToCodePage(std::string_view text, unsigned codePage, bool* lossless) {
    // Must come before IconvName, which would also give a name for 1252: the ANSI functions map
    // bytes such as 81 that glibc's converter refuses.
    if (codePage == SystemCodePage) return UTF8ToAnsi(text, lossless);
    const std::string name = IconvName(codePage);
    if (name.empty()) {
        if (lossless) *lossless = false;
        return {};
    }
    TIconv converter(name, "UTF-8");
    std::string output;
    // One UTF-8 character at a time is skipped, so each lacking character gives one "?".
    const bool complete =
        converter.Valid() && converter.Convert(text, output, "?", [](std::string_view rest) {
            // Decoding from 0 leaves i at the byte length of the first character, which is the
            // distance to skip.
            std::size_t i = 0;
            DecodeUTF8At(rest, i);
            return i;
        });
    if (lossless) *lossless = complete;
    return output;
}

std::string DecodeFromCodePage(std::string_view bytes, unsigned codePage) {
    if (codePage == SystemCodePage) return AnsiToUTF8(bytes);
    const std::string name = IconvName(codePage);
    if (name.empty()) return {};
    TIconv converter("UTF-8", name);
    if (!converter.Valid()) return {};
    std::string output;
    converter.Convert(bytes, output, "\xEF\xBF\xBD", [](std::string_view) { return std::size_t{1}; });
    return output;
}

bool CanEncodeLosslessly(std::string_view text, std::string_view charset) {
    // Needs its own check, because CharsetToCodePage gives this name the Latin-9 page, which has
    // the euro sign and would report no loss. E2 82 AC is that sign in UTF-8.
    if (AsciiLower(charset) == "iso-8859-1" && (text.find("\xE2\x82\xAC") != std::string_view::npos ||
                                                text.find("&euro;") != std::string_view::npos))
        return false;
    bool lossless = true;
    EncodeToCodePage(text, CharsetToCodePage(charset), &lossless);
    return lossless;
}

bool FitsAnsiCodePage(std::string_view text) {
    bool lossless = true;
    UTF8ToAnsi(text, &lossless);
    return lossless;
}

std::string ConvertThroughCharset(std::string_view text, std::string_view charset) {
    if (IsUnicodeCharset(charset)) return std::string(text);
    const unsigned codePage = CharsetToCodePage(charset);
    return DecodeFromCodePage(EncodeToCodePage(text, codePage), codePage);
}

std::string EncodeForCharset(std::string_view text, std::string_view charset) {
    if (IsUnicodeCharset(charset)) {
        bool lossless = true;
        std::string ansi = UTF8ToAnsi(text, &lossless);
        // "Ã¤" gives C3 A4 and is returned as already encoded. Plain ASCII does not count as
        // well-formed here and goes on to StringToUTF8, which ends it at a NUL.
        if (lossless && IsWellFormedUTF8(ansi)) return ansi;
        return StringToUTF8(text);
    }
    const std::string name = AsciiLower(charset);
    // Bypasses page 28605, so "€" becomes the ANSI byte 80 and not A4, its place in Latin-9.
    if (name == "iso-8859-1" || name == "iso-8859-15") return UTF8ToAnsi(text);
    return EncodeToCodePage(text, CharsetToCodePage(charset));
}

}  // namespace kv::base
