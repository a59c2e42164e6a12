#pragma once

#include <cstdint>
#include <string>

#include "database/engine_table.h"

namespace kv::db {

class TSQLiteDatabase;

// The result set of one query, run when the table is created. A buffered table reads every row
// and releases the engine statement at once; an unbuffered one holds only the current row and
// reads the next when asked. Fields are read by index or by column name (letter case ignored);
// SQL NULL reads as 0, false or empty text.
class TSQLiteTable : public TEngineTable {
public:
    TSQLiteTable(TSQLiteDatabase& DB, const std::string& SQL, bool BufferedResult = true);
    // Prepares SQL, binds the values and owns the statement.
    TSQLiteTable(TSQLiteDatabase& DB, const std::string& SQL, const TSQLBindValues& ArgsList,
                 bool BufferedResult = true);
    // Runs a prepared statement; the table owns it only when its AutoFreeStatement is set.
    TSQLiteTable(TSQLiteDatabase& DB, const TSQLDatabaseStatement& PreparedStatement,
                 const TSQLBindValues& ArgsList, bool BufferedResult = true);
    ~TSQLiteTable() override;

    std::string FieldAsBlobText(std::uint32_t I) const override;

private:
    void Execute(const TSQLBindValues& ArgsList);
    void Fetch(int stepResult);
    void ReadColumns();
    void ReadRow();
    void ReleaseStatement();

    bool StepFinished() const override;
    bool FetchNextRow() override;
    bool RunAgain() override;
    // A code changes only to one whose cells are of the same kind.
    bool AcceptsFieldType(int Current, int Value) const override;
    bool NullPassesKindCheck() const override { return false; }
    bool ReadsAsText(int) const override { return true; }
    std::int64_t TextAsInt64(int Code, const std::string& Text) const override;
    double TextAsDouble(int Code, const std::string& Text) const override;
    double TextAsDateTime(const std::string& Text) const override;
    std::string DecodedBlobText(std::string_view Bytes) const override;
    std::exception_ptr EngineError(int Code, const std::string& Message) const override;
    int LastEngineErrorCode() const override;

    TSQLiteDatabase* FOwnerDB;
};

}  // namespace kv::db
