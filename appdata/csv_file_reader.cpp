// Reading the lines and cells of a CSV import file in its encoding, line break and separator.
#include "appdata/csv_file_reader.h"

#include "base/ansi_code_page.h"
#include "base/utf8.h"

namespace kv::appdata {

namespace {

constexpr std::string_view kUTF8Bom = "\xEF\xBB\xBF";

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

std::string UTF16BytesToUTF8(std::string_view bytes, bool bigEndian) {
    std::u16string units;
    units.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        units += static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    }
    return base::UTF16ToUTF8(units);
}

// Length of the line break at pos, 0 when there is none.
std::size_t LineBreakAt(std::string_view text, std::size_t pos, TCsvLineBreak lineBreak) {
    const char c = text[pos];
    switch (lineBreak) {
        case TCsvLineBreak::CR:
            return c == '\r' ? 1 : 0;
        case TCsvLineBreak::LF:
            return c == '\n' ? 1 : 0;
        case TCsvLineBreak::CRLF:
            if (c == '\r') return pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
            return c == '\n' ? 1 : 0;
    }
    return 0;
}

bool SeparatorAt(std::string_view text, std::size_t pos, std::string_view separator) {
    if (separator.empty() || text.size() - pos < separator.size()) return false;
    for (std::size_t i = 0; i < separator.size(); ++i) {
        char a = text[pos + i], b = separator[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

}  // namespace

TCsvLineBreak CsvLineBreakFromName(std::string_view name) {
    if (name == "CR") return TCsvLineBreak::CR;
    if (name == "LF") return TCsvLineBreak::LF;
    return TCsvLineBreak::CRLF;
}

std::string CsvSeparatorFromParam(std::string_view param) {
    const std::string lower = AsciiLower(param);
    if (lower == "\\t" || lower == "\\&#9;") return "\t";
    return std::string(param);
}

std::string DecodeCsvFile(std::string_view bytes, std::string_view encoding) {
    // A byte-order mark tells what the file is, whatever the page's choice says: a spreadsheet's
    // "Unicode text" is UTF-16 while the page offers UTF-8 first.
    if (StartsWith(bytes, kUTF8Bom)) bytes.remove_prefix(kUTF8Bom.size());
    else if (StartsWith(bytes, "\xFF\xFE")) return UTF16BytesToUTF8(bytes.substr(2), false);
    else if (StartsWith(bytes, "\xFE\xFF")) return UTF16BytesToUTF8(bytes.substr(2), true);
    else if (AsciiLower(encoding) != "utf-8") return base::AnsiToUTF8(bytes);
    return base::IsValidUTF8(bytes) ? std::string(bytes) : base::AnsiToUTF8(bytes);
}

std::vector<TCsvRecord> SplitCsvRecords(std::string_view text, std::string_view separator,
                                        TCsvLineBreak lineBreak) {
    std::vector<TCsvRecord> records;
    TCsvRecord record;
    std::string field;
    bool recordHasText = false;
    int line = 1;
    std::size_t pos = 0;

    auto endField = [&] {
        record.push_back(std::move(field));
        field.clear();
    };
    auto endRecord = [&] {
        endField();
        if (recordHasText) records.push_back(std::move(record));
        record.clear();
        recordHasText = false;
    };

    while (pos < text.size()) {
        // A field that opens with a quote: read up to its closing quote.
        if (field.empty() && text[pos] == '"') {
            const int openedOnLine = line;
            recordHasText = true;
            ++pos;
            for (;;) {
                if (pos >= text.size())
                    throw ECsvFormatError("Zeile " + std::to_string(openedOnLine) +
                                          ": ein Feld in Anführungszeichen wird nicht geschlossen.");
                if (text[pos] == '"') {
                    if (pos + 1 < text.size() && text[pos + 1] == '"') {
                        field += '"';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                if (const std::size_t n = LineBreakAt(text, pos, lineBreak)) {
                    field.append(text.substr(pos, n));
                    pos += n;
                    ++line;
                    continue;
                }
                field += text[pos++];
            }
            // Text after the closing quote up to the separator is kept, as a spreadsheet would.
            continue;
        }
        if (SeparatorAt(text, pos, separator)) {
            recordHasText = true;
            endField();
            pos += separator.size();
            continue;
        }
        if (const std::size_t n = LineBreakAt(text, pos, lineBreak)) {
            endRecord();
            pos += n;
            ++line;
            continue;
        }
        recordHasText = true;
        field += text[pos++];
    }
    if (recordHasText) endRecord();
    return records;
}

}  // namespace kv::appdata
