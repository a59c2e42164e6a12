// Running a query of a MySQL result set and storing its rows as typed cells.
#include "database/mysql_table.h"

#include <algorithm>
#include <cstring>

#include "base/ansi_code_page.h"
#include "base/case_mapping.h"
#include "base/text_search.h"
#include "base/utf8.h"
#include "database/mysql_bindings.h"
#include "database/mysql_client_library.h"
#include "database/mysql_database.h"
#include "database/mysql_time_text.h"
#include "database/sql_text.h"

namespace kv::db {

namespace {

// The client reports this character set number for columns of raw bytes; it is what separates a
// BLOB from a TEXT column.
constexpr unsigned kBinaryCharset = 63;

// The one type above 254 is 255, geometry, whose values are handled as long blobs.
int AdjustedClientType(const MYSQL_FIELD& field) {
    return field.type > 254 ? MYSQL_TYPE_LONG_BLOB : field.type;
}

bool IsDateClientType(int type) {
    return type == MYSQL_TYPE_TIMESTAMP || type == MYSQL_TYPE_DATE || type == MYSQL_TYPE_TIME ||
           type == MYSQL_TYPE_DATETIME || type == MYSQL_TYPE_YEAR || type == MYSQL_TYPE_NEWDATE;
}

// The range relies on the client's numbering, where tiny, medium, long and plain blob follow each
// other from 249 to 252.
bool IsBlobClientType(int type) {
    return type >= MYSQL_TYPE_TINY_BLOB && type <= MYSQL_TYPE_BLOB;
}

bool IsDecimalClientType(int type) {
    return type == MYSQL_TYPE_NEWDECIMAL || type == MYSQL_TYPE_DECIMAL;
}

// Gives the first type code of a column, taken from its description alone. Store may replace it
// once real values arrive, for example when a decimal turns out to have a fraction.
int TypeCodeOf(const MYSQL_FIELD& field) {
    int type = AdjustedClientType(field);
    // Text columns reach the client as blobs with a character set other than raw bytes.
    if (IsBlobClientType(type) && field.charsetnr != kBinaryCharset) type = MYSQL_TYPE_VAR_STRING;
    if (IsDateClientType(type)) return ftNumeric;
    switch (type) {
        case MYSQL_TYPE_BIT:
        case MYSQL_TYPE_TINY:
            // The display length decides: TINYINT(1) and BIT(1) become booleans, while TINYINT(4)
            // is an integer.
            return field.length == 1 ? ftBoolean : ftInteger;
        case MYSQL_TYPE_ENUM:
        case MYSQL_TYPE_SET:
        case MYSQL_TYPE_STRING:
            return ftText;
        case MYSQL_TYPE_LONGLONG:
            return ftInt64;
        case MYSQL_TYPE_DECIMAL:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_NEWDECIMAL:
            return ftInteger;
        case MYSQL_TYPE_FLOAT:
        case MYSQL_TYPE_DOUBLE:
            return ftDouble;
        case MYSQL_TYPE_BLOB:
            return ftBlob;
        case MYSQL_TYPE_TINY_BLOB:
            return ftBlobSmall;
        case MYSQL_TYPE_MEDIUM_BLOB:
            return ftBlobMedium;
        case MYSQL_TYPE_LONG_BLOB:
            return ftBlobLarge;
        default:
            return ftText;
    }
}

// Bytes that are not well-formed UTF-8 are taken as text in the ANSI code page, so names and
// values from older tables remain readable.
std::string DecodedText(std::string_view bytes) {
    return base::IsWellFormedUTF8(bytes) ? std::string(bytes) : base::AnsiToUTF8(bytes);
}

// Text without a leading number, or with one out of range, gives 0 instead of an exception.
// Trailing characters are ignored, so "12abc" gives 12.
double TextToFloat(const std::string& text) {
    try {
        return std::stod(text);
    } catch (const std::exception&) {
        return 0;
    }
}

std::string ErrorDetails(unsigned number, const char* sqlState, const char* text) {
    return "Error " + std::to_string(number) + ", " + sqlState + ", " + text;
}

}  // namespace

TMySQLTable::TMySQLTable(TMySQLDatabase& DB, const std::string& SQL, bool BufferedResult)
    : TEngineTable(BufferedResult, {}, {}), FOwnerDB(&DB) {
    DB.QueryHook(SQL);
    Open(SQL, {});
}

TMySQLTable::TMySQLTable(TMySQLDatabase& DB, const std::string& SQL, const TSQLBindValues& ArgsList,
                         bool BufferedResult)
    : TEngineTable(BufferedResult, {}, {}), FOwnerDB(&DB) {
    DB.QueryHook(ArgsList.empty() ? SQL : TMySQLDatabase::GetSQLWithBindValues(SQL, ArgsList));
    Open(SQL, ArgsList);
}

// Runs a statement the caller may have prepared already. Its AutoFreeStatement flag decides
// whether the destructor releases it, while statements opened by this class set the flag
// themselves.
TMySQLTable::TMySQLTable(TMySQLDatabase& DB, const TSQLDatabaseStatement& PreparedStatement,
                         const TSQLBindValues& ArgsList, bool BufferedResult)
    : TEngineTable(BufferedResult, PreparedStatement, {}), FOwnerDB(&DB) {
    DB.QueryHook(TMySQLDatabase::GetSQLWithBindValues(PreparedStatement.SQL, ArgsList));
    Open(PreparedStatement.SQL, ArgsList);
}

TMySQLTable::~TMySQLTable() {
    ClearResults();
    if (FPreparedStatement.AutoFreeStatement) ReleaseStatement();
}

// Keeps SQL and values for error texts and later use, then opens the result. A failure must
// release the statement here, because the destructor does not run when a constructor throws.
void TMySQLTable::Open(const std::string& SQL, const TSQLBindValues& ArgsList) {
    FOwnerDB->Ping();
    FSQL = SQL;
    FArgsList = ArgsList;
    try {
        OpenResult(SQL, ArgsList);
    } catch (...) {
        ReleaseStatement();
        throw;
    }
}

// Chooses the way to the server, sets up the columns and reads ahead: all rows if buffered,
// otherwise the first one. A new table therefore already stands on its first row, if there is one.
void TMySQLTable::OpenResult(const std::string& SQL, const TSQLBindValues& ArgsList) {
    fRowCount = 0;
    fColCount = 0;
    fExecuted = false;
    // Only text that begins with "SELECT ", in any letter case, or that has values or a prepared
    // statement goes the prepared way. "SHOW TABLES" is sent directly, and so is a SELECT followed
    // by a line break instead of a space.
    bool direct = ArgsList.empty() && FPreparedStatement.MySQLDBStmt == nullptr &&
                  base::AnsiPosIgnoreCase("SELECT ", SQL) != 1;
    if (direct)
        OpenDirect(SQL);
    else
        OpenPrepared(SQL, ArgsList);
    fCurrentRow = 0;
    // kRowWaiting is only the start signal that lets the loop run; whether there is a row turns
    // out inside.
    LastStepResult = FetchRows(kRowWaiting);
    // All rows are in memory by now, so giving up the statement frees the connection for other
    // queries while this table is still read.
    if (BufferedResult && FPreparedStatement.AutoFreeStatement) ReleaseStatement();
}

void TMySQLTable::OpenDirect(const std::string& SQL) {
    FPreparedStatement.AutoFreeStatement = true;
    FPreparedStatement.SQL = SQL;
    FOwnerDB->RunQuery(SQL);
    TMySQLClientLibrary& client = MySQLClient();
    // The rows are left with the server and fetched one by one, so the connection takes no other
    // statement until the last one is read. A statement that yields no result set gives null and
    // raises too.
    MYSQL_RES* result = client.mysql_use_result(FOwnerDB->DBServer());
    if (result == nullptr) RaiseReadError(" retrieve result for SQL statement ", nullptr);
    FPreparedStatement.MySQLDirectResult = result;
    SetUpColumns(result);
}

// Prepares the statement if needed and binds values and columns, but does not run it. The columns
// are known after the prepare, so execution can wait for the first FetchRows.
void TMySQLTable::OpenPrepared(const std::string& SQL, const TSQLBindValues& ArgsList) {
    TMySQLClientLibrary& client = MySQLClient();
    if (FPreparedStatement.MySQLDBStmt == nullptr) {
        FPreparedStatement.SQL = SQL;
        FPreparedStatement.MySQLDBStmt = FOwnerDB->PrepareClientStatement(SQL);
        FPreparedStatement.AutoFreeStatement = true;
    }
    FOwnerDB->BindSQLValues(FPreparedStatement, ArgsList);
    auto* stmt = static_cast<MYSQL_STMT*>(FPreparedStatement.MySQLDBStmt);
    MYSQL_RES* metadata = client.mysql_stmt_result_metadata(stmt);
    if (metadata == nullptr) RaiseReadError(" executing SQL statement ", stmt);
    // SetUpColumns copies names, types and lengths, so the description can be freed on success and
    // on failure alike.
    try {
        SetUpColumns(metadata);
        BindResultColumns(metadata);
    } catch (...) {
        client.mysql_free_result(metadata);
        throw;
    }
    client.mysql_free_result(metadata);
}

// Fills the column lists in parallel, so one index addresses the same column in each of them.
// fCols finds a column by its lower-case name, while fColsUnsorted keeps the server's order and
// letter case.
void TMySQLTable::SetUpColumns(MYSQL_RES* metadata) {
    TMySQLClientLibrary& client = MySQLClient();
    fColCount = client.mysql_num_fields(metadata);
    MYSQL_FIELD* fields = client.mysql_fetch_fields(metadata);
    fCols.clear();
    fColsUnsorted.clear();
    fColTypes.clear();
    fClientTypes.clear();
    fFieldLengths.clear();
    for (std::uint32_t c = 0; c < fColCount; ++c) {
        std::string name = DecodedText(std::string_view(fields[c].name, fields[c].name_length));
        fCols.emplace(base::LowerCaseText(name), static_cast<int>(c));
        fColsUnsorted.push_back(name);
        fColTypes.push_back(TypeCodeOf(fields[c]));
        fClientTypes.push_back(AdjustedClientType(fields[c]));
        fFieldLengths.push_back(fields[c].length);
    }
}

void TMySQLTable::BindResultColumns(MYSQL_RES*) {
    // Buffers from an earlier binding may still be known to the client, so replacing them is
    // refused.
    if (FPreparedStatement.MySQLResultBind != nullptr)
        RaiseWithEngineCode("MySQLResultBind <> NIL this can't be correct");
    auto* bindings = new TMySQLResultBindings;
    FPreparedStatement.MySQLResultBind = bindings;
    // The vectors get their full size before addresses are taken from them. Resizing one later
    // would leave the client writing to freed memory.
    bindings->Binds.resize(fColCount);
    bindings->Buffers.resize(fColCount);
    bindings->Lengths.assign(fColCount, 0);
    bindings->IsNull.assign(fColCount, 0);
    bindings->Truncated.assign(fColCount, 0);
    for (std::uint32_t c = 0; c < fColCount; ++c) {
        int type = fClientTypes[c];
        // The size is only a starting point. An INT(11) gets 32 bytes although it needs 4, and a
        // blob starts with 255 instead of its possible maximum; RefetchTruncatedColumns enlarges a
        // buffer when a value needs more.
        std::size_t size;
        if (IsDateClientType(type))
            // The client writes a whole time record here, whatever the column's display length.
            size = std::max<std::size_t>(sizeof(MYSQL_TIME), fFieldLengths[c]);
        else if (type == MYSQL_TYPE_BLOB || type == MYSQL_TYPE_MEDIUM_BLOB || type == MYSQL_TYPE_LONG_BLOB)
            size = 255;
        else
            size = std::max<std::size_t>(32, fFieldLengths[c]);
        bindings->Buffers[c].assign(size, '\0');
        MYSQL_BIND& bind = bindings->Binds[c];
        std::memset(&bind, 0, sizeof bind);
        // Asking for the column's own type avoids a conversion, so numbers arrive in their native
        // width. StorePreparedRow relies on this when it reads them by length.
        bind.buffer_type = static_cast<enum_field_types>(type);
        bind.buffer = bindings->Buffers[c].data();
        bind.buffer_length = size;
        bind.length = &bindings->Lengths[c];
        bind.is_null = &bindings->IsNull[c];
        bind.error = &bindings->Truncated[c];
    }
}

// Stores the next row, or all remaining ones if buffered, and returns kRowWaiting or 0 for the
// end. The prepared way is one row ahead: it stores the row in the buffers and then fetches the
// next. The direct way stores what it fetches, so there kRowWaiting only means that another
// attempt is due.
int TMySQLTable::FetchRows(int StepResult) {
    try {
        while (StepResult != 0) {
            if (StepResult != kRowWaiting)
                RaiseWithEngineCode("Could not retrieve data, Error code from database: " +
                                std::to_string(StepResult));
            if (FPreparedStatement.MySQLDirectResult != nullptr) {
                if (!StoreDirectRow()) return 0;
                StepResult = kRowWaiting;
            } else {
                // The first call runs the statement and fetches the first row; with no rows the
                // loop ends before anything is stored.
                if (!fExecuted) {
                    ExecutePrepared();
                    fExecuted = true;
                    StepResult = FetchPreparedRow();
                    if (StepResult == 0) break;
                }
                // Without buffering just the current row is kept. It is cleared only when its
                // successor is already in the buffers, so the last row stays readable at the end.
                if (!BufferedResult) ClearResults();
                StorePreparedRow();
                StepResult = FetchPreparedRow();
            }
            if (!BufferedResult) break;
        }
    } catch (const EMySQLException&) {
        throw;
    } catch (const std::exception& error) {
        // Other exceptions, such as one from a conversion, are turned into the connection's own
        // error together with the SQL text; those that already are EMySQLException pass unchanged.
        FOwnerDB->RaiseMySQLError(error.what(), FSQL);
    }
    return StepResult;
}

// Runs the statement, connects the column buffers and, if the connection asks for it, brings all
// rows to the client. In that last case other statements can run while this result is being read.
void TMySQLTable::ExecutePrepared() {
    TMySQLClientLibrary& client = MySQLClient();
    auto* stmt = static_cast<MYSQL_STMT*>(FPreparedStatement.MySQLDBStmt);
    if (client.mysql_stmt_execute(stmt) != 0) RaiseReadError(" executing SQL statement ", stmt);
    if (client.mysql_stmt_bind_result(stmt, ResultBindingsOf(FPreparedStatement)->Binds.data()) != 0)
        RaiseReadError(" executing SQL statement ", stmt, "Bind failed ");
    // The rows arrive here; a connection lost on the way leaves the statement without them.
    if (FOwnerDB->Use_mysql_stmt_store_result && client.mysql_stmt_store_result(stmt) != 0)
        RaiseReadError(" retrieve result for SQL statement ", stmt);
}

int TMySQLTable::FetchPreparedRow() {
    TMySQLClientLibrary& client = MySQLClient();
    auto* stmt = static_cast<MYSQL_STMT*>(FPreparedStatement.MySQLDBStmt);
    TMySQLResultBindings& bindings = *ResultBindingsOf(FPreparedStatement);
    int result = client.mysql_stmt_fetch(stmt);
    switch (result) {
        case 0:
            // The client reported nothing cut, so a value longer than its buffer is a
            // contradiction and raises rather than being stored shortened.
            for (std::uint32_t c = 0; c < fColCount; ++c)
                if (!IsDateClientType(fClientTypes[c]) && !bindings.IsNull[c] &&
                    bindings.Lengths[c] > bindings.Buffers[c].size())
                    RaiseWithEngineCode("Error Buffer to small ");
            return kRowWaiting;
        case MYSQL_DATA_TRUNCATED:
            RefetchTruncatedColumns();
            return kRowWaiting;
        case MYSQL_NO_DATA:
            return 0;
        default:
            RaiseReadError(" executing SQL statement ", stmt);
    }
}

bool TMySQLTable::HasTruncatedColumns() const {
    const TMySQLResultBindings* bindings =
        static_cast<const TMySQLResultBindings*>(FPreparedStatement.MySQLResultBind);
    // Before the columns are bound there is nothing that could have been cut.
    if (bindings == nullptr) return false;
    return std::any_of(bindings->Truncated.begin(), bindings->Truncated.end(),
                       [](my_bool t) { return t != 0; });
}

// Fetches cut values of the current row again in full. A text of 1000 bytes in a buffer of 255
// reports the length 1000; the buffer grows to 1000 and the column is read again from its first
// byte.
void TMySQLTable::RefetchTruncatedColumns() {
    if (!HasTruncatedColumns()) return;
    TMySQLClientLibrary& client = MySQLClient();
    auto* stmt = static_cast<MYSQL_STMT*>(FPreparedStatement.MySQLDBStmt);
    TMySQLResultBindings& bindings = *ResultBindingsOf(FPreparedStatement);
    bool grown = false;
    for (std::uint32_t c = 0; c < fColCount; ++c) {
        unsigned long delivered = bindings.Lengths[c];
        // A column without a larger length to offer is left alone, as growing its buffer would
        // bring nothing new.
        if (!bindings.Truncated[c] || delivered == 0 || delivered == bindings.Buffers[c].size()) continue;
        // The larger buffer stays for the rows that follow.
        bindings.Buffers[c].assign(delivered, '\0');
        MYSQL_BIND& bind = bindings.Binds[c];
        bind.buffer = bindings.Buffers[c].data();
        bind.buffer_length = delivered;
        grown = true;
        if (client.mysql_stmt_fetch_column(stmt, &bind, c, 0) != 0) RaiseReadError(" in re fetch column", stmt);
        bindings.Truncated[c] = 0;
    }
    // The client works with its own copy of the bindings, made at the last bind call. Without
    // binding again it would write the next row to the old, released buffers.
    if (grown && client.mysql_stmt_bind_result(stmt, bindings.Binds.data()) != 0)
        FOwnerDB->RaiseMySQLError("Bind failed executing SQL statement ", FSQL, stmt);
}

// Cells are appended one after another, so a row must store every column exactly once and in
// order, or all later cells shift. The type code belongs to the column, not to the cell: the
// latest row decides it.
void TMySQLTable::Store(std::uint32_t column, TCell cell, int newCode) {
    fResults.push_back(std::move(cell));
    fColTypes[column] = newCode;
}

// NULL is stored as 0 and makes the column ftInt64, so a reader of the cell cannot tell it from a
// real 0.
void TMySQLTable::StoreInteger(std::uint32_t c, bool isNull, std::int64_t value, bool wide) {
    if (isNull) return Store(c, std::int64_t{0}, ftInt64);
    Store(c, value, wide ? ftInt64 : fColTypes[c]);
}

void TMySQLTable::StoreDecimal(std::uint32_t c, bool isNull, const std::string& text) {
    // NULL keeps the column's kind: a decimal column with fractions stays one.
    if (isNull) return Store(c, fColTypes[c] == ftDouble ? TCell{0.0} : TCell{std::int64_t{0}}, fColTypes[c]);
    // "10.50" becomes the floating-point number 10.5. Without a point the length of the text
    // decides: "1234" keeps ftInteger, whereas "12345" and "-1234", with five characters, become
    // ftInt64.
    if (text.find('.') != std::string::npos) return Store(c, TextToFloat(text), ftDouble);
    Store(c, IntegerOrZero(text), text.size() < 5 ? ftInteger : ftInt64);
}

// For a blob column NULL and an empty value both give an empty cell, and other content goes into a
// stream of its own. For text NULL becomes an empty string.
void TMySQLTable::StoreBytes(std::uint32_t c, bool isNull, std::string_view bytes) {
    int code = fColTypes[c];
    if (IsBlobFieldType(code)) {
        if (isNull || bytes.empty()) return Store(c, std::monostate{}, code);
        return Store(c, std::make_shared<base::TMemoryStream>(std::string(bytes)), code);
    }
    Store(c, isNull ? std::string() : DecodedText(bytes), ftText);
}

// With MySQLDateTimeAsString the cell holds text, empty for NULL. Otherwise it holds a date value,
// where 0 stands both for NULL and for a time that cannot be converted.
void TMySQLTable::StoreTime(std::uint32_t c, bool isNull, const MYSQL_TIME& time) {
    if (FOwnerDB->MySQLDateTimeAsString)
        return Store(c, isNull ? std::string() : MySQLTimeToText(time), ftText);
    base::TDateTime value = 0;
    if (isNull || !MySQLTimeToDateTime(time, value)) value = 0;
    Store(c, value, fColTypes[c]);
}

// Turns the bound buffers into one cell per column. The order of the branches matters, since some
// types meet several conditions: decimals carry an integer code at first, and YEAR also counts as
// a date type.
void TMySQLTable::StorePreparedRow() {
    const TMySQLResultBindings& bindings = *ResultBindingsOf(FPreparedStatement);
    ++fRowCount;
    for (std::uint32_t c = 0; c < fColCount; ++c) {
        int type = fClientTypes[c];
        int code = fColTypes[c];
        bool isNull = bindings.IsNull[c] != 0;
        const char* data = bindings.Buffers[c].data();
        // The length is limited to the buffer, so that reading never goes past its end.
        unsigned long length = std::min<unsigned long>(bindings.Lengths[c], bindings.Buffers[c].size());
        if (type == MYSQL_TYPE_NULL) {
            Store(c, std::monostate{}, code);
        } else if (IsDecimalClientType(type)) {
            // Decimals arrive as text. Reaching the integer branch, their characters would be read
            // as the raw bytes of a number.
            StoreDecimal(c, isNull, isNull ? std::string() : std::string(data, length));
        } else if (code == ftInteger || code == ftInt64) {
            std::int64_t value = 0;
            if (!isNull) {
                // The delivered length tells the native width: 8 bytes for BIGINT, 4 for INT, 2
                // for SMALLINT. Another length means that the value cannot be read as a number, so
                // it raises.
                switch (length) {
                    case 8:
                        std::memcpy(&value, data, 8);
                        break;
                    case 4:
                        value = *reinterpret_cast<const std::int32_t*>(data);
                        break;
                    case 2:
                        value = *reinterpret_cast<const std::int16_t*>(data);
                        break;
                    case 1:
                        value = static_cast<unsigned char>(data[0]);
                        break;
                    default:
                        RaiseWithEngineCode("Error unknown Integer type " + std::to_string(type) +
                                        " with length " + std::to_string(length));
                }
            }
            StoreInteger(c, isNull, value, length == 8);
        } else if (code == ftBoolean) {
            // Any byte other than zero counts as true, so a TINYINT(1) holding 5 is true. NULL is
            // false.
            bool value = !isNull && std::any_of(data, data + std::max<unsigned long>(length, 1),
                                                [](char b) { return b != 0; });
            Store(c, value, code);
        } else if (type == MYSQL_TYPE_FLOAT || type == MYSQL_TYPE_DOUBLE) {
            double value = 0;
            if (!isNull) {
                if (length == 8)
                    std::memcpy(&value, data, 8);
                else if (length == 4)
                    value = *reinterpret_cast<const float*>(data);
                else
                    RaiseWithEngineCode("Error unknown Float/Double type with length " + std::to_string(length));
            }
            Store(c, value, ftDouble);
        } else if (type == MYSQL_TYPE_YEAR) {
            // A year comes as a two-byte number and not as a time record, so it has to be handled
            // before the other date types. It is stored as the plain number, 2024 for example, not
            // as a date.
            std::int16_t year = 0;
            if (!isNull) std::memcpy(&year, data, sizeof year);
            Store(c, static_cast<double>(year), code);
        } else if (IsDateClientType(type)) {
            MYSQL_TIME time;
            // The record is copied out because a character buffer need not be aligned for it.
            // BindResultColumns made the buffer at least as large as the record.
            std::memcpy(&time, data, sizeof time);
            StoreTime(c, isNull, time);
        } else {
            StoreBytes(c, isNull, std::string_view(data, length));
        }
    }
}

// Fetches and stores one row of a direct query, whose values all arrive as text. Returns false
// after the last row.
bool TMySQLTable::StoreDirectRow() {
    TMySQLClientLibrary& client = MySQLClient();
    auto* result = static_cast<MYSQL_RES*>(FPreparedStatement.MySQLDirectResult);
    MYSQL_ROW row = client.mysql_fetch_row(result);
    // The client returns null both at the end and after a failure; only the error number tells
    // them apart.
    if (row == nullptr) {
        if (client.mysql_errno(FOwnerDB->DBServer()) != 0) RaiseReadError(" executing SQL statement ", nullptr);
        return false;
    }
    // The lengths hold for the current row only. They are needed because a value may contain zero
    // bytes, at which a plain C string would end.
    unsigned long* lengths = client.mysql_fetch_lengths(result);
    if (!BufferedResult) ClearResults();
    ++fRowCount;
    for (std::uint32_t c = 0; c < fColCount; ++c) {
        int type = fClientTypes[c];
        // The text protocol cannot tell NULL from an empty value: both are stored as NULL.
        bool isNull = row[c] == nullptr || lengths[c] == 0;
        std::string text = isNull ? std::string() : std::string(row[c], lengths[c]);
        switch (type) {
            case MYSQL_TYPE_BIT: {
                std::uint64_t number = 0;
                // The bytes come with the highest first, so 0x01 0x02 gives 1 * 256 + 2 = 258.
                for (unsigned char b : text) number = (number << 8) | b;
                if (fFieldLengths[c] < 2)
                    Store(c, !isNull && number > 0, ftBoolean);
                else
                    StoreInteger(c, isNull, static_cast<std::int64_t>(number), true);
                break;
            }
            case MYSQL_TYPE_SHORT:
            case MYSQL_TYPE_LONG:
            case MYSQL_TYPE_LONGLONG:
            case MYSQL_TYPE_INT24:
                // Integers of every width become ftInt64 here, whereas the prepared way keeps the
                // column's own code for the narrower ones.
                StoreInteger(c, isNull, IntegerOrZero(text), true);
                break;
            case MYSQL_TYPE_TINY:
                if (fFieldLengths[c] == 1)
                    Store(c, !isNull && IntegerOrZero(text) != 0, ftBoolean);
                else
                    StoreInteger(c, isNull, IntegerOrZero(text), true);
                break;
            case MYSQL_TYPE_FLOAT:
            case MYSQL_TYPE_DOUBLE:
                Store(c, isNull ? 0.0 : TextToFloat(text), ftDouble);
                break;
            case MYSQL_TYPE_DECIMAL:
            case MYSQL_TYPE_NEWDECIMAL:
                StoreDecimal(c, isNull, text);
                break;
            case MYSQL_TYPE_NULL:
                Store(c, std::monostate{}, fColTypes[c]);
                break;
            case MYSQL_TYPE_TIMESTAMP:
            case MYSQL_TYPE_DATE:
            case MYSQL_TYPE_TIME:
            case MYSQL_TYPE_DATETIME:
            case MYSQL_TYPE_YEAR:
            case MYSQL_TYPE_NEWDATE:
                // As text the server's own spelling is stored unchanged; otherwise it is
                // converted, with 0 for NULL or an empty value.
                if (FOwnerDB->MySQLDateTimeAsString)
                    Store(c, text, ftText);
                else
                    Store(c, isNull ? 0.0 : MySQLTextToDateTime(text), fColTypes[c]);
                break;
            default:
                StoreBytes(c, isNull, text);
        }
    }
    return true;
}

// Raises the last error of the statement, or of the connection when there is none. The texts are
// copied first, because releasing the statement below would take them away.
void TMySQLTable::RaiseReadError(const std::string& suffix, st_mysql_stmt* stmt, const std::string& prefix) {
    TMySQLClientLibrary& client = MySQLClient();
    MYSQL* server = FOwnerDB->DBServer();
    const unsigned number = stmt ? client.mysql_stmt_errno(stmt) : client.mysql_errno(server);
    const std::string sqlState = stmt ? client.mysql_stmt_sqlstate(stmt) : client.mysql_sqlstate(server);
    const std::string text = stmt ? client.mysql_stmt_error(stmt) : client.mysql_error(server);
    // No row follows a failure: a later Next ends instead of reading from a released statement.
    LastStepResult = 0;
    if (TMySQLDatabase::IsLostConnection(number)) {
        // The statement belonged to the lost connection; it goes before the connection is reopened.
        ReleaseStatement();
        FOwnerDB->RaiseLostStatement(number, std::to_string(number) + ", " + sqlState + ", " + text, FSQL, text);
    }
    const std::string details = ErrorDetails(number, sqlState.c_str(), text.c_str());
    // The first six characters of the details are "Error ". They are cut so that the message
    // starts with the prefix or the number, as in "Bind failed 1064, 42000, ...".
    FOwnerDB->RaiseMySQLError(prefix + details.substr(6) + suffix, FSQL, stmt);
}

void TMySQLTable::ClearResults() {
    fResults.clear();
}

// Runs in the destructor and while other errors are being handled. An exception leaving it would
// end the program or hide the first error, so it is swallowed.
void TMySQLTable::ReleaseStatement() {
    try {
        ReleaseStatementParts(MySQLClient(), FPreparedStatement);
    } catch (...) {
    }
}

std::exception_ptr TMySQLTable::EngineError(int Code, const std::string& Message) const {
    return std::make_exception_ptr(EMySQLException(Code, Message));
}

int TMySQLTable::LastEngineErrorCode() const {
    // The client needs an open connection to be asked for its last error; without one the code is
    // 0.
    if (FOwnerDB->DBServer() == nullptr) return 0;
    return static_cast<int>(MySQLClient().mysql_errno(FOwnerDB->DBServer()));
}

// Blob bytes shown as text follow the same rule as column names and text values: UTF-8 if well
// formed, otherwise ANSI.
std::string TMySQLTable::DecodedBlobText(std::string_view Bytes) const { return DecodedText(Bytes); }

}  // namespace kv::db
