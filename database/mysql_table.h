#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/stream.h"
#include "database/database_types.h"

struct st_mysql_res;
struct st_mysql_time;
using MYSQL_TIME = st_mysql_time;

namespace kv::db {

class TMySQLDatabase;

// The result set of one query on a MySQL connection, run when the table is created. A text that
// starts with "SELECT " or comes with bind values runs as a server-prepared statement, any other
// text (SHOW ..., CALL ...) directly. A buffered table stores every row at once and releases the
// statement; an unbuffered one stores only its current row and keeps the connection busy until
// it is freed. Column codes are those of TSQLBindValue; NULL numbers read 0, NULL texts "", and
// only NULL BLOBs are FieldIsNull.
class TMySQLTable {
public:
    TMySQLTable(TMySQLDatabase& DB, const std::string& SQL, bool BufferedResult = true);
    TMySQLTable(TMySQLDatabase& DB, const std::string& SQL, const TSQLBindValues& ArgsList,
                bool BufferedResult = true);
    // Runs a record of TMySQLDatabase::PrepareStatement; a client statement made here is the table's.
    TMySQLTable(TMySQLDatabase& DB, const TSQLDatabaseStatement& PreparedStatement,
                const TSQLBindValues& ArgsList, bool BufferedResult = true);
    ~TMySQLTable();
    TMySQLTable(const TMySQLTable&) = delete;
    TMySQLTable& operator=(const TMySQLTable&) = delete;

    bool Eof() const;
    bool BOF() const { return fCurrentRow == 0; }
    std::uint32_t ColCount() const { return fColCount; }
    std::uint32_t RowCount() const { return fRowCount; }
    std::uint32_t Count() const { return fRowCount; }
    std::uint32_t Row() const { return fCurrentRow; }
    // 0 at end of file, else the first column as a 64-bit integer.
    std::int64_t CountResult() const;
    const TSQLDatabaseStatement& PreparedStatement() const { return FPreparedStatement; }

    bool Next();
    bool Previous();
    bool MoveFirst();
    bool MoveLast();
    bool GotoRecord(std::uint32_t ARecord);
    // The new row, or -1.
    int Seek(std::int64_t Offset, base::TSeekOrigin Origin);

    std::string GetColumnsW(std::uint32_t I) const;
    std::string GetColumnsA(std::uint32_t I) const;
    std::string GetFieldNameFromIndex(std::uint32_t Index) const { return GetColumnsW(Index); }
    int GetFieldIndex(const std::string& FieldName) const;
    int GetFieldType(std::uint32_t I) const;
    void SetFieldType(std::uint32_t I, int SQLiteFieldType);
    int GetFieldTypeByName(const std::string& FieldName) const {
        return GetFieldType(GetFieldIndex(FieldName));
    }

    // The engine-neutral spelling of the look-ups above (as the SQLite result set has them).
    std::string FieldsW(std::uint32_t I) const { return GetFieldsW(I); }
    std::string FieldNameFromIndex(std::uint32_t Index) const { return GetColumnsW(Index); }
    std::string ColumnsW(std::uint32_t I) const { return GetColumnsW(I); }
    int FieldType(std::uint32_t I) const { return GetFieldType(I); }

    // Field access on the current row by column index.
    std::string GetFieldsW(std::uint32_t I) const;
    std::string GetFieldsA(std::uint32_t I) const;  // 8-bit text (Windows-1252)
    std::string GetFieldByNameW(const std::string& FieldName) const {
        return GetFieldsW(GetFieldIndex(FieldName));
    }
    std::string GetFieldByNameA(const std::string& FieldName) const {
        return GetFieldsA(GetFieldIndex(FieldName));
    }
    std::int32_t FieldAsInteger(std::uint32_t I) const;
    std::uint32_t FieldAsDWORD(std::uint32_t I) const {
        return static_cast<std::uint32_t>(FieldAsInteger(I));
    }
    std::int64_t FieldAsInt64(std::uint32_t I) const;
    double FieldAsDouble(std::uint32_t I) const;
    double FieldAsDateTime(std::uint32_t I) const { return FieldAsDouble(I); }
    bool FieldAsBool(std::uint32_t I) const;
    std::string FieldAsAnsiString(std::uint32_t I) const;
    std::string FieldAsWideString(std::uint32_t I) const;
    bool FieldIsNull(std::uint32_t I) const;
    // The table's own stream (null for NULL or no bytes); it lives as long as the row.
    base::TMemoryStream* FieldAsBlob(std::uint32_t I) const;
    base::TMemoryStream* FieldAsMemStream(std::uint32_t I, int FieldType) const;
    std::string FieldAsBlobText(std::uint32_t I) const;  // the bytes as they are
    std::string FieldAsBlobTextA(std::uint32_t I) const { return FieldAsBlobText(I); }
    std::string FieldAsBlobTextW(std::uint32_t I) const;  // the bytes as UTF-16LE, returned as UTF-8
    std::string FieldAsBlobTextUTF8Decoded(std::uint32_t I) const;
    TVariant FieldAs(std::uint32_t I, int FieldType) const;
    TSQLBindValue FieldAsSQLBindValue(std::uint32_t I) const;
    bool SetFieldAsInteger(std::uint32_t I, std::int32_t value);

    // A null cell, an integer (64 bits for every integer column), a number, a Boolean, text, or BLOB bytes.
    using TCell = std::variant<std::monostate, std::int64_t, double, bool, std::string,
                               std::shared_ptr<base::TMemoryStream>>;

private:
    void Open(const std::string& SQL, const TSQLBindValues& ArgsList);
    void OpenResult(const std::string& SQL, const TSQLBindValues& ArgsList);
    void OpenDirect(const std::string& SQL);
    void OpenPrepared(const std::string& SQL, const TSQLBindValues& ArgsList);
    void SetUpColumns(st_mysql_res* metadata);
    void BindResultColumns(st_mysql_res* metadata);
    // Stores fetched rows until the result ends (buffered) or one row is in (unbuffered);
    // the result is 10 while a row may follow, 0 at the end.
    int FetchRows(int StepResult);
    void ExecutePrepared();
    int FetchPreparedRow();
    void StorePreparedRow();
    // Fetches and stores the next row of a direct query; false at its end.
    bool StoreDirectRow();
    void StoreInteger(std::uint32_t column, bool isNull, std::int64_t value, bool wide);
    void StoreDecimal(std::uint32_t column, bool isNull, const std::string& text);
    void StoreBytes(std::uint32_t column, bool isNull, std::string_view bytes);
    void StoreTime(std::uint32_t column, bool isNull, const MYSQL_TIME& time);
    void RefetchTruncatedColumns();
    bool HasTruncatedColumns() const;
    void ClearResults();
    void ReleaseStatement();
    void Store(std::uint32_t column, TCell cell, int newCode);
    const TCell& Cell(std::uint32_t I) const;
    [[noreturn]] void RaiseTableError(const std::string& Msg) const;

    std::deque<TCell> fResults;
    std::uint32_t fRowCount = 0;
    std::uint32_t fColCount = 0;
    std::unordered_map<std::string, int> fCols;  // lower-cased name -> first column of that name
    std::vector<std::string> fColsUnsorted;
    std::vector<int> fColTypes;
    std::vector<int> fClientTypes;  // the client's field type per column (after the adjustments)
    std::vector<unsigned long> fFieldLengths;
    std::uint32_t fCurrentRow = 0;
    TMySQLDatabase* FOwnerDB;
    TSQLDatabaseStatement FPreparedStatement;
    std::string FSQL;
    TSQLBindValues FArgsList;  // run again by MoveFirst on an unbuffered table
    bool fExecuted = false;
    int LastStepResult = 0;
    bool BufferedResult = true;
};

}  // namespace kv::db
