#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "base/ansi_code_page.h"
#include "base/string_list.h"
#include "database/database_types.h"
#include "database/sql_database.h"
#include "database/mysql_table.h"
#include "database/sqlite_table.h"

namespace kv::db {

// The result of a query on an engine-neutral connection: a cursor over rows with typed access to
// the current row's columns by index or by name, and converters of the rows to JSON or to
// name=value lists. It owns the engine's result set; the caller frees it before the connection.
class TSQLTable {
public:
    TSQLTable(TSQLDatabase& DB, const std::string& SQL, bool BufferedResult = true);
    // Prepares SQL, binds the values to its "?" marks; the statement goes when its rows are read.
    TSQLTable(TSQLDatabase& DB, const std::string& SQL, const TSQLBindValues& ArgsList, bool BufferedResult = true);
    // Over the caller's prepared statement, which stays the caller's.
    TSQLTable(TSQLDatabase& DB, TSQLDatabaseStatement& PreparedStatement, const TSQLBindValues& ArgsList,
              bool BufferedResult = true);
    ~TSQLTable();
    TSQLTable(const TSQLTable&) = delete;
    TSQLTable& operator=(const TSQLTable&) = delete;

    // Past the last row (the cursor's EOF).
    bool Eof() const { return Engine([&](auto& t) { return t.Eof(); }, false); }
    bool BOF() const { return Engine([&](auto& t) { return t.BOF(); }, false); }
    std::uint32_t ColCount() const { return Engine([&](auto& t) { return t.ColCount(); }, 0); }
    std::uint32_t FieldCount() const { return ColCount(); }
    std::uint32_t RowCount() const { return Engine([&](auto& t) { return t.RowCount(); }, 0); }
    std::uint32_t RecordCount() const { return RowCount(); }
    std::uint32_t Count() const { return RowCount(); }
    std::uint32_t Row() const { return Engine([&](auto& t) { return t.Row(); }, 0); }
    std::int32_t CountResult() const {
        return Engine([&](auto& t) { return static_cast<std::int32_t>(t.CountResult()); }, 0);
    }

    std::string GetFields(std::uint32_t I) const { return Engine([&](auto& t) { return t.FieldsW(I); }, ""); }
    std::string GetFieldByName(const std::string& FieldName) const { return GetFields(Index(FieldName)); }
    int GetFieldIndex(const std::string& FieldName) const {
        return Engine([&](auto& t) { return t.GetFieldIndex(FieldName); }, -1);
    }
    std::string GetFieldNameFromIndex(std::uint32_t Index) const {
        return Engine([&](auto& t) { return t.FieldNameFromIndex(Index); }, "");
    }
    std::string GetColumns(std::uint32_t I) const {
        return Engine([&](auto& t) { return t.ColumnsW(I); }, "");
    }
    int GetFieldType(std::uint32_t I) const { return Engine([&](auto& t) { return t.FieldType(I); }, 0); }
    void SetFieldType(std::uint32_t I, int Value) {
        Engine([&](auto& t) { t.SetFieldType(I, Value); return 0; }, 0);
    }
    int GetFieldTypeByName(const std::string& FieldName) const { return GetFieldType(Index(FieldName)); }

    // Field access by column index (0 = first result column) of the current row.
    std::int32_t FieldAsInteger(std::uint32_t I) const {
        return Engine([&](auto& t) { return t.FieldAsInteger(I); }, 0);
    }
    std::uint32_t FieldAsDWORD(std::uint32_t I) const {
        return Engine([&](auto& t) { return t.FieldAsDWORD(I); }, 0);
    }
    std::int64_t FieldAsInt64(std::uint32_t I) const {
        return Engine([&](auto& t) { return t.FieldAsInt64(I); }, 0);
    }
    bool FieldAsBool(std::uint32_t I) const {
        return Engine([&](auto& t) { return t.FieldAsBool(I); }, false);
    }
    double FieldAsDouble(std::uint32_t I) const {
        return Engine([&](auto& t) { return t.FieldAsDouble(I); }, 0);
    }
    double FieldAsDateTime(std::uint32_t I) const {
        return Engine([&](auto& t) { return t.FieldAsDateTime(I); }, 0);
    }
    std::string FieldAsAnsiString(std::uint32_t I) const {
        return Engine([&](auto& t) { return t.FieldAsAnsiString(I); }, "");
    }
    std::string FieldAsWideString(std::uint32_t I) const {
        return Engine([&](auto& t) { return t.FieldAsWideString(I); }, "");
    }
    bool FieldIsNull(std::uint32_t I) const {
        return Engine([&](auto& t) { return t.FieldIsNull(I); }, false);
    }
    base::TMemoryStream* FieldAsBlob(std::uint32_t I) const {
        return Engine([&](auto& t) { return t.FieldAsBlob(I); }, nullptr);
    }
    // The BLOB bytes as UTF-16LE text, and as 8-bit characters.
    std::string FieldAsBlobWideText(std::uint32_t I) const {
        return Engine([&](auto& t) { return t.FieldAsBlobTextW(I); }, "");
    }
    std::string FieldAsBlobAnsiText(std::uint32_t I) const {
        return Engine([&](auto& t) { return t.FieldAsBlobText(I); }, "");
    }
    std::string FieldAsWideStringFromBlob(std::uint32_t I) const;
    std::string FieldAsAnsiStringFromBlob(std::uint32_t I) const;
    TWideStringArray FieldAsBlobTWideStringArray(std::uint32_t I) const;
    TAnsiStringArray FieldAsBlobTAnsiStringArray(std::uint32_t I) const;
    TVariant FieldAs(std::uint32_t I, int FieldType) const {
        return Engine([&](auto& t) { return t.FieldAs(I, FieldType); }, TVariant{});
    }
    bool SetFieldAsInteger(std::uint32_t I, std::int32_t value) {
        return Engine([&](auto& t) { return t.SetFieldAsInteger(I, value); }, false);
    }

    // The same by column name; a name that is no result column raises.
    std::int32_t FieldAsInteger(const std::string& FieldName) const { return FieldAsInteger(Index(FieldName)); }
    std::uint32_t FieldAsDWORD(const std::string& FieldName) const { return FieldAsDWORD(Index(FieldName)); }
    std::int64_t FieldAsInt64(const std::string& FieldName) const { return FieldAsInt64(Index(FieldName)); }
    bool FieldAsBool(const std::string& FieldName) const { return FieldAsBool(Index(FieldName)); }
    double FieldAsDouble(const std::string& FieldName) const { return FieldAsDouble(Index(FieldName)); }
    double FieldAsDateTime(const std::string& FieldName) const { return FieldAsDateTime(Index(FieldName)); }
    std::string FieldAsAnsiString(const std::string& FieldName) const { return FieldAsAnsiString(Index(FieldName)); }
    std::string FieldAsWideString(const std::string& FieldName) const { return FieldAsWideString(Index(FieldName)); }
    bool FieldIsNull(const std::string& FieldName) const { return FieldIsNull(Index(FieldName)); }
    base::TMemoryStream* FieldAsBlob(const std::string& FieldName) const { return FieldAsBlob(Index(FieldName)); }
    std::string FieldAsBlobWideText(const std::string& FieldName) const {
        return FieldAsBlobWideText(Index(FieldName));
    }
    std::string FieldAsBlobAnsiText(const std::string& FieldName) const {
        return base::AnsiToUTF8(FieldAsBlobAnsiText(Index(FieldName)));
    }
    std::string FieldAsWideStringFromBlob(const std::string& FieldName) const {
        return FieldAsWideStringFromBlob(Index(FieldName));
    }
    std::string FieldAsAnsiStringFromBlob(const std::string& FieldName) const {
        return base::AnsiToUTF8(FieldAsAnsiStringFromBlob(Index(FieldName)));
    }
    TWideStringArray FieldAsBlobTWideStringArray(const std::string& FieldName) const {
        return FieldAsBlobTWideStringArray(Index(FieldName));
    }
    TAnsiStringArray FieldAsBlobTAnsiStringArray(const std::string& FieldName) const {
        return FieldAsBlobTAnsiStringArray(Index(FieldName));
    }
    TVariant FieldAs(const std::string& FieldName, int FieldType) const { return FieldAs(Index(FieldName), FieldType); }
    bool SetFieldAsInteger(const std::string& FieldName, std::int32_t value) {
        return SetFieldAsInteger(Index(FieldName), value);
    }

    bool Next() { return Engine([&](auto& t) { return t.Next(); }, false); }
    bool Previous() { return Engine([&](auto& t) { return t.Previous(); }, false); }
    bool MoveFirst() { return Engine([&](auto& t) { return t.MoveFirst(); }, false); }
    bool MoveLast() { return Engine([&](auto& t) { return t.MoveLast(); }, false); }
    bool GotoRecord(std::uint32_t ARecord) {
        return Engine([&](auto& t) { return t.GotoRecord(ARecord); }, false);
    }

    // {"firstPairName": [ {column: text, ...}, ... ]}: every row (ARecord < 0) or the row numbered
    // ARecord; every value a JSON string. Moves the cursor to the end.
    nlohmann::ordered_json GetAsJSON(const std::string& firstPairName, int ARecord);
    // The row ARecord as column=value entries; for ARecord < 0 one entry "R=R" per row, carrying
    // that row's list. Values "NIL" (any case) are left out.
    std::unique_ptr<base::TStringList> GetAsTStringList(int ARecord);

    TSQLDatabase& SQLDatabase;

private:
    std::uint32_t Index(const std::string& FieldName) const {
        return static_cast<std::uint32_t>(GetFieldIndex(FieldName));
    }
    void FillRow(base::TStringList& list);

    std::unique_ptr<TEngineTable> Table;  // the engine's result set

    // Runs f on the engine's result set; neutral when there is none.
    template <typename F, typename N>
    auto Engine(F&& f, N neutral) const -> decltype(f(*Table)) {
        if (Table) return f(*Table);
        return neutral;
    }
};

}  // namespace kv::db
