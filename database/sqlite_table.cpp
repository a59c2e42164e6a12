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

bool IsBlobCode(int code) { return IsBlobFieldType(code); }

// The column code from the declared SQL type; the first matching rule decides.
int CodeFromDeclaredType(const std::string& declared) {
    std::string upper = base::UpperCaseText(declared);
    auto contains = [&](const char* part) { return upper.find(part) != std::string::npos; };
    if (upper == "INT64" || upper == "BIGINT" || upper == "UNSIGNED BIG INT") return ftInt64;
    if (contains("INT")) return ftInteger;
    if (contains("BOOL")) return ftBoolean;
    if (upper == "NUMERIC") return ftNumeric;
    if (upper == "REAL" || upper == "FLOAT" || contains("DOUBLE")) return ftDouble;
    if (upper == "BLOB" || upper == "TINYBLOB" || upper == "MEDIUMBLOB" || upper == "LONGBLOB") return ftBlob;
    return ftText;
}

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
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = p + bytes.size();
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    while (p < end) {
        if (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            word = le64toh(word);
            if ((word & kHighBits) == 0) {
                p += 8;
                continue;
            }
            p += __builtin_ctzll(word & kHighBits) / 8;  // to the first byte above ASCII
        }
        const unsigned char lead = *p;
        if (lead < 0x80) {
            ++p;
            continue;
        }
        const std::ptrdiff_t length = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                                   : 0;
        if (length == 0 || end - p < length) return false;
        // The second byte's range rules out the overlong forms, the surrogates and what lies above U+10FFFF.
        const unsigned char low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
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
    const unsigned char* text = sqlite3_column_text(stmt, column);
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
    TRowLock(const TRowLock&) = delete;
    TRowLock& operator=(const TRowLock&) = delete;

private:
    sqlite3_mutex* FMutex;
};

std::int64_t ParseInt64(const std::string& text) { return VariantToInt64(TVariant(text)); }
double ParseDouble(const std::string& text) { return VariantToDouble(TVariant(text)); }

}  // namespace

TSQLiteTable::TSQLiteTable(TSQLiteDatabase& DB, const std::string& SQL, bool BufferedResult)
    : FOwnerDB(&DB), FSQL(SQL), BufferedResult(BufferedResult) {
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
          TSQLDatabaseStatement stmt = DB.PrepareStatement(SQL);
          stmt.AutoFreeStatement = true;
          return stmt;
      }(), ArgsList, BufferedResult) {}

TSQLiteTable::TSQLiteTable(TSQLiteDatabase& DB, const TSQLDatabaseStatement& PreparedStatement,
                           const TSQLBindValues& ArgsList, bool BufferedResult)
    : FOwnerDB(&DB), FPreparedStatement(PreparedStatement), FSQL(PreparedStatement.SQL), BufferedResult(BufferedResult) {
    try {
        if (DB.OnSQLQuery) DB.OnSQLQuery(&DB, TSQLiteDatabase::GetSQLWithBindValues(FSQL, ArgsList));
        Execute(ArgsList);
    } catch (...) {
        ReleaseStatement();
        throw;
    }
}

TSQLiteTable::~TSQLiteTable() { ReleaseStatement(); }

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

void TSQLiteTable::RaisePlain(const std::string& message) const { throw ESQLiteException(0, message); }

void TSQLiteTable::RaiseWithEngineCode(const std::string& message) const {
    throw ESQLiteException(FOwnerDB->DB() ? sqlite3_errcode(FOwnerDB->DB()) : 0, message);
}

void TSQLiteTable::Execute(const TSQLBindValues& ArgsList) {
    fRowCount = 0;
    fColCount = 0;
    sqlite3* db = FOwnerDB->DB();
    if (FPreparedStatement.SQLiteDBStmt == nullptr) {
        int counter = 0;
        int result;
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
        if (FPreparedStatement.SQLiteDBStmt == nullptr)
            FOwnerDB->RaiseSQLiteError("Could not prepare SQL statement Statement=NIL", FSQL);
        FPreparedStatement.SQL = FSQL;
        FPreparedStatement.AutoFreeStatement = true;
    }
    if (FPreparedStatement.SQLiteDBStmt == nullptr) return;
    FOwnerDB->BindSQLValues(FPreparedStatement, ArgsList);
    FOwnerDB->SetStepBusyTimeout();
    int result = sqlite3_step(FPreparedStatement.SQLiteDBStmt);
    fCurrentRow = 0;
    if (result == SQLITE_DONE) {
        LastStepResult = SQLITE_DONE;
    } else {
        Fetch(result);
    }
    if (BufferedResult) ReleaseStatement();
}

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
    if (fResults.size() < first + fColCount) fResults.resize(first + fColCount);
    for (std::uint32_t c = 0; c < fColCount; ++c) {
        int column = static_cast<int>(c);
        TCell& cell = fResults[first + c];
        int& code = fColTypes[c];
        // A text column tells NULL by its missing text, a number by reading as 0 (only then is its
        // type asked for); the others ask for the value's type.
        auto isNull = [&] { return sqlite3_column_type(stmt, column) == SQLITE_NULL; };
        switch (code) {
            case ftInteger:
            case ftInt64: {
                const std::int64_t value = sqlite3_column_int64(stmt, column);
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
                if (size <= 0 || bytes == nullptr) {
                    cell = std::monostate{};
                } else {
                    cell = std::make_shared<base::TMemoryStream>(
                        std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size)));
                }
                break;
            }
            default:  // text, and columns whose kind the first row did not tell
                code = ftText;
                ReadColumnText(stmt, column, cell);
        }
    }
}

void TSQLiteTable::Fetch(int stepResult) {
    sqlite3_stmt* stmt = FPreparedStatement.SQLiteDBStmt;
    int retries = 0;
    try {
        while (stepResult != SQLITE_DONE) {
            if (stepResult == SQLITE_BUSY || stepResult == SQLITE_LOCKED) {
                FOwnerDB->PauseBeforeRetry(false);
                if (++retries > FOwnerDB->RetryRules.MaxFetchRetries)
                    FOwnerDB->RaiseSQLiteError("Error " + std::to_string(stepResult) +
                                                   " executing SQL statement, SQLite is busy or locked ",
                                               FSQL);
            } else if (stepResult == SQLITE_ROW) {
                ++fRowCount;
                if (fRowCount == 1 && fColTypes.empty()) ReadColumns();
                ReadRow();
            } else {
                FOwnerDB->RaiseSQLiteError(
                    "Could not retrieve data, Error code from database: " + std::to_string(stepResult), FSQL);
            }
            stepResult = sqlite3_step(stmt);
            if (!BufferedResult && fRowCount > 0 && stepResult != SQLITE_BUSY && stepResult != SQLITE_LOCKED) break;
        }
    } catch (const std::exception& error) {
        RaiseWithEngineCode(error.what());
    }
    LastStepResult = stepResult;
}

bool TSQLiteTable::Eof() const {
    if (BufferedResult) return fCurrentRow >= fRowCount;
    bool finished = LastStepResult == SQLITE_BUSY || LastStepResult == SQLITE_LOCKED || LastStepResult == SQLITE_DONE;
    return finished && fCurrentRow >= fRowCount;
}

std::int64_t TSQLiteTable::CountResult() const { return Eof() ? 0 : FieldAsInt64(0); }

bool TSQLiteTable::Next() {
    if (Eof()) return false;
    ++fCurrentRow;
    if (BufferedResult) return true;
    if (LastStepResult != SQLITE_ROW) return false;
    Fetch(SQLITE_ROW);
    return LastStepResult == SQLITE_ROW;
}

bool TSQLiteTable::Previous() {
    if (fCurrentRow == 0) return false;
    if (!BufferedResult) RaiseWithEngineCode("Previous for unbuffered resultsets not possible.");
    --fCurrentRow;
    return true;
}

bool TSQLiteTable::MoveFirst() {
    if (fRowCount == 0) return false;
    if (BufferedResult || fCurrentRow == 0) {
        fCurrentRow = 0;
        return true;
    }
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

bool TSQLiteTable::MoveLast() {
    if (fRowCount == 0) return false;
    if (BufferedResult) {
        fCurrentRow = fRowCount - 1;
        return true;
    }
    if (!Eof()) RaiseWithEngineCode("MoveLast for unbuffered resultsets not possible.");
    return true;
}

int TSQLiteTable::Seek(std::int64_t Offset, base::TSeekOrigin Origin) {
    if (fRowCount == 0) return -1;
    if (!BufferedResult) {
        if (Origin == base::TSeekOrigin::soBeginning && Offset == 0)
            return MoveFirst() ? static_cast<int>(fCurrentRow) : -1;
        if (Origin == base::TSeekOrigin::soEnd) {
            MoveLast();
            return static_cast<int>(fCurrentRow);
        }
        RaiseWithEngineCode("Seek for unbuffered resultsets not possible.");
    }
    const std::int64_t target = BufferedSeekTarget(Offset, Origin, fCurrentRow, fRowCount);
    if (target < 0) return -1;
    fCurrentRow = static_cast<std::uint32_t>(target);
    return static_cast<int>(target);
}

bool TSQLiteTable::GotoRecord(std::uint32_t ARecord) {
    return Seek(static_cast<std::int64_t>(ARecord), base::TSeekOrigin::soBeginning) >= 0;
}

const TSQLiteTable::TCell& TSQLiteTable::CheckedCell(std::uint32_t I) const {
    if (Eof()) RaisePlain("Table is at End of File");
    if (I >= fColCount) RaisePlain("Column index out of range: " + std::to_string(I));
    std::size_t row = BufferedResult ? fCurrentRow : 0;
    return fResults[row * fColCount + I];
}

int TSQLiteTable::FieldType(std::uint32_t I) const {
    return I < fColTypes.size() ? fColTypes[I] : ftNull;
}

void TSQLiteTable::SetFieldType(std::uint32_t I, int Value) {
    if (I >= fColTypes.size()) return;
    int current = fColTypes[I];
    auto kind = [](int code) {
        if (code == ftInteger || code == ftInt64) return 1;
        if (code == ftDouble || code == ftNumeric) return 2;
        if (IsBlobFieldType(code)) return 3;
        if (code == ftBoolean) return 4;
        return 5;
    };
    if (kind(current) == kind(Value)) fColTypes[I] = Value;
}

int TSQLiteTable::GetFieldIndex(const std::string& FieldName) const {
    if (fCols.empty()) RaisePlain("Field " + FieldName + " Not found. Empty dataset");
    auto found = fCols.find(base::LowerCaseText(FieldName));
    if (found == fCols.end()) RaisePlain("Field not found in dataset: " + FieldName);
    return found->second;
}

std::string TSQLiteTable::FieldNameFromIndex(std::uint32_t Index) const {
    return Index < fColsUnsorted.size() ? fColsUnsorted[Index] : std::string();
}

std::string TSQLiteTable::ColumnsA(std::uint32_t I) const { return base::UTF8ToAnsi(FieldNameFromIndex(I)); }

std::string TSQLiteTable::FieldsW(std::uint32_t I) const {
    const TCell& cell = Cell(I);
    int code = fColTypes[I];
    if (std::holds_alternative<std::monostate>(cell)) return IsNumericFieldType(code) ? "0" : "";
    return FieldAsWideString(I);
}

std::string TSQLiteTable::Fields(std::uint32_t I) const {
    const TCell& cell = Cell(I);
    int code = fColTypes[I];
    if (std::holds_alternative<std::monostate>(cell)) return IsNumericFieldType(code) ? "0" : "";
    return FieldAsAnsiString(I);
}

std::int64_t TSQLiteTable::FieldAsInt64(std::uint32_t I) const {
    const TCell& cell = Cell(I);
    if (std::holds_alternative<std::monostate>(cell)) return 0;
    int code = fColTypes[I];
    if (const auto* i = std::get_if<std::int64_t>(&cell)) return *i;
    if (const auto* d = std::get_if<double>(&cell)) return static_cast<std::int64_t>(*d);
    if (const auto* b = std::get_if<bool>(&cell)) return *b ? 1 : 0;
    if (code == ftText) return ParseInt64(std::get<std::string>(cell));
    RaisePlain("Not an integer or numeric field");
}

std::int32_t TSQLiteTable::FieldAsInteger(std::uint32_t I) const {
    return static_cast<std::int32_t>(FieldAsInt64(I));
}

std::uint32_t TSQLiteTable::FieldAsDWORD(std::uint32_t I) const {
    return static_cast<std::uint32_t>(FieldAsInt64(I));
}

double TSQLiteTable::FieldAsDouble(std::uint32_t I) const {
    const TCell& cell = Cell(I);
    if (std::holds_alternative<std::monostate>(cell)) return 0;
    if (const auto* i = std::get_if<std::int64_t>(&cell)) return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&cell)) return *d;
    if (const auto* b = std::get_if<bool>(&cell)) return *b ? 1 : 0;
    if (const auto* s = std::get_if<std::string>(&cell)) return ParseDouble(*s);
    RaisePlain("Not an integer or numeric field");
}

bool TSQLiteTable::FieldAsBool(std::uint32_t I) const {
    const TCell& cell = Cell(I);
    if (std::holds_alternative<std::monostate>(cell)) return false;
    if (const auto* i = std::get_if<std::int64_t>(&cell)) return *i > 0;
    if (const auto* d = std::get_if<double>(&cell)) return static_cast<std::int64_t>(*d) > 0;
    if (const auto* b = std::get_if<bool>(&cell)) return *b;
    if (const auto* s = std::get_if<std::string>(&cell)) return *s == "1";
    RaisePlain("Not a boolean field");
}

double TSQLiteTable::FieldAsDateTime(std::uint32_t I) const {
    const TCell& cell = Cell(I);
    if (std::holds_alternative<std::monostate>(cell)) return 0;
    if (fColTypes[I] == ftText) return TextToDateTime(std::get<std::string>(cell));
    return FieldAsDouble(I);
}

std::string TSQLiteTable::FieldAsWideString(std::uint32_t I) const {
    const TCell& cell = Cell(I);
    if (std::holds_alternative<std::monostate>(cell)) return {};
    if (const auto* i = std::get_if<std::int64_t>(&cell)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&cell)) return DbFloatToStr(*d);
    if (const auto* b = std::get_if<bool>(&cell)) return *b ? "1" : "0";
    if (const auto* s = std::get_if<std::string>(&cell)) return *s;
    return base::AutoDecodeUTF8(std::get<std::shared_ptr<base::TMemoryStream>>(cell)->Bytes());
}

std::string TSQLiteTable::FieldAsAnsiString(std::uint32_t I) const {
    const TCell& cell = Cell(I);
    if (const auto* blob = std::get_if<std::shared_ptr<base::TMemoryStream>>(&cell)) return (*blob)->Bytes();
    return base::UTF8ToAnsi(FieldAsWideString(I));
}

bool TSQLiteTable::FieldIsNull(std::uint32_t I) const { return std::holds_alternative<std::monostate>(Cell(I)); }

base::TMemoryStream* TSQLiteTable::FieldAsBlob(std::uint32_t I) const {
    const TCell& cell = Cell(I);
    if (!IsBlobCode(fColTypes[I])) RaisePlain("Not a Blob field");
    if (const auto* blob = std::get_if<std::shared_ptr<base::TMemoryStream>>(&cell)) return blob->get();
    return nullptr;
}

base::TMemoryStream* TSQLiteTable::FieldAsMemStream(std::uint32_t I, int FieldType) const {
    if (!IsBlobCode(FieldType)) RaisePlain("Not a Blob field (FieldAs)");
    return FieldAsBlob(I);
}

std::string TSQLiteTable::FieldAsBlobText(std::uint32_t I) const {
    base::TMemoryStream* blob = FieldAsBlob(I);
    if (blob == nullptr) return {};
    blob->SetPosition(0);
    return blob->Bytes();
}

std::string TSQLiteTable::FieldAsBlobTextW(std::uint32_t I) const {
    std::string bytes = FieldAsBlobText(I);
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t k = 0; k < units.size(); ++k)
        units[k] = static_cast<char16_t>(std::uint8_t(bytes[2 * k]) | (std::uint8_t(bytes[2 * k + 1]) << 8));
    return base::UTF16ToUTF8(units);
}

std::string TSQLiteTable::FieldAsBlobTextUTF8Decoded(std::uint32_t I) const {
    return base::AutoDecodeUTF8(FieldAsBlobText(I));
}

TVariant TSQLiteTable::FieldAs(std::uint32_t I, int FieldType) const {
    switch (FieldType) {
        case ftInteger: return std::int64_t{FieldAsInteger(I)};
        case ftDouble:
        case ftNumeric: return FieldAsDouble(I);
        case ftAnsiText:
        case ftText: return FieldAsWideString(I);
        case ftInt64: return FieldAsInt64(I);
        case ftBoolean: return FieldAsBool(I);
        default:
            if (IsBlobFieldType(FieldType)) RaisePlain("Not supported Blob field");
            return {};
    }
}

TSQLBindValue TSQLiteTable::FieldAsSQLBindValue(std::uint32_t I) const {
    TSQLBindValue value;
    value.FieldType = FieldType(I);
    if (IsBlobFieldType(value.FieldType)) {
        value.BlobValue = FieldAsBlob(I);
    } else {
        value.Value = FieldAs(I, value.FieldType);
    }
    return value;
}

bool TSQLiteTable::SetFieldAsInteger(std::uint32_t I, std::int32_t value) {
    Cell(I);  // end-of-file check
    std::size_t row = BufferedResult ? fCurrentRow : 0;
    TCell& cell = fResults[row * fColCount + I];
    int code = fColTypes[I];
    if (code != ftInteger && code != ftBoolean && code != ftInt64) RaisePlain("Not an integer field");
    if (std::holds_alternative<std::monostate>(cell)) return false;
    if (code == ftBoolean) {
        cell = value > 0;
    } else {
        cell = std::int64_t{value};
    }
    return true;
}

}  // namespace kv::db
