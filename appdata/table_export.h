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

// RFC 4180 CSV in UTF-8 with byte-order mark: a header line of the column names, every field in
// double quotes with inner quotes doubled and everything else as stored (backslashes and line
// breaks included), fields joined by ",", CR LF line ends; stored HTML entities are written as their
// characters, DocumentAsXML decoded from Base64. A text that a spreadsheet would take for a formula
// (first character = + - @ TAB or CR) gets a leading apostrophe; numbers of INTEGER and REAL
// columns never do. The CSV import takes the apostrophe off again.
void ExportTableAsCSV(TDbHandler& db, const std::filesystem::path& fileName, const std::string& tableName,
                      const std::string& fieldNamesCommaSeparated, const std::string& where);
// A JSON array of row objects in ID order, plain ASCII, without byte-order mark.
void ExportTableAsJSON(TDbHandler& db, const std::filesystem::path& fileName, const std::string& tableName,
                       const std::string& fieldNamesCommaSeparated, const std::string& where);

// One CSV field of the export: "text" with inner quotes doubled, and the apostrophe in front when
// guardFormula and the text starts like a formula (csv_formula_guard.h).
std::string CsvExportField(std::string_view text, bool guardFormula = false);

}  // namespace kv::appdata
