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

namespace kv::db {

class TSQLiteDatabase;

// The result set of one query, run when the table is created. A buffered table reads every row
// and releases the engine statement at once; an unbuffered one holds only the current row and
// reads the next when asked. Fields are read by index or by column name (letter case ignored);
// SQL NULL reads as 0, false or empty text.
class TSQLiteTable {
public:
    TSQLiteTable(TSQLiteDatabase& DB, const std::string& SQL, bool BufferedResult = true);
    // Prepares SQL, binds the values and owns the statement.
    TSQLiteTable(TSQLiteDatabase& DB, const std::string& SQL, const TSQLBindValues& ArgsList,
                 bool BufferedResult = true);
    // Runs a prepared statement; the table owns it only when its AutoFreeStatement is set.
    TSQLiteTable(TSQLiteDatabase& DB, const TSQLDatabaseStatement& PreparedStatement,
                 const TSQLBindValues& ArgsList, bool BufferedResult = true);
    ~TSQLiteTable();
    TSQLiteTable(const TSQLiteTable&) = delete;
    TSQLiteTable& operator=(const TSQLiteTable&) = delete;

    // Past the last row (the cursor's EOF; the name EOF itself is taken by the C library).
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

    // Column texts: numeric NULLs read "0" here.
    std::string Fields(std::uint32_t I) const;   // 8-bit text (Windows-1252)
    std::string FieldsW(std::uint32_t I) const;  // text
    std::string FieldByNameA(const std::string& FieldName) const { return Fields(GetFieldIndex(FieldName)); }
    std::string FieldByNameW(const std::string& FieldName) const { return FieldsW(GetFieldIndex(FieldName)); }
    int GetFieldIndex(const std::string& FieldName) const;
    std::string FieldNameFromIndex(std::uint32_t Index) const;
    std::string ColumnsW(std::uint32_t I) const { return FieldNameFromIndex(I); }
    std::string ColumnsA(std::uint32_t I) const;
    int FieldType(std::uint32_t I) const;
    // Changing a code to one whose cells differ in kind is refused (the cells stay as read).
    void SetFieldType(std::uint32_t I, int Value);
    int FieldTypeByName(const std::string& FieldName) const { return FieldType(GetFieldIndex(FieldName)); }

    std::int32_t FieldAsInteger(std::uint32_t I) const;
    std::uint32_t FieldAsDWORD(std::uint32_t I) const;
    std::int64_t FieldAsInt64(std::uint32_t I) const;
    double FieldAsDouble(std::uint32_t I) const;
    double FieldAsFloat(std::uint32_t I) const { return FieldAsDouble(I); }
    // Days since 30 December 1899 with the day fraction.
    double FieldAsDateTime(std::uint32_t I) const;
    bool FieldAsBool(std::uint32_t I) const;
    std::string FieldAsAnsiString(std::uint32_t I) const;
    std::string FieldAsWideString(std::uint32_t I) const;
    bool FieldIsNull(std::uint32_t I) const;
    // The table's own stream (null for NULL or no bytes); it lives as long as the row.
    base::TMemoryStream* FieldAsBlob(std::uint32_t I) const;
    base::TMemoryStream* FieldAsMemStream(std::uint32_t I, int FieldType) const;
    std::string FieldAsBlobText(std::uint32_t I) const;   // the bytes as they are
    std::string FieldAsBlobTextA(std::uint32_t I) const { return FieldAsBlobText(I); }
    std::string FieldAsBlobTextW(std::uint32_t I) const;  // the bytes as UTF-16LE, returned as UTF-8
    std::string FieldAsBlobTextUTF8Decoded(std::uint32_t I) const;
    TVariant FieldAs(std::uint32_t I, int FieldType) const;
    TSQLBindValue FieldAsSQLBindValue(std::uint32_t I) const;
    bool SetFieldAsInteger(std::uint32_t I, std::int32_t value);

private:
    // NULL, an integer (64 bits also for 32-bit columns), a number, a Boolean, text, or BLOB bytes.
    using TCell = std::variant<std::monostate, std::int64_t, double, bool, std::string,
                               std::shared_ptr<base::TMemoryStream>>;

    void Execute(const TSQLBindValues& ArgsList);
    void Fetch(int stepResult);
    void ReadColumns();
    void ReadRow();
    void ReleaseStatement();
    // The current row's cell; raises past the end and for a column the result does not have. A row
    // read already needs no further checks: this runs for every field read.
    const TCell& Cell(std::uint32_t I) const {
        if (I < fColCount && fCurrentRow < fRowCount) return fResults[(BufferedResult ? fCurrentRow : 0) * fColCount + I];
        return CheckedCell(I);
    }
    const TCell& CheckedCell(std::uint32_t I) const;
    [[noreturn]] void RaisePlain(const std::string& message) const;
    [[noreturn]] void RaiseWithEngineCode(const std::string& message) const;

    std::deque<TCell> fResults;  // grows without moving the cells already read
    std::uint32_t fRowCount = 0;
    std::uint32_t fColCount = 0;
    std::unordered_map<std::string, int> fCols;  // lower-cased name -> first column of that name
    std::vector<std::string> fColsUnsorted;
    std::vector<int> fColTypes;
    std::uint32_t fCurrentRow = 0;
    TSQLiteDatabase* FOwnerDB;
    TSQLDatabaseStatement FPreparedStatement;
    std::string FSQL;
    int LastStepResult = 0;
    bool BufferedResult = true;
};

}  // namespace kv::db
