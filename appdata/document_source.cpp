// What a document's files are made from, for telling a corrected document from an unchanged one.
#include "appdata/document_source.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>

#include "appdata/db_handler.h"
#include "database/sql_table.h"

namespace kv::appdata {

namespace {

// Written by the mail and output actions themselves, or by the database on every change; the mail
// account, which the seller record holds beside what the documents show, is the mail's, and
// correcting it (a refused copy address) leaves the documents as they were.
constexpr std::array<std::string_view, 4> kNotContent = {"DocumentAsXML", "DocumentSeen", "iLastUpdate",
                                                         "CompanyEMailSettings"};

bool IsContent(const std::string& column) {
    for (std::string_view name : kNotContent)
        if (column.size() == name.size() &&
            std::equal(column.begin(), column.end(), name.begin(),
                       [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); }))
            return false;
    return true;
}

// Lengths keep "a","bc" apart from "ab","c".
void AddEntry(std::string& source, const std::string& name, const std::string& value) {
    source += name + '=' + std::to_string(value.size()) + ':' + value + '\n';
}

// Every row of the query's table, its content columns by name.
void AddRows(std::string& source, const std::string& table, db::TSQLTable& rows) {
    for (int row = 0; !rows.Eof(); rows.Next(), ++row)
        for (std::uint32_t i = 0; i < rows.FieldCount(); ++i)
            if (const std::string column = rows.GetFieldNameFromIndex(i); IsContent(column))
                AddEntry(source, table + '[' + std::to_string(row) + "]." + column, rows.GetFields(i));
}

std::string FileBytes(const std::string& fileName) {
    std::ifstream file(fileName, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace

std::string DocumentSource(TDbHandler& db, std::int64_t id, const std::string& uiRootFolder) {
    if (id <= 0) return {};
    std::unique_ptr<db::TSQLTable> document = db.GetAllFromTable("Documents", id);
    if (!document || document->Eof()) return {};
    const std::string state = document->GetFieldByName("DocumentState");
    std::string source;
    AddRows(source, "Documents", *document);
    // The document page shows the seller as stored now, not as when the document was written.
    if (std::unique_ptr<db::TSQLTable> seller = db.GetAllFromTable("SellerSettings", 0)) AddRows(source, "SellerSettings", *seller);
    AddEntry(source, "ReminderLevelCharge", db.GetReminderLevelCharge(state));
    AddEntry(source, "ReminderLevelDays", db.GetReminderLevelDays(state));
    // The seller's own template replaces the layout, but the generator section always comes from here.
    AddEntry(source, "document_template.html", FileBytes(uiRootFolder + "document_template.html"));
    return source;
}

}  // namespace kv::appdata
