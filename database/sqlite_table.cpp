// The result set of one SQLite query, buffered or unbuffered.
#include "database/sqlite_table.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include <endian.h>
#include <sqlite3.h>

#include "base/text_encoding.h"
#include "database/date_time.h"
#include "database/sqlite_database.h"
#include "base/case_mapping.h"
#include "base/ansi_code_page.h"
#include "base/utf8.h"

namespace kv::db {

namespace {

// The column code from the declared SQL type; the first matching rule decides.
int CodeFromDeclaredType(const std::string& declared) {
    std::string upper = base::UpperCaseText(declared);
    auto contains = [&](const char* part) { return upper.find(part) != std::string::npos; };
    // These names contain "INT" too, so they must be tested before the next rule: "BIGINT" would
    // otherwise come out as ftInteger. "INTEGER" and "TINYINT" pass this line and match there.
    if (upper == "INT64" || upper == "BIGINT" || upper == "UNSIGNED BIG INT") return ftInt64;
    if (contains("INT")) return ftInteger;
    if (contains("BOOL")) return ftBoolean;
    // This name is compared whole, so a size in brackets defeats it: "NUMERIC(10,2)" and
    // "DECIMAL(10,2)" match no rule and end as ftText, as do "VARCHAR(20)" and "DATETIME".
    if (upper == "NUMERIC") return ftNumeric;
    if (upper == "REAL" || upper == "FLOAT" || contains("DOUBLE")) return ftDouble;
    if (upper == "BLOB" || upper == "TINYBLOB" || upper == "MEDIUMBLOB" || upper == "LONGBLOB") return ftBlob;
    return ftText;
}

// Serves columns without a declared type, such as COUNT(*) or a literal, and judges them by the
// first row's value. The codes ftAnsiText and ftNull are provisional: ReadRow turns them into
// ftText at the first value that is not NULL.
int CodeFromStorageClass(int storageClass) {
    switch (storageClass) {
        case SQLITE_INTEGER: return ftInteger;
        case SQLITE_FLOAT: return ftDouble;
        case SQLITE_TEXT: return ftAnsiText;
        case SQLITE_BLOB: return ftBlob;
        default: return ftNull;
    }
}

// True when bytes are well-formed UTF-8, by the rules of base::IsValidUTF8 (no overlong forms, no
// surrogates, nothing above U+10FFFF), in one tight loop: it runs for every text of every row read.
// Runs of ASCII are passed eight bytes at a time.
bool IsUTF8Text(std::string_view bytes) {
    // Unsigned bytes are needed for the range tests below; as signed char, 0xC3 would be negative
    // and count as ASCII.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    while (p < end) {
        if (end - p >= 8) {
            std::uint64_t word;
            // The copy lets p stand at any address, and the little-endian reading puts the first
            // byte in the lowest bits, so the lowest high bit belongs to the earliest byte.
            std::memcpy(&word, p, sizeof word);
            word = le64toh(word);
            if ((word & kHighBits) == 0) {
                p += 8;
                continue;
            }
            // With three ASCII bytes before 0xC3, the lowest high bit is bit 31, and 31 / 8 = 3
            // moves p onto the 0xC3.
            p += __builtin_ctzll(word & kHighBits) / 8;  // to the first byte above ASCII
        }
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        // The length follows from the lead byte. Continuation bytes 0x80 to 0xBF, the leads 0xC0
        // and 0xC1 and all above 0xF4 cannot start a character and give 0.
        const std::ptrdiff_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                   : 0;
        // Must come before p[1] is read: a text that ends in a lone 0xC3 has one byte left where
        // two are needed, and is refused here.
        if (length == 0 || end - p < length) return false;
        // The second byte's range rules out the overlong forms, the surrogates and what lies above U+10FFFF.
        const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
        // ED A0 80 would be the surrogate U+D800 and F4 90 80 80 would be U+110000, so these two
        // leads stop at 0x9F and 0x8F.
        const unsigned char high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
        if (p[1] < low || p[1] > high) return false;
        for (std::ptrdiff_t k = 2; k < length; ++k)
            if ((p[k] & 0xC0) != 0x80) return false;
        p += length;
    }
    return true;
}

// Puts a text column's value into cell; a cell that holds a text already keeps its memory.
template <class TCell>
void ReadColumnText(sqlite3_stmt* stmt, int column, TCell& cell) {
    // The text is asked for before its byte count, because this call may convert the value and the
    // count must be that of the converted text.
    const unsigned char* text = sqlite3_column_text(stmt, column);
    // Only a value whose type is NULL empties the cell; a missing pointer for another type falls
    // through and is stored as an empty text.
    if (text == nullptr && sqlite3_column_type(stmt, column) == SQLITE_NULL) {
        cell = std::monostate{};
        return;
    }
    std::string_view bytes;
    if (text != nullptr)
        bytes = std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)));
    // Nearly every stored text is UTF-8 already; only other bytes need decoding.
    if (!IsUTF8Text(bytes)) {
        cell = base::AutoDecodeUTF8(bytes);
    } else if (auto* held = std::get_if<std::string>(&cell)) {
        held->assign(bytes);
    } else {
        cell = std::string(bytes);
    }
}

// Holds the connection's lock while a row is read: each column read then re-enters a lock its
// thread holds already instead of taking it anew (nothing on an engine built without locks).
class TRowLock {
public:
    explicit TRowLock(sqlite3_stmt* stmt) : FMutex(sqlite3_db_mutex(sqlite3_db_handle(stmt))) { sqlite3_mutex_enter(FMutex); }
    ~TRowLock() { sqlite3_mutex_leave(FMutex); }
    // A copy would leave the mutex a second time in its destructor.
    TRowLock(const TRowLock&) = delete;
    TRowLock& operator=(const TRowLock&) = delete;

private:
    sqlite3_mutex* FMutex;
};

}  // namespace

TSQLiteTable::TSQLiteTable(TSQLiteDatabase& DB, const std::string& SQL, bool BufferedResult)
    : TEngineTable(BufferedResult, {}, SQL), FOwnerDB(&DB) {
    // Still outside the try block, since no statement exists yet that a throwing handler could
    // leave behind.
    if (DB.OnSQLQuery) DB.OnSQLQuery(&DB, SQL);
    try {
        Execute({});
    } catch (...) {
        ReleaseStatement();  // the destructor does not run for a constructor that throws
        throw;
    }
}

TSQLiteTable::TSQLiteTable(TSQLiteDatabase& DB, const std::string& SQL, const TSQLBindValues& ArgsList,
                           bool BufferedResult)
    : TSQLiteTable(DB, [&] {
          // The statement is marked as owned before it is handed on, so the constructor delegated
          // to finalizes it whether the query fails or the table is released normally.
          TSQLDatabaseStatement stmt = DB.PrepareStatement(SQL);
          stmt.AutoFreeStatement = true;
          return stmt;
      }(), ArgsList, BufferedResult) {}

TSQLiteTable::TSQLiteTable(TSQLiteDatabase& DB, const TSQLDatabaseStatement& PreparedStatement,
                           const TSQLBindValues& ArgsList, bool BufferedResult)
    : TEngineTable(BufferedResult, PreparedStatement, PreparedStatement.SQL), FOwnerDB(&DB) {
    try {
        // Inside the try block, unlike in the first constructor: the statement exists already and
        // must be released if the handler throws.
        if (DB.OnSQLQuery) DB.OnSQLQuery(&DB, TSQLiteDatabase::GetSQLWithBindValues(FSQL, ArgsList));
        Execute(ArgsList);
    } catch (...) {
        ReleaseStatement();
        throw;
    }
}

TSQLiteTable::~TSQLiteTable() { ReleaseStatement(); }

// Clears the pointer at the end, so a second call does nothing. That matters for a buffered table,
// which releases after reading and again in its destructor.
void TSQLiteTable::ReleaseStatement() {
    if (FPreparedStatement.SQLiteDBStmt == nullptr) return;
    if (FPreparedStatement.AutoFreeStatement) {
        sqlite3_finalize(FPreparedStatement.SQLiteDBStmt);
    } else {
        // The caller's statement stays prepared, ready to run again.
        sqlite3_reset(FPreparedStatement.SQLiteDBStmt);
    }
    FPreparedStatement.SQLiteDBStmt = nullptr;
}

std::exception_ptr TSQLiteTable::EngineError(int Code, const std::string& Message) const {
    return std::make_exception_ptr(ESQLiteException(Code, Message));
}

int TSQLiteTable::LastEngineErrorCode() const { return FOwnerDB->DB() ? sqlite3_errcode(FOwnerDB->DB()) : 0; }

// Prepares the statement unless a constructor brought one, binds the values and makes the first
// step; Fetch handles what that step returned. An exception leaves the statement to the
// constructor's catch block.
void TSQLiteTable::Execute(const TSQLBindValues& ArgsList) {
    fRowCount = 0;
    fColCount = 0;
    sqlite3* db = FOwnerDB->DB();
    if (FPreparedStatement.SQLiteDBStmt == nullptr) {
        int counter = 0;
        int result;
        // Only busy and locked are tried again. With MaxBusyRetries at 3, the first three failures
        // pause and repeat, and the fourth pauses and raises.
        while ((result = sqlite3_prepare_v2(db, FSQL.c_str(), -1, &FPreparedStatement.SQLiteDBStmt, nullptr)) !=
               SQLITE_OK) {
            if (result == SQLITE_BUSY || result == SQLITE_LOCKED) {
                FOwnerDB->PauseBeforeRetry(false);
                if (++counter > FOwnerDB->RetryRules.MaxBusyRetries)
                    RaiseWithEngineCode("Error " + std::to_string(result) + " preparing SQL statement, database " +
                                        (result == SQLITE_BUSY ? "busy " : "locked "));
            } else {
                FOwnerDB->RaiseSQLiteError("Error executing SQL res=" + std::to_string(result), FSQL);
            }
        }
        // SQLite reports success but gives no statement when the SQL is empty or holds only a
        // comment.
        if (FPreparedStatement.SQLiteDBStmt == nullptr)
            FOwnerDB->RaiseSQLiteError("Could not prepare SQL statement Statement=NIL", FSQL);
        FPreparedStatement.SQL = FSQL;
        // The table prepared this statement itself, so it must finalize it too.
        FPreparedStatement.AutoFreeStatement = true;
    }
    if (FPreparedStatement.SQLiteDBStmt == nullptr) return;
    FOwnerDB->BindSQLValues(FPreparedStatement, ArgsList);
    FOwnerDB->SetStepBusyTimeout();
    int result = sqlite3_step(FPreparedStatement.SQLiteDBStmt);
    fCurrentRow = 0;
    // Without a row, Fetch and ReadColumns are not run: the column count stays 0 and no column
    // name is known.
    if (result == SQLITE_DONE) {
        LastStepResult = SQLITE_DONE;
    } else {
        Fetch(result);
    }
    // By now the rows are copied into fResults, so the statement is no longer needed.
    if (BufferedResult) ReleaseStatement();
}

// Needs the statement to stand on a row, because a column without a declared type is judged by its
// value. It must also run before ReadRow, which picks its reader by these codes.
void TSQLiteTable::ReadColumns() {
    sqlite3_stmt* stmt = FPreparedStatement.SQLiteDBStmt;
    fColCount = static_cast<std::uint32_t>(sqlite3_column_count(stmt));
    fColsUnsorted.clear();
    fColTypes.clear();
    fCols.clear();
    for (std::uint32_t c = 0; c < fColCount; ++c) {
        const char* name = sqlite3_column_name(stmt, static_cast<int>(c));
        std::string decoded = base::AutoDecodeUTF8(name ? name : "");
        fColsUnsorted.push_back(decoded);
        // The key is in lower case for lookups without regard to case, while fColsUnsorted keeps
        // the spelling and the column order.
        fCols.emplace(base::LowerCaseText(decoded), static_cast<int>(c));
        const char* declared = sqlite3_column_decltype(stmt, static_cast<int>(c));
        fColTypes.push_back(declared ? CodeFromDeclaredType(declared)
                                     : CodeFromStorageClass(sqlite3_column_type(stmt, static_cast<int>(c))));
    }
}

void TSQLiteTable::ReadRow() {
    sqlite3_stmt* stmt = FPreparedStatement.SQLiteDBStmt;
    TRowLock lock(stmt);
    // An unbuffered table keeps one row: its cells are overwritten in place, row after row.
    const std::size_t first = BufferedResult ? fResults.size() : 0;
    // With three columns, the third row of a buffered table starts at cell 6 and grows the list to
    // 9; an unbuffered table starts at 0 and stays at 3. Growing comes before the loop, which
    // holds references into the list.
    if (fResults.size() < first + fColCount) fResults.resize(first + fColCount);
    for (std::uint32_t c = 0; c < fColCount; ++c) {
        int column = static_cast<int>(c);
        TCell& cell = fResults[first + c];
        // A reference, so a code changed below holds for the column in later rows as well.
        int& code = fColTypes[c];
        // A text column tells NULL by its missing text, a number by reading as 0 (only then is its
        // type asked for); the others ask for the value's type.
        auto isNull = [&] { return sqlite3_column_type(stmt, column) == SQLITE_NULL; };
        switch (code) {
            case ftInteger:
            case ftInt64: {
                const std::int64_t value = sqlite3_column_int64(stmt, column);
                // A stored 7 is taken without asking for the type. A text such as 'x' also reads
                // as 0, but its type is not NULL, so the cell gets 0.
                if (value == 0 && isNull())
                    cell = std::monostate{};
                else
                    cell = value;
                continue;
            }
            case ftDouble:
            case ftNumeric: {
                const double value = sqlite3_column_double(stmt, column);
                if (value == 0 && isNull())
                    cell = std::monostate{};
                else
                    cell = value;
                continue;
            }
            default: break;
        }
        // ftText is left to ReadColumnText, which finds NULL by itself. A column coded ftNull
        // keeps that code as long as its values are NULL.
        if (code != ftText && isNull()) {
            cell = std::monostate{};
            continue;
        }
        switch (code) {
            case ftBoolean: cell = sqlite3_column_int(stmt, column) != 0; break;
            case ftBlob:
            case ftBlobSmall:
            case ftBlobMedium:
            case ftBlobLarge: {
                int size = sqlite3_column_bytes(stmt, column);
                const void* bytes = sqlite3_column_blob(stmt, column);
                // An empty BLOB is stored like NULL, so readers cannot tell the two apart.
                if (size <= 0 || bytes == nullptr) {
                    cell = std::monostate{};
                } else {
                    // The bytes are copied because SQLite's pointer does not outlive the next
                    // step.
                    cell = std::make_shared<base::TMemoryStream>(
                        std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size)));
                }
                break;
            }
            default:  // text, and columns whose kind the first row did not tell
                // If the first row held NULL and the second holds 5, the column becomes text here
                // and the 5 reads as "5".
                code = ftText;
                ReadColumnText(stmt, column, cell);
        }
    }
}

// Takes the result of a step already made. A buffered table loops until the rows are done; an
// unbuffered one reads one row and steps once ahead, so LastStepResult tells whether another row
// waits.
void TSQLiteTable::Fetch(int stepResult) {
    sqlite3_stmt* stmt = FPreparedStatement.SQLiteDBStmt;
    int retries = 0;
    try {
        while (stepResult != SQLITE_DONE) {
            if (stepResult == SQLITE_BUSY || stepResult == SQLITE_LOCKED) {
                FOwnerDB->PauseBeforeRetry(false);
                // The count runs over the whole call, not per row, so all rows of a buffered table
                // share one allowance.
                if (++retries > FOwnerDB->RetryRules.MaxFetchRetries)
                    FOwnerDB->RaiseSQLiteError("Error " + std::to_string(stepResult) +
                                                   " executing SQL statement, SQLite is busy or locked ",
                                               FSQL);
            } else if (stepResult == SQLITE_ROW) {
                ++fRowCount;
                // RunAgain sets the row count back but keeps the column codes, so the columns are
                // not read again in a second run.
                if (fRowCount == 1 && fColTypes.empty()) ReadColumns();
                ReadRow();
            } else {
                FOwnerDB->RaiseSQLiteError(
                    "Could not retrieve data, Error code from database: " + std::to_string(stepResult), FSQL);
            }
            stepResult = sqlite3_step(stmt);
            // Busy or locked stays in the loop so that the step ahead is repeated; the row just
            // read is already copied and is not read twice.
            if (!BufferedResult && fRowCount > 0 && stepResult != SQLITE_BUSY && stepResult != SQLITE_LOCKED) break;
        }
    } catch (const std::exception& error) {
        RaiseWithEngineCode(error.what());
    }
    LastStepResult = stepResult;
}

bool TSQLiteTable::StepFinished() const {
    return LastStepResult == SQLITE_BUSY || LastStepResult == SQLITE_LOCKED || LastStepResult == SQLITE_DONE;
}

// The statement already stands on the row to read. With rows 1, 2 and 3, the first call reads 2
// and returns true because 3 waits; the second reads 3 and returns false, with 3 in the cells.
bool TSQLiteTable::FetchNextRow() {
    if (LastStepResult != SQLITE_ROW) return false;
    Fetch(SQLITE_ROW);
    return LastStepResult == SQLITE_ROW;
}

bool TSQLiteTable::RunAgain() {
    // A reset keeps the bound values, so the query runs again with the same arguments.
    sqlite3_reset(FPreparedStatement.SQLiteDBStmt);
    int result = sqlite3_step(FPreparedStatement.SQLiteDBStmt);
    fRowCount = 0;
    fCurrentRow = 0;
    fResults.clear();
    if (result == SQLITE_DONE) {
        LastStepResult = result;
        return false;
    }
    Fetch(result);
    return fRowCount > 0;
}

// The numbers only group codes for the comparison: ftInteger and ftInt64 share a kind and may
// replace each other, while ftInteger and ftBoolean may not. Whatever matches no test, ftText
// included, is kind 5.
bool TSQLiteTable::AcceptsFieldType(int Current, int Value) const {
    auto kind = [](int code) {
        if (code == ftInteger || code == ftInt64) return 1;
        if (code == ftDouble || code == ftNumeric) return 2;
        if (IsBlobFieldType(code)) return 3;
        if (code == ftBoolean) return 4;
        return 5;
    };
    return kind(Current) == kind(Value);
}

std::int64_t TSQLiteTable::TextAsInt64(int Code, const std::string& Text) const {
    if (Code != ftText) RaisePlain("Not an integer or numeric field");
    return VariantToInt64(TVariant(Text));
}

double TSQLiteTable::TextAsDouble(int, const std::string& Text) const { return VariantToDouble(TVariant(Text)); }

// A text that cannot be read as a date gives the current time, not an error.
double TSQLiteTable::TextAsDateTime(const std::string& Text) const { return TextToDateTime(Text); }

std::string TSQLiteTable::DecodedBlobText(std::string_view Bytes) const { return base::AutoDecodeUTF8(Bytes); }

std::string TSQLiteTable::FieldAsBlobText(std::uint32_t I) const {
    base::TMemoryStream* blob = FieldAsBlob(I);
    // FieldAsBlob gives null for a NULL, and so for an empty BLOB, which is stored as one; both
    // read as empty text.
    if (blob == nullptr) return {};
    blob->SetPosition(0);
    return blob->Bytes();
}

}  // namespace kv::db
