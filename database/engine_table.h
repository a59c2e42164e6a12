#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "base/stream.h"
#include "database/database_types.h"

namespace kv::db {

// What the result sets of both engines share: the stored cells of the rows, the cursor over them,
// the column look-up by name (letter case ignored) and the typed field readers. An engine fills
// the cells and answers the hooks below where its rules differ: how rows are fetched and run
// again, how text reads as a number or a date, which exception a failure raises.
class TEngineTable {
public:
    virtual ~TEngineTable() = default;
    TEngineTable(const TEngineTable&) = delete;
    TEngineTable& operator=(const TEngineTable&) = delete;

    // Past the last row (the cursor's EOF; the name EOF itself is taken by the C library).
    bool Eof() const { return fCurrentRow >= fRowCount && (BufferedResult || StepFinished()); }
    bool BOF() const { return fCurrentRow == 0; }
    std::uint32_t ColCount() const { return fColCount; }
    std::uint32_t RowCount() const { return fRowCount; }
    std::uint32_t Count() const { return fRowCount; }
    std::uint32_t Row() const { return fCurrentRow; }
    // 0 at end of file, else the first column as a 64-bit integer.
    std::int64_t CountResult() const { return Eof() ? 0 : FieldAsInt64(0); }
    const TSQLDatabaseStatement& PreparedStatement() const { return FPreparedStatement; }

    bool Next() {
        if (Eof()) return false;
        ++fCurrentRow;
        return BufferedResult || FetchNextRow();
    }
    bool Previous();
    bool MoveFirst();
    bool MoveLast();
    bool GotoRecord(std::uint32_t ARecord);
    // The new row, or -1.
    int Seek(std::int64_t Offset, base::TSeekOrigin Origin);

    int GetFieldIndex(const std::string& FieldName) const;
    std::string FieldNameFromIndex(std::uint32_t Index) const;
    std::string ColumnsW(std::uint32_t I) const { return FieldNameFromIndex(I); }
    std::string ColumnsA(std::uint32_t I) const;
    int FieldType(std::uint32_t I) const { return I < fColTypes.size() ? fColTypes[I] : ftNull; }
    void SetFieldType(std::uint32_t I, int Value);
    int FieldTypeByName(const std::string& FieldName) const { return FieldType(GetFieldIndex(FieldName)); }

    // Column texts: numeric NULLs read "0" here.
    std::string Fields(std::uint32_t I) const;   // 8-bit text (Windows-1252)
    std::string FieldsW(std::uint32_t I) const;  // text
    std::string FieldByNameA(const std::string& FieldName) const { return Fields(GetFieldIndex(FieldName)); }
    std::string FieldByNameW(const std::string& FieldName) const { return FieldsW(GetFieldIndex(FieldName)); }

    std::int32_t FieldAsInteger(std::uint32_t I) const { return static_cast<std::int32_t>(FieldAsInt64(I)); }
    std::uint32_t FieldAsDWORD(std::uint32_t I) const { return static_cast<std::uint32_t>(FieldAsInt64(I)); }
    std::int64_t FieldAsInt64(std::uint32_t I) const;
    double FieldAsDouble(std::uint32_t I) const;
    double FieldAsFloat(std::uint32_t I) const { return FieldAsDouble(I); }
    // Days since 30 December 1899 with the day fraction.
    double FieldAsDateTime(std::uint32_t I) const;
    bool FieldAsBool(std::uint32_t I) const;
    std::string FieldAsAnsiString(std::uint32_t I) const;
    std::string FieldAsWideString(std::uint32_t I) const;
    bool FieldIsNull(std::uint32_t I) const { return std::holds_alternative<std::monostate>(Cell(I)); }
    // The table's own stream (null for NULL or no bytes); it lives as long as the row.
    base::TMemoryStream* FieldAsBlob(std::uint32_t I) const;
    base::TMemoryStream* FieldAsMemStream(std::uint32_t I, int FieldType) const;
    virtual std::string FieldAsBlobText(std::uint32_t I) const = 0;  // the bytes as they are
    std::string FieldAsBlobTextA(std::uint32_t I) const { return FieldAsBlobText(I); }
    std::string FieldAsBlobTextW(std::uint32_t I) const;  // the bytes as UTF-16LE, returned as UTF-8
    std::string FieldAsBlobTextUTF8Decoded(std::uint32_t I) const { return DecodedBlobText(FieldAsBlobText(I)); }
    TVariant FieldAs(std::uint32_t I, int FieldType) const;
    TSQLBindValue FieldAsSQLBindValue(std::uint32_t I) const;
    bool SetFieldAsInteger(std::uint32_t I, std::int32_t value);

    // NULL, an integer (64 bits also for 32-bit columns), a number, a Boolean, text, or BLOB bytes.
    using TCell = std::variant<std::monostate, std::int64_t, double, bool, std::string,
                               std::shared_ptr<base::TMemoryStream>>;

protected:
    TEngineTable(bool BufferedResult, const TSQLDatabaseStatement& Statement, std::string SQL)
        : FPreparedStatement(Statement), FSQL(std::move(SQL)), BufferedResult(BufferedResult) {}

    // The current row's cell; raises past the end and for a column the result does not have. A row
    // read already needs no further checks: this runs for every field read.
    const TCell& Cell(std::uint32_t I) const {
        if (I < fColCount && fCurrentRow < fRowCount) return fResults[(BufferedResult ? fCurrentRow : 0) * fColCount + I];
        return CheckedCell(I);
    }
    const TCell& CheckedCell(std::uint32_t I) const;

    // The engine's last step left no row waiting (an unbuffered table's end).
    virtual bool StepFinished() const = 0;
    // An unbuffered table's next row, fetched after the cursor moved on; false when none came.
    virtual bool FetchNextRow() = 0;
    // Runs an unbuffered query again for its first row; false when it gives none.
    virtual bool RunAgain() = 0;
    // Whether a column's code may change to Value (the cells stay as they were read).
    virtual bool AcceptsFieldType(int Current, int Value) const = 0;
    // Whether a NULL cell answers the BLOB and integer writers before the column's kind is checked.
    virtual bool NullPassesKindCheck() const = 0;
    // Whether a column of this code holds text for the number and Boolean readers.
    virtual bool ReadsAsText(int Code) const = 0;
    virtual std::int64_t TextAsInt64(int Code, const std::string& Text) const = 0;
    virtual double TextAsDouble(int Code, const std::string& Text) const = 0;
    virtual double TextAsDateTime(const std::string& Text) const = 0;
    // BLOB bytes as text: UTF-8 as it is, other bytes as Windows-1252.
    virtual std::string DecodedBlobText(std::string_view Bytes) const = 0;
    // The engine's exception with an error code, and the connection's last error code.
    virtual std::exception_ptr EngineError(int Code, const std::string& Message) const = 0;
    virtual int LastEngineErrorCode() const = 0;

    [[noreturn]] void RaisePlain(const std::string& Message) const {
        std::rethrow_exception(EngineError(0, Message));
    }
    [[noreturn]] void RaiseWithEngineCode(const std::string& Message) const {
        std::rethrow_exception(EngineError(LastEngineErrorCode(), Message));
    }

    std::deque<TCell> fResults;  // grows without moving the cells already read
    std::uint32_t fRowCount = 0;
    std::uint32_t fColCount = 0;
    std::unordered_map<std::string, int> fCols;  // lower-cased name -> first column of that name
    std::vector<std::string> fColsUnsorted;
    std::vector<int> fColTypes;
    std::uint32_t fCurrentRow = 0;
    TSQLDatabaseStatement FPreparedStatement;
    std::string FSQL;
    int LastStepResult = 0;
    bool BufferedResult = true;
};

}  // namespace kv::db
