// The engine-neutral result set, with typed access to its rows and their JSON forms.
#include "database/sql_table.h"

#include "base/name_value_lists.h"
#include "base/text_search.h"

namespace kv::db {

namespace {

// Splits a BLOB text written by the string-array writers; the separator is found without regard
// to letter case. An empty text gives one empty item.
template <typename Find>
std::vector<std::string> SplitBlobText(const std::string& text, Find find) {
    const std::string separator = kStringArrayBlobSeparator;
    std::vector<std::string> items;
    std::string rest = text;
    // find counts from 1 and gives 0 for no match, so each at - 1 is the offset in rest. For "a",
    // separator, "b", at is 2: "a" is stored, one byte plus the separator is erased and "b" stays
    // for the next search.
    for (int at = find(separator, rest); at > 0; at = find(separator, rest)) {
        items.push_back(rest.substr(0, static_cast<std::size_t>(at - 1)));
        rest.erase(0, static_cast<std::size_t>(at - 1) + separator.size());
    }
    // What follows the last separator is an item too, even when empty, so a text ending in a
    // separator gives a trailing empty item.
    items.push_back(rest);
    return items;
}

}  // namespace

TSQLTable::TSQLTable(TSQLDatabase& DB, const std::string& SQL, bool BufferedResult) : SQLDatabase(DB) {
    // The engine is chosen by which pointer the connection returns. When both are null, Table
    // stays empty and the accessors fall back to the neutral values of Engine.
    if (DB.SQLiteDatabase()) Table = std::make_unique<TSQLiteTable>(*DB.SQLiteDatabase(), SQL, BufferedResult);
    if (DB.MySQLDatabase()) Table = std::make_unique<TMySQLTable>(*DB.MySQLDatabase(), SQL, BufferedResult);
}

TSQLTable::TSQLTable(TSQLDatabase& DB, const std::string& SQL, const TSQLBindValues& ArgsList, bool BufferedResult)
    : SQLDatabase(DB) {
    if (DB.SQLiteDatabase())
        Table = std::make_unique<TSQLiteTable>(*DB.SQLiteDatabase(), SQL, ArgsList, BufferedResult);
    if (DB.MySQLDatabase())
        Table = std::make_unique<TMySQLTable>(*DB.MySQLDatabase(), SQL, ArgsList, BufferedResult);
}

TSQLTable::TSQLTable(TSQLDatabase& DB, TSQLDatabaseStatement& PreparedStatement, const TSQLBindValues& ArgsList,
                     bool BufferedResult)
    : SQLDatabase(DB) {
    // Both engines receive the caller's statement by reference, so it has to outlive this table.
    if (DB.SQLiteDatabase())
        Table = std::make_unique<TSQLiteTable>(*DB.SQLiteDatabase(), PreparedStatement, ArgsList, BufferedResult);
    if (DB.MySQLDatabase())
        Table = std::make_unique<TMySQLTable>(*DB.MySQLDatabase(), PreparedStatement, ArgsList, BufferedResult);
}

TSQLTable::~TSQLTable() = default;

std::string TSQLTable::FieldAsWideStringFromBlob(std::uint32_t I) const {
    // The null test comes first so that a field without a BLOB gives an empty text and the
    // conversion is not reached.
    if (FieldAsBlob(I) == nullptr) return {};
    return Engine([&](auto& t) { return t.FieldAsBlobTextW(I); }, "");
}

std::string TSQLTable::FieldAsAnsiStringFromBlob(std::uint32_t I) const {
    // This overload by index returns the text as the engine's table gives it. The overload by
    // column name passes the same result through AnsiToUTF8, so the two can differ for non-ASCII
    // characters.
    if (FieldAsBlob(I) == nullptr) return {};
    return Engine([&](auto& t) { return t.FieldAsBlobTextA(I); }, "");
}

TWideStringArray TSQLTable::FieldAsBlobTWideStringArray(std::uint32_t I) const {
    return SplitBlobText(FieldAsBlobWideText(I),
                         [](const std::string& sub, const std::string& s) { return base::PosIgnoreCase(sub, s); });
}

TAnsiStringArray TSQLTable::FieldAsBlobTAnsiStringArray(std::uint32_t I) const {
    return SplitBlobText(FieldAsBlobAnsiText(I),
                         [](const std::string& sub, const std::string& s) { return base::AnsiPosIgnoreCase(sub, s); });
}

nlohmann::ordered_json TSQLTable::GetAsJSON(const std::string& firstPairName, int ARecord) {
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    MoveFirst();
    while (!Eof()) {
        // A match does not end the loop: with ARecord = 2 the later rows are still stepped
        // through, which is why the cursor finishes past the last row in both modes.
        if (ARecord < 0 || static_cast<int>(Row()) == ARecord) {
            nlohmann::ordered_json row = nlohmann::ordered_json::object();
            // The column name is the key, so when two result columns share a name the later value
            // replaces the earlier one. Give such columns aliases in the SQL if both are needed.
            for (std::uint32_t c = 0; c < ColCount(); ++c) row[GetFieldNameFromIndex(c)] = FieldAsWideString(c);
            rows.push_back(std::move(row));
        }
        Next();
    }
    nlohmann::ordered_json result = nlohmann::ordered_json::object();
    // rows was created as an array, so a query without rows, or without the row ARecord, gives
    // {"name": []} and not null.
    result[firstPairName] = std::move(rows);
    return result;
}

void TSQLTable::FillRow(base::TStringList& list) {
    for (std::uint32_t c = 0; c < ColCount(); ++c) base::SetStringsValue(list, GetFieldNameFromIndex(c), FieldAsWideString(c));
}

std::unique_ptr<base::TStringList> TSQLTable::GetAsTStringList(int ARecord) {
    auto result = std::make_unique<base::TStringList>();
    MoveFirst();
    while (!Eof()) {
        if (ARecord >= 0 && static_cast<int>(Row()) != ARecord) {
            Next();
            continue;
        }
        // The single-row form leaves the loop at once, with the cursor still on that row. The
        // all-rows form below runs on to the end.
        if (ARecord >= 0) {
            FillRow(*result);
            break;
        }
        std::string number = std::to_string(Row());
        base::SetStringsValue(*result, number, number);
        auto row = std::make_shared<base::TStringList>();
        FillRow(*row);
        // The entry has to exist before IndexOfName can find it, so "R=R" is stored first and the
        // row's list is attached to it afterwards.
        result->Entry(result->IndexOfName(number)).Nested = std::move(row);
        Next();
    }
    return result;
}

}  // namespace kv::db
