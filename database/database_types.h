#pragma once

// The vocabulary every layer of the database access shares: engine and operation kinds, the result
// of a statement, positional bind values, the prepared-statement record of either engine and the
// small holder classes of the pool's lists.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "base/stream.h"

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_context;
struct sqlite3_value;

namespace kv::db {

enum TSQLDatabaseType : std::uint8_t { sqlDBSQLite = 0, sqlDBMySQL = 1 };

// A set of operations: callers pass opReading or opWriting.
enum TDatabaseOperation : unsigned { opNone = 0, opReading = 1, opWriting = 2 };

enum TMySQLDateFormat { dfUSA, dfJIS, dfISO9075, dfEUR, dfINTERNAL };

using TDatabaseString = std::string;
using TDatabaseStringArray = std::vector<TDatabaseString>;

struct TDatabaseFields {
    TDatabaseString FieldName;
    TDatabaseString FieldValue;

    // Same field name (exactly) and the same value, ignoring case and surrounding blanks; a value
    // given with a trailing ";" matches too.
    bool Compare(const std::string& sFieldName, const std::string& sFieldValue) const;
};
using TDatabaseFieldsArray = std::vector<TDatabaseFields>;

// Type codes of bind values and result columns.
inline constexpr int ftInteger = 1;     // 32-bit integer
inline constexpr int ftDouble = 2;
inline constexpr int ftAnsiText = 3;    // 8-bit text
inline constexpr int ftBlob = 4;
inline constexpr int ftNull = 5;
inline constexpr int ftInt64 = 6;
inline constexpr int ftNumeric = 8;     // bound and read as double
inline constexpr int ftBoolean = 10;    // stored as the text "1" or "0"
inline constexpr int ftBlobSmall = 100;
inline constexpr int ftBlobMedium = 101;  // a stream over 65535 bytes
inline constexpr int ftBlobLarge = 102;   // a stream over 16777216 bytes
inline constexpr int ftText = 1024;

bool IsBlobFieldType(int fieldType);
bool IsNumericFieldType(int fieldType);  // 1, 2, 6, 8

// The value of a bind value or of a result field: nothing, a Boolean, an integer, a number or text.
using TVariant = std::variant<std::monostate, bool, std::int64_t, double, std::string>;

// The text of a variant as the class library prints it; empty for nothing.
std::string VariantToText(const TVariant& value);
// Conversions of a variant; a text that is no number raises base::EConvertError.
std::int64_t VariantToInt64(const TVariant& value);
double VariantToDouble(const TVariant& value);
bool VariantToBool(const TVariant& value);

// Called with each SQL text a connection runs; bound texts are masked in it.
using TSQLQueryEvent = std::function<void(void* Sender, const std::string& SQLQuery)>;

struct TSQLExecResult {
    std::int64_t LastInsertedRow_Id = 0;
    std::int64_t AffectedRows = 0;
    std::int32_t ErrorNo = 0;

    void Reset() { *this = TSQLExecResult{}; }
    std::int64_t LastInsertedRowID() const { return LastInsertedRow_Id; }
};

struct TSQLBindValue {
    int FieldType = ftNull;
    TVariant Value;
    // Not owned: the caller keeps the stream alive until the statement has run.
    base::TMemoryStream* BlobValue = nullptr;
};
using TSQLBindValues = std::vector<TSQLBindValue>;

void AddSQLBindValue(TSQLBindValues& values, const TSQLBindValue& value);
void AddSQLBindValue(TSQLBindValues& values, std::int32_t value);
void AddSQLBindValue(TSQLBindValues& values, std::int64_t value);
void AddSQLBindValue(TSQLBindValues& values, const std::string& value);
void AddSQLBindValue(TSQLBindValues& values, const char* value);
// No stream binds NULL; the code tells small, medium and large streams apart.
void AddSQLBindValue(TSQLBindValues& values, base::TMemoryStream* stream);

// One result-column buffer of a MySQL prepared statement.
struct TMySQLBuffer {
    void* buffer = nullptr;
    std::uint32_t buffer_length = 0;
    std::uint32_t length = 0;
    bool is_null = false;
    std::int32_t FieldType = 0;
    bool is_error = false;
};

// One prepared statement of either engine; the engine classes fill and free it.
struct TSQLDatabaseStatement {
    bool Inited = false;
    std::string SQL;
    sqlite3_stmt* SQLiteDBStmt = nullptr;
    void* MySQLDBStmt = nullptr;
    void* MySQLRequestBind = nullptr;
    std::int32_t MySQLRequestParamCount = 0;
    void* MySQLResultBind = nullptr;
    void* MySQLDirectResult = nullptr;
    std::vector<TMySQLBuffer> MySQLBuffer;
    bool AutoFreeStatement = false;
    bool FInUse = false;

    void SetInUse(bool value) { FInUse = value; }
};

// A table backup of the MySQL connection.
struct TMyBackupTables {
    std::string TableName;
    double DateTime = 0;
    std::int64_t RecipientsCount = 0;
    std::string sqliteRecipientsDatabase;
};
using TMyBackupTablesArray = std::vector<TMyBackupTables>;

// One entry of the pool-wide prepared statements: the SQL text.
class TSQLStringObject {
public:
    explicit TSQLStringObject(std::string sql) : FSQL(std::move(sql)) {}
    const std::string& SQL() const { return FSQL; }

private:
    std::string FSQL;
};

// One entry of a connection's prepared statements.
class TSQLDatabaseStatementObject {
public:
    explicit TSQLDatabaseStatementObject(const TSQLDatabaseStatement& stmt) : FSQLDatabaseStatement(stmt) {}
    TSQLDatabaseStatement& SQLDatabaseStatement() { return FSQLDatabaseStatement; }

private:
    TSQLDatabaseStatement FSQLDatabaseStatement;
};

using TSQLite3RegularFunction = void (*)(sqlite3_context*, int, sqlite3_value**);
using TSQLite3AggregateStep = void (*)(sqlite3_context*, int, sqlite3_value**);
using TSQLite3AggregateFinalize = void (*)(sqlite3_context*);

// A user-defined SQL function the pool registers on every SQLite connection. The name is kept as a
// copy, so the caller's text need not outlive the registration.
class TSQlitefunctionObject {
public:
    std::string zFunctionName;
    int nArg = 0;
    int eTextRep = 0;
    void* pApp = nullptr;
    TSQLite3RegularFunction xFunc = nullptr;
    TSQLite3AggregateStep xStep = nullptr;
    TSQLite3AggregateFinalize xFinal = nullptr;
};

// Text helpers used to build SQL texts.
bool DbStringInArray(const std::string& s, const TDatabaseStringArray& items);
bool DbStringInArrayIgnoreCase(const std::string& s, const TDatabaseStringArray& items);
// Deletes the first item equal to s without regard to case; true when one was deleted.
bool RemoveFromStringArrayIgnoreCase(const std::string& s, TDatabaseStringArray& items);
// The pieces between the separators (found without regard to case); an empty text is one empty piece.
void DbSplitToStringArray(const std::string& text, const std::string& separator, TDatabaseStringArray& items);
inline std::string DbIfThenStr(bool condition, const std::string& ifTrue, const std::string& ifFalse) {
    return condition ? ifTrue : ifFalse;
}
// The items from startIndex on, each as prefix.item when a prefix is given, joined by separator.
std::string JoinStringArray(const TDatabaseStringArray& items, const std::string& separator,
                            const std::string& prefix, int startIndex);

// The number in the general format with up to 15 significant digits and "." as decimal separator,
// whatever the locale: 0.5, 1234.5, 1E20, 1E-10. The text form of REAL values everywhere.
std::string DbFloatToStr(double value);

// The row a seek on a buffered result set of rowCount rows lands on, counted from its start, the
// current row or its last row; -1 when that lies outside the rows (the cursor then stays).
std::int64_t BufferedSeekTarget(std::int64_t offset, base::TSeekOrigin origin, std::uint32_t currentRow,
                                std::uint32_t rowCount);

}  // namespace kv::db
