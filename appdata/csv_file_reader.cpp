// Reading the lines and cells of a CSV import file in its encoding, line break and separator.
#include "appdata/csv_file_reader.h"

#include <algorithm>
#include <functional>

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

// The numbers (from 1) of the lines for which test holds.
std::vector<int> LinesWhere(std::string_view text, TCsvLineBreak lineBreak,
                            const std::function<bool(std::string_view)>& test) {
    std::vector<int> lines;
    int line = 1;
    std::size_t start = 0;
    for (std::size_t pos = 0; pos <= text.size(); ++pos) {
        const std::size_t breakLength = pos < text.size() ? LineBreakAt(text, pos, lineBreak) : 1;
        if (breakLength == 0) continue;
        if (test(text.substr(start, pos - start))) lines.push_back(line);
        ++line;
        pos += breakLength - 1;
        start = pos + 1;
    }
    return lines;
}

// "Zeile 3", "Zeilen 3, 7 und 9"; of more lines than a message can list, the first ten and the count
// ("Zeilen 2, 3, …, 11 und 5 weitere (insgesamt 15)").
std::string LinesText(const std::vector<int>& lines) {
    constexpr std::size_t listed = 10;
    if (lines.size() == 1) return "Zeile " + std::to_string(lines.front());
    const std::size_t shown = std::min(lines.size(), listed);
    std::string text = "Zeilen ";
    for (std::size_t i = 0; i < shown; ++i)
        text += (i == 0 ? "" : i + 1 == lines.size() ? " und " : ", ") + std::to_string(lines[i]);
    if (lines.size() > shown)
        text += " und " + std::to_string(lines.size() - shown) + " weitere (insgesamt " +
                std::to_string(lines.size()) + ")";
    return text;
}

// A file read as UTF-8. One without a single UTF-8 character beyond ASCII and with other bytes is a
// file in the ANSI code page and is read so; in a UTF-8 file, lines that are not UTF-8 are refused by
// number, since reading the whole file another way would garble every other line.
std::string UTF8Text(std::string_view bytes, TCsvLineBreak lineBreak) {
    if (base::IsValidUTF8(bytes)) return std::string(bytes);
    const std::vector<int> utf8Lines = LinesWhere(bytes, lineBreak, [](std::string_view line) {
        return base::IsWellFormedUTF8(line);
    });
    if (utf8Lines.empty()) return base::AnsiToUTF8(bytes);
    const std::vector<int> invalid = LinesWhere(bytes, lineBreak, [](std::string_view line) {
        return !base::IsValidUTF8(line);
    });
    throw ECsvFormatError(LinesText(invalid) + ": der Text ist kein gültiges UTF-8. Speichern Sie die Datei "
                          "ganz als UTF-8, oder wählen Sie die Kodierung, in der sie gespeichert ist.");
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

std::string DecodeCsvFile(std::string_view bytes, std::string_view encoding, TCsvLineBreak lineBreak) {
    // A byte-order mark tells what the file is, whatever the page's choice says: a spreadsheet's
    // "Unicode text" is UTF-16 while the page offers UTF-8 first.
    std::string text;
    if (StartsWith(bytes, "\xFF\xFE")) text = UTF16BytesToUTF8(bytes.substr(2), false);
    else if (StartsWith(bytes, "\xFE\xFF")) text = UTF16BytesToUTF8(bytes.substr(2), true);
    else if (StartsWith(bytes, kUTF8Bom)) text = UTF8Text(bytes.substr(kUTF8Bom.size()), lineBreak);
    else if (AsciiLower(encoding) != "utf-8") text = base::AnsiToUTF8(bytes);
    else text = UTF8Text(bytes, lineBreak);
    // A NUL would cut the value wherever it is shown.
    const std::vector<int> withNul = LinesWhere(text, lineBreak, [](std::string_view line) {
        return line.find('\0') != std::string_view::npos;
    });
    if (!withNul.empty()) throw ECsvFormatError(LinesText(withNul) + ": ein Nullzeichen (NUL) steht im Text.");
    return text;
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
