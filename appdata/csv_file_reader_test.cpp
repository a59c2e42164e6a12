// Tests of reading the lines and cells of a CSV import file in its encoding, line break and separator.
#include "appdata/csv_file_reader.h"

#include <gtest/gtest.h>

namespace kv::appdata {
namespace {

using TRecords = std::vector<TCsvRecord>;

// Each case holds the exact records SplitCsvRecords must return, so field counts matter as much as
// texts: the line "only" stays a record of one field, while a line holding just ";" gives two
// empty ones. CRLF mode also ends a line at a lone LF or CR, but LF mode leaves a CR in the field.
TEST(CsvFileReader, SplitsRecordsAsSpreadsheetsWriteThem) {
    struct Case {
        const char* name;
        std::string text;
        std::string separator;
        TCsvLineBreak lineBreak;
        TRecords records;
    } cases[] = {
        {"semicolon, CRLF, final break adds nothing", "a;b\r\n1;2\r\n", ";", TCsvLineBreak::CRLF,
         {{"a", "b"}, {"1", "2"}}},
        {"comma, lone LF and CR end lines in CRLF mode", "a,b\n1,2\r3,4", ",", TCsvLineBreak::CRLF,
         {{"a", "b"}, {"1", "2"}, {"3", "4"}}},
        {"quoted separator and doubled quote", "\"Meier; Sohn\";\"12\"\" Monitor\"\r\n", ";",
         TCsvLineBreak::CRLF, {{"Meier; Sohn", "12\" Monitor"}}},
        {"quoted line break stays in the field", "\"Hauptstr. 1\r\nHinterhaus\";x\r\nnext;y", ";",
         TCsvLineBreak::CRLF, {{"Hauptstr. 1\r\nHinterhaus", "x"}, {"next", "y"}}},
        {"quote inside an unquoted field is text", "12\" Monitor;b", ";", TCsvLineBreak::CRLF,
         {{"12\" Monitor", "b"}}},
        {"empty fields and a short line", "a;;c\r\nonly\r\n;", ";", TCsvLineBreak::CRLF,
         {{"a", "", "c"}, {"only"}, {"", ""}}},
        {"blank lines are skipped", "a\r\n\r\n\r\nb\r\n", ";", TCsvLineBreak::CRLF, {{"a"}, {"b"}}},
        {"LF mode keeps CR inside fields", "a\rb;c\nd", ";", TCsvLineBreak::LF, {{"a\rb", "c"}, {"d"}}},
        {"CR mode", "a;b\rc;d\r", ";", TCsvLineBreak::CR, {{"a", "b"}, {"c", "d"}}},
        {"tab", "a\tb\r\n", "\t", TCsvLineBreak::CRLF, {{"a", "b"}}},
        {"separator of letters matches in any case", "1xY2XY3", "xy", TCsvLineBreak::CRLF,
         {{"1", "2", "3"}}},
        {"empty text", "", ";", TCsvLineBreak::CRLF, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCsvRecords(c.text, c.separator, c.lineBreak), c.records) << c.name;
}

TEST(CsvFileReader, UnclosedQuoteNamesItsLine) {
    try {
        SplitCsvRecords("a;b\r\nc;\"open\r\nmore", ";", TCsvLineBreak::CRLF);
        // FAIL leaves the test at once, so a call that returns without throwing cannot pass
        // unnoticed.
        FAIL() << "no error";
    } catch (const ECsvFormatError& e) {
        EXPECT_NE(std::string(e.what()).find("Zeile 2"), std::string::npos) << e.what();
    }
}

// Every case must decode to the same UTF-8 text with no byte-order mark left in it. A mark wins
// over the chosen encoding, and bytes that are not UTF-8 are read as Windows-1252 even when utf-8
// was chosen.
TEST(CsvFileReader, DecodesTheEncodingsUsersHave) {
    const std::string text = "K\xC3\xA4se;\xE2\x82\xAC";  // Käse;€
    // The UTF-16 cases pass their length because a plain literal would end at its first NUL: 2
    // bytes of mark and 6 characters of 2 bytes make 14.
    struct Case {
        const char* name;
        std::string bytes;
        const char* encoding;
    } cases[] = {
        {"UTF-8 with BOM, utf-8 chosen", "\xEF\xBB\xBF" + text, "utf-8"},
        {"UTF-8 without BOM, utf-8 chosen", text, "UTF-8"},
        {"Windows-1252, utf-8 chosen", "K\xE4se;\x80", "utf-8"},
        {"Windows-1252, ANSI chosen", "K\xE4se;\x80", "ansi"},
        {"UTF-8 with BOM, ANSI chosen", "\xEF\xBB\xBF" + text, "ansi"},
        {"UTF-16 LE with BOM", std::string("\xFF\xFEK\0\xE4\0s\0e\0;\0\xAC\x20", 14), "ansi"},
        {"UTF-16 BE with BOM", std::string("\xFE\xFF\0K\0\xE4\0s\0e\0;\x20\xAC", 14), ""},
        {"UTF-16 LE with BOM, utf-8 chosen", std::string("\xFF\xFEK\0\xE4\0s\0e\0;\0\xAC\x20", 14), "utf-8"},
    };
    for (const auto& c : cases) EXPECT_EQ(DecodeCsvFile(c.bytes, c.encoding, TCsvLineBreak::CRLF), text) << c.name;
}

// The page sends a tab as a backslash and a letter, not as the character itself.
TEST(CsvFileReader, ImportPageParameters) {
    EXPECT_EQ(CsvSeparatorFromParam("\\t"), "\t");
    EXPECT_EQ(CsvSeparatorFromParam("\\&#9;"), "\t");
    EXPECT_EQ(CsvSeparatorFromParam("\\T"), "\t");
    EXPECT_EQ(CsvSeparatorFromParam(";"), ";");
    EXPECT_EQ(CsvLineBreakFromName("LF"), TCsvLineBreak::LF);
    EXPECT_EQ(CsvLineBreakFromName("CR"), TCsvLineBreak::CR);
    // Names match by exact case; "lf" falls back to CRLF, which still splits at a lone LF.
    EXPECT_EQ(CsvLineBreakFromName("lf"), TCsvLineBreak::CRLF);
}

}  // namespace
}  // namespace kv::appdata
