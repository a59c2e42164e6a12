#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "database/engine_table.h"

struct st_mysql_res;
struct st_mysql_stmt;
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
class TMySQLTable : public TEngineTable {
public:
    TMySQLTable(TMySQLDatabase& DB, const std::string& SQL, bool BufferedResult = true);
    TMySQLTable(TMySQLDatabase& DB, const std::string& SQL, const TSQLBindValues& ArgsList,
                bool BufferedResult = true);
    // Runs a record of TMySQLDatabase::PrepareStatement; a client statement made here is the table's.
    TMySQLTable(TMySQLDatabase& DB, const TSQLDatabaseStatement& PreparedStatement,
                const TSQLBindValues& ArgsList, bool BufferedResult = true);
    ~TMySQLTable() override;

    // This engine's spelling of the look-ups and column texts.
    std::string GetColumnsW(std::uint32_t I) const { return ColumnsW(I); }
    std::string GetColumnsA(std::uint32_t I) const { return ColumnsA(I); }
    std::string GetFieldNameFromIndex(std::uint32_t Index) const { return FieldNameFromIndex(Index); }
    int GetFieldType(std::uint32_t I) const { return FieldType(I); }
    int GetFieldTypeByName(const std::string& FieldName) const { return FieldTypeByName(FieldName); }
    std::string GetFieldsW(std::uint32_t I) const { return FieldsW(I); }
    std::string GetFieldsA(std::uint32_t I) const { return Fields(I); }  // 8-bit text (Windows-1252)
    std::string GetFieldByNameW(const std::string& FieldName) const { return FieldByNameW(FieldName); }
    std::string GetFieldByNameA(const std::string& FieldName) const { return FieldByNameA(FieldName); }

    std::string FieldAsBlobText(std::uint32_t I) const override;

private:
    static constexpr int kRowWaiting = 10;  // what FetchRows answers while a row may follow

    void Open(const std::string& SQL, const TSQLBindValues& ArgsList);
    void OpenResult(const std::string& SQL, const TSQLBindValues& ArgsList);
    void OpenDirect(const std::string& SQL);
    void OpenPrepared(const std::string& SQL, const TSQLBindValues& ArgsList);
    void SetUpColumns(st_mysql_res* metadata);
    void BindResultColumns(st_mysql_res* metadata);
    // Stores fetched rows until the result ends (buffered) or one row is in (unbuffered);
    // the result is kRowWaiting while a row may follow, 0 at the end.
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
    // Raises the error of the statement (or, without one, of the connection) with the text the
    // step names. A lost connection raises as every lost statement does and is reopened for the
    // next statement.
    [[noreturn]] void RaiseReadError(const std::string& suffix, st_mysql_stmt* stmt,
                                     const std::string& prefix = "Error ");
    void Store(std::uint32_t column, TCell cell, int newCode);

    bool StepFinished() const override;
    bool FetchNextRow() override;
    bool RunAgain() override;
    bool AcceptsFieldType(int, int) const override { return true; }
    bool NullPassesKindCheck() const override { return true; }
    bool ReadsAsText(int Code) const override { return Code == ftText || Code == ftAnsiText; }
    // Text is no integer here.
    std::int64_t TextAsInt64(int Code, const std::string& Text) const override;
    // The leading number of the text; a date and time column read as text reads as a date-time.
    double TextAsDouble(int Code, const std::string& Text) const override;
    double TextAsDateTime(const std::string& Text) const override { return TextAsDouble(ftText, Text); }
    std::string DecodedBlobText(std::string_view Bytes) const override;
    std::exception_ptr EngineError(int Code, const std::string& Message) const override;
    int LastEngineErrorCode() const override;

    std::vector<int> fClientTypes;  // the client's field type per column (after the adjustments)
    std::vector<unsigned long> fFieldLengths;
    TMySQLDatabase* FOwnerDB;
    TSQLBindValues FArgsList;  // run again by MoveFirst on an unbuffered table
    bool fExecuted = false;
};

}  // namespace kv::db
