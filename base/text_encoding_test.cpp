// Tests of conversions between UTF-8 text and 8-bit strings of a code page, and repairs of broken UTF-8.
#include "base/text_encoding.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include "base/ansi_code_page.h"
#include "base/case_mapping.h"
#include "base/utf8.h"

namespace kv::base {
namespace {

// Decodes one byte with glibc's own Windows-1252 converter: an independent reference for the
// 251 bytes it knows.
std::string GlibcDecode1252(unsigned char byte) {
    // Opened directly, because DecodeFromCodePage hands page 1252 to AnsiToUTF8, the very function
    // to be checked.
    iconv_t cd = iconv_open("UTF-8", "CP1252");
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* inPtr = in;
    char* outPtr = out;
    std::size_t inLeft = 1, outLeft = sizeof out;
    const std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // Empty marks a byte that glibc refuses. A decoded byte gives at least one byte of output,
    // even for NUL, so the two cases cannot be confused.
    return rc == static_cast<std::size_t>(-1) ? std::string() : std::string(out, outPtr);
}

TEST(AnsiCodePage, EveryByteDecodesAndComesBackUnchanged) {
    // The counter is wider than a byte because it must reach 256 to end the loop.
    for (unsigned byte = 0; byte < 256; ++byte) {
        const std::string one(1, static_cast<char>(byte));
        const std::string text = AnsiToUTF8(one);
        EXPECT_TRUE(IsValidUTF8(text)) << byte;
        // Starts as false, so the check below passes only if UTF8ToAnsi sets it.
        bool lossless = false;
        EXPECT_EQ(UTF8ToAnsi(text, &lossless), one) << byte;
        EXPECT_TRUE(lossless) << byte;
        const std::string reference = GlibcDecode1252(static_cast<unsigned char>(byte));
        if (!reference.empty()) {
            EXPECT_EQ(text, reference) << "byte " << byte;
        }
    }
}

// Bytes 81, 8D, 8F, 90 and 9D become the characters with the same numbers, which lets them survive
// the round trip. The check against glibc fails if its converter ever learns them, since the
// reference would then cover them too.
TEST(AnsiCodePage, UndefinedBytesDecodeToTheirControlCharacters) {
    for (unsigned char byte : {0x81, 0x8D, 0x8F, 0x90, 0x9D}) {
        EXPECT_EQ(AnsiByteToChar(byte), char32_t{byte});
        EXPECT_TRUE(GlibcDecode1252(byte).empty()) << "glibc now knows byte " << int(byte);
    }
    EXPECT_EQ(AnsiToUTF8("\x80\x9F\xE4"), "€Ÿä");
}

TEST(AnsiCodePage, LackingCharactersBecomeQuestionMarks) {
    struct Case {
        std::string text, bytes;
        bool lossless;
    };
    // The bytes of the first row are split into two literals because a hex escape takes in all hex
    // digits that follow, and the "e" would become part of it.
    const Case cases[] = {
        {"Grüße €",
         "Gr\xFC\xDF"
         "e \x80",
         true},
        {"Ω", "?", false},
        {"\u0080", "?", false},    // the byte 80 is the euro sign, not U+0080
        {"a\xE4z", "a?z", false},  // a byte that is not UTF-8
        {"😀", "?", false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a call that leaves the flag alone
        // fails.
        bool lossless = !c.lossless;
        EXPECT_EQ(UTF8ToAnsi(c.text, &lossless), c.bytes) << c.text;
        EXPECT_EQ(lossless, c.lossless) << c.text;
    }
}

TEST(TextEncoding, AutoDecodeTakesOnlyWellFormedUTF8AsUTF8) {
    struct Case {
        std::string bytes, text;
    };
    // Refused sequences are expected as their single bytes in the ANSI code page: ED A0 80 gives
    // "í", a no-break space and "€".
    const Case cases[] = {
        {"\xC3\xA4", "ä"},
        {"\xE4", "ä"},
        {"abc", "abc"},
        {"", ""},
        {"\xE2\x82\xAC", "€"},
        {"\xF0\x9F\x98\x80", "😀"},
        {"\x81", "\u0081"},
        {"\xED\xA0\x80", "í\u00A0€"},       // a surrogate is not text
        {"\xE0\x80\x80", "à€€"},            // overlong form
        {"\xC0\x80", "À€"},                 // overlong NUL
        {"\xF4\x90\x80\x80", "ô\u0090€€"},  // beyond U+10FFFF
        {"\xC3", "Ã"},                      // cut-off sequence
        {"\xC3\xA4\xE4", "Ã¤ä"},            // one bad byte makes all of it ANSI
    };
    for (const Case& c : cases) EXPECT_EQ(AutoDecodeUTF8(c.bytes), c.text) << c.text;
}

TEST(TextEncoding, UTF8ToStringOrAnsiKeepsPlainASCII) {
    EXPECT_EQ(UTF8ToStringOrAnsi("abc"), "abc");
    EXPECT_EQ(UTF8ToStringOrAnsi("\xC3\xA4"), "ä");
    EXPECT_EQ(UTF8ToStringOrAnsi("\xE4"), "ä");
}

TEST(TextEncoding, StringToUTF8EndsAtNul) {
    EXPECT_EQ(StringToUTF8("€"), "\xE2\x82\xAC");
    EXPECT_EQ(StringToUTF8("a€"), "\x61\xE2\x82\xAC");
    EXPECT_EQ(StringToUTF8("\u0800\uFFFD\u4E2D"), "\xE0\xA0\x80\xEF\xBF\xBD\xE4\xB8\xAD");
    // The length is given because a view made from the bare literal would already end at the NUL
    // and leave nothing to cut.
    EXPECT_EQ(StringToUTF8(std::string_view("a\0b", 3)), "a");
    EXPECT_EQ(WideStringToUTF8(std::u16string_view(u"a€\0b", 4)), "a€");
    // A surrogate pair: U+1F600 less 10000 is F600, whose upper ten bits 3D give D83D and whose
    // lower ten bits 200 give DE00.
    EXPECT_EQ(WideStringToUTF8(u"\xD83D\xDE00"), "😀");
    EXPECT_EQ(WideStringToUTF8(u"x\xD83Dy"), "x\uFFFDy");  // a lone surrogate
}

TEST(TextEncoding, RepairMendsOnlyUTF8BytesShownAsAnsi) {
    struct Case {
        std::string text, repaired;
    };
    // "â‚¬" stands for the bytes E2 82 AC, so three characters shrink to one "€".
    const Case cases[] = {
        {"Ã¤", "ä"},      {"â‚¬ und GrÃ¼ÃŸe", "€ und Grüße"}, {"ä", "ä"}, {"plain", "plain"},
        {"Ω Ã¤", "Ω Ã¤"},  // cannot be ANSI-shown bytes: left alone
    };
    for (const Case& c : cases) EXPECT_EQ(RepairUTF8String(c.text), c.repaired) << c.text;
}

TEST(TextEncoding, CharsetNamesGiveCodePages) {
    struct Case {
        const char* charset;
        unsigned codePage;
    };
    // The last rows fit no rule and get the ANSI code page: an unknown name, a two-digit part, a
    // bare prefix, a digit past 8 and an empty name.
    const Case cases[] = {
        {"ISO-8859-1", 28605},  {"iso-8859-15", 28605}, {"iso-8859-2", 28592},
        {"iso-8859-9", 28599},  {"iso-8859-13", 28603}, {"windows-1250", 1250},
        {"Windows-1258", 1258}, {"utf-8", 65001},       {"UNICODE", 65001},
        {"utf-7", 65000},       {"koi8-r", 1252},       {"iso-8859-10", 1252},
        {"iso-8859-", 1252},    {"windows-1259", 1252}, {"", 1252},
    };
    for (const Case& c : cases) EXPECT_EQ(CharsetToCodePage(c.charset), c.codePage) << c.charset;
}

TEST(TextEncoding, LosslessChecksFollowTheCharsetsCodePage) {
    struct Case {
        std::string text;
        const char* charset;
        bool lossless;
    };
    // The two Latin names share page 28605, yet "€" passes only for iso-8859-15, because
    // CanEncodeLosslessly refuses it for iso-8859-1 beforehand.
    const Case cases[] = {
        {"Preis 5 €", "ISO-8859-1", false},
        {"5 &euro;", "iso-8859-1", false},
        {"äöüß", "iso-8859-1", true},
        {"5 €", "iso-8859-15", true},
        {"Ω", "windows-1252", false},
        {"Ω", "utf-8", true},
        {"Čeština", "iso-8859-2", true},
        {"Čeština", "iso-8859-15", false},
        {"Ω", "koi8-r", false},  // unknown: the ANSI code page
        {"Œuvre", "windows-1252", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CanEncodeLosslessly(c.text, c.charset), c.lossless) << c.text << " " << c.charset;
    // U+0081 fits because byte 81 decodes to it; U+0080 does not, since byte 80 is taken by the
    // euro sign.
    EXPECT_TRUE(FitsAnsiCodePage("€Ÿ\u0081"));
    EXPECT_FALSE(FitsAnsiCodePage("\u0080"));
    EXPECT_FALSE(FitsAnsiCodePage("Ω"));
}

TEST(TextEncoding, ConversionsThroughCharsets) {
    // One "?" for each character, not for each byte: "Ω" has two bytes in UTF-8 and "€" three.
    EXPECT_EQ(ConvertThroughCharset("aΩ€", "iso-8859-2"), "a??");
    EXPECT_EQ(ConvertThroughCharset("Čau", "ISO-8859-2"), "Čau");
    EXPECT_EQ(ConvertThroughCharset("aΩ", "utf-8"), "aΩ");
    // The unknown name falls back on the ANSI code page, which has "€" but not "Ω".
    EXPECT_EQ(ConvertThroughCharset("aΩ€", "koi8-r"), "a?€");

    EXPECT_EQ(EncodeForCharset("ä", "utf-8"), "\xC3\xA4");
    EXPECT_EQ(EncodeForCharset("Ã¤", "UTF-8"), "\xC3\xA4");  // characters already were UTF-8 bytes
    EXPECT_EQ(EncodeForCharset("ä", "iso-8859-1"), "\xE4");
    EXPECT_EQ(EncodeForCharset("€", "iso-8859-15"), "\x80");  // the ANSI code page, as specified
    EXPECT_EQ(EncodeForCharset("Č", "iso-8859-2"), "\xC8");
    EXPECT_EQ(EncodeForCharset("Ω", "iso-8859-1"), "?");

    EXPECT_EQ(DecodeFromCodePage("\xC8", 28592), "Č");
    // UTF-7 writes U+00A4 in base64: its 16 bits, filled up to 18, form the groups 0, 10 and 16,
    // which are the letters A, K and Q.
    EXPECT_EQ(DecodeFromCodePage("+AKQ-", CodePageUTF7), "¤");
    EXPECT_EQ(EncodeToCodePage("a¤", CodePageUTF7), "a+AKQ-");
    // In Latin-2 the byte FF is the dot above, U+02D9. The literal is split to keep "b" out of the
    // hex escape.
    EXPECT_EQ(DecodeFromCodePage("a\xFF"
                                 "b",
                                 28592),
              "a\u02D9b");
    // Byte 81 is undefined in 1252 but a letter in 1251, so this shows that the requested page is
    // really used.
    EXPECT_EQ(DecodeFromCodePage("a\x81"
                                 "b",
                                 1251),
              "aЃb");
    EXPECT_EQ(DecodeFromCodePage("a\xAA"
                                 "b",
                                 1253),
              "a\uFFFDb");  // a byte the code page leaves out
    // A page without an iconv name gives an empty result, not a "?".
    EXPECT_EQ(EncodeToCodePage("x", 4711), "");
}

TEST(CaseMapping, MapsCharacterByCharacter) {
    // Each character maps to exactly one, so "ß" stays instead of growing to "SS", while the
    // dotless "ı" becomes a plain "I".
    EXPECT_EQ(UpperCaseText("straße äöü ı"), "STRAßE ÄÖÜ I");
    EXPECT_EQ(LowerCaseText("ÄÖÜ ABC Ÿ"), "äöü abc ÿ");
    EXPECT_EQ(UpperCaseText("a\xE4z"), "A\xE4Z");  // bytes that are not UTF-8 stay
}

}  // namespace
}  // namespace kv::base
