#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/exceptions.h"

namespace kv::appdata {

using base::Exception;
KV_DECLARE_EXCEPTION(ECsvFormatError, Exception);

// How the lines of an import file end. With CRLF every CR LF, lone CR and lone LF ends a line;
// with CR or LF only that character does.
enum class TCsvLineBreak { CRLF, CR, LF };

// "CR", "LF" or "CRLF" (exact); anything else counts as CRLF.
TCsvLineBreak CsvLineBreakFromName(std::string_view name);
// The separator the import page sends; "\t" and "\&#9;" (any case) stand for the tab character.
std::string CsvSeparatorFromParam(std::string_view param);

// The file's bytes as UTF-8 text. A byte-order mark decides first (UTF-8, UTF-16 LE/BE), whatever
// the encoding says. Without one: "utf-8" (any case) reads UTF-8, a file with no UTF-8 character
// beyond ASCII as Windows-1252 (a file a spreadsheet saved in the ANSI code page still imports); any
// other encoding reads Windows-1252. Raises ECsvFormatError naming the lines (counted by lineBreak)
// of a UTF-8 file that are not UTF-8, and the lines that hold a NUL character.
std::string DecodeCsvFile(std::string_view bytes, std::string_view encoding, TCsvLineBreak lineBreak);

using TCsvRecord = std::vector<std::string>;

// Splits the text into records of fields. A field that starts with a double quote runs to the
// matching closing quote: separators and line breaks inside it belong to the field, and a doubled
// quote stands for one quote. Other fields keep every character. The separator is matched without
// regard to letter case. Lines without any character are skipped; a final line break adds no
// record. A quoted field that is never closed raises ECsvFormatError naming its line.
std::vector<TCsvRecord> SplitCsvRecords(std::string_view text, std::string_view separator,
                                        TCsvLineBreak lineBreak);

}  // namespace kv::appdata
