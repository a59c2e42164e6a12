// What a document's files are made from, for telling a corrected document from an unchanged one.
#include "appdata/document_source.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <string_view>

#include "appdata/db_handler.h"
#include "database/sql_table.h"

namespace kv::appdata {

namespace {

// Written by the mail and output actions themselves, or by the database on every change.
constexpr std::array<std::string_view, 3> kNotContent = {"DocumentAsXML", "DocumentSeen", "iLastUpdate"};

bool IsContent(const std::string& column) {
    for (std::string_view name : kNotContent)
        if (column.size() == name.size() &&
            std::equal(column.begin(), column.end(), name.begin(),
                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); }))
            return false;
    return true;
}

}  // namespace

std::string DocumentSource(TDbHandler& db, std::int64_t id) {
    if (id <= 0) return {};
    std::unique_ptr<db::TSQLTable> row = db.GetAllFromTable("Documents", id);
    if (!row || row->Eof()) return {};
    std::string source;
    for (std::uint32_t i = 0; i < row->FieldCount(); ++i) {
        const std::string column = row->GetFieldNameFromIndex(i);
        if (!IsContent(column)) continue;
        const std::string value = row->GetFields(i);
        // Lengths keep "a","bc" apart from "ab","c".
        source += column + '=' + std::to_string(value.size()) + ':' + value + '\n';
    }
    return source;
}

}  // namespace kv::appdata
