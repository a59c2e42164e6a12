#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kv::appdata {

class TDbHandler;

// Writes a table of the project, or chosen columns and rows of it, to a file the user picked.
// fieldNamesCommaSeparated empty means every column in table order; otherwise the named columns
// that exist (any case), in the given order. where is an SQL condition of the caller's own (never
// outside input), without the word WHERE. A query error raises before the file is touched, so an
// earlier export of the same name stays as it was.

// UTF-8 with byte-order mark, a header line of the column names, every field in double quotes
// (quotes doubled, backslashes doubled, line breaks written as \n), fields joined by ",", CR LF line
// ends; stored HTML entities are written as their characters, DocumentAsXML decoded from Base64.
void ExportTableAsCSV(TDbHandler& db, const std::filesystem::path& fileName, const std::string& tableName,
                      const std::string& fieldNamesCommaSeparated, const std::string& where);
// A JSON array of row objects in ID order, plain ASCII, without byte-order mark.
void ExportTableAsJSON(TDbHandler& db, const std::filesystem::path& fileName, const std::string& tableName,
                       const std::string& fieldNamesCommaSeparated, const std::string& where);

// One CSV field of the export: "text" with the escapes named above.
std::string CsvExportField(std::string_view text);

}  // namespace kv::appdata
