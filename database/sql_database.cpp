// The engine-neutral connection that forwards to its SQLite or MySQL connection.
#include "database/sql_database.h"

#include <cstdio>
#include <filesystem>

#include "base/ansi_code_page.h"
#include "base/case_mapping.h"
#include "base/exceptions.h"
#include "base/folders.h"
#include "base/utf8.h"
#include "database/mysql_table.h"
#include "database/sql_table.h"
#include "database/sql_text.h"

namespace kv::db {

namespace {

// A project file marked read-only is made writable again: the program must be able to save.
void ClearReadOnlyAttribute(const std::string& fileName) {
    namespace fs = std::filesystem;
    // The error_code overloads keep a missing file from raising. A project that is about to be
    // created has no file yet, so the function returns here and leaves the creation to the engine.
    // Folders and devices are passed over as well.
    std::error_code error;
    fs::file_status status = fs::status(fileName, error);
    if (error || !fs::is_regular_file(status)) return;
    // The owner's write bit is added to the bits already set, so the rights of group and others
    // stay as they were. A refusal lands in error and raises nothing; the open that follows then
    // meets the file as it is.
    if ((status.permissions() & fs::perms::owner_write) == fs::perms::none)
        fs::permissions(fileName, fs::perms::owner_write, fs::perm_options::add, error);
}

// Puts the low byte of each UTF-16 unit first by shifting, so the stored bytes do not depend on
// the machine's byte order: "€" is the unit 20AC and becomes AC 20. A character beyond the 16-bit
// range takes two units and so four bytes.
std::string Utf16LEBytes(const std::string& text) {
    std::u16string units = base::UTF8ToUTF16(text);
    std::string bytes;
    bytes.reserve(units.size() * 2);
    for (char16_t unit : units) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

// The separator goes between items, none before the first or after the last: "x", "" and "y" give
// x\n/\n/y, where the two adjoining separators keep the empty item. An empty list and a list of
// one empty item both give the empty text, so the stored form cannot tell them apart.
std::string JoinItems(const std::vector<std::string>& items) {
    std::string joined;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) joined += kStringArrayBlobSeparator;
        joined += items[i];
    }
    return joined;
}

}  // namespace

// The settings are copied first because the steps below read the copy. With a type other than
// SQLite or MySQL both engine pointers stay null, which makes IsSQLite and IsMySQL false and gives
// every later operation its neutral answer. A failure in ConfigureSQLite leaves the constructor as
// an exception, unlike in OpenDatabase, which swallows it.
TSQLDatabase::TSQLDatabase(const TDatabaseSettings& DatabaseSettings, bool ReadOnly) {
    FDatabaseSettings.AssignFrom(DatabaseSettings);
    if (FDatabaseSettings.DatabaseType == sqlDBSQLite) {
        // Must come before the engine connection is made, which gets the file by name on the next
        // line. It is done for a ReadOnly connection too.
        ClearReadOnlyAttribute(FDatabaseSettings.SQliteRecipientsDatabaseName);
        FSQLiteDatabase = std::make_unique<TSQLiteDatabase>(FDatabaseSettings.SQliteRecipientsDatabaseName, ReadOnly);
        ConfigureSQLite();
    } else if (FDatabaseSettings.DatabaseType == sqlDBMySQL) {
        // The client library is looked for beside the program first, then where the system keeps it.
        FMySQLDatabase = std::make_unique<TMySQLDatabase>(base::ProgramFolder(), FDatabaseSettings, ReadOnly);
    }
}

// The handle is taken over for SQLite alone; with another type no engine object is made.
// ConfigureSQLite is not called here, so this constructor asks for no change to the LIKE mode,
// busy timeout or journal mode that the handle's owner chose.
TSQLDatabase::TSQLDatabase(sqlite3* CurrentOpenDB, TSQLDatabaseType SQLDatabaseType) {
    FDatabaseSettings.DatabaseType = SQLDatabaseType;
    if (SQLDatabaseType == sqlDBSQLite) FSQLiteDatabase = std::make_unique<TSQLiteDatabase>(CurrentOpenDB);
}

// Apart from the type, the settings keep their defaults: the timeouts and encoding that
// DatabaseSettings reports do not describe the wrapped handle.
TSQLDatabase::TSQLDatabase(st_mysql* CurrentOpenMySQLDB) {
    FDatabaseSettings.DatabaseType = sqlDBMySQL;
    FMySQLDatabase = std::make_unique<TMySQLDatabase>(CurrentOpenMySQLDB);
}

// The rollback has to happen in the body, while the settings and the engine object still exist:
// IsTransactionOpen and Rollback read both. An exception that left a destructor would end the
// program, so a failing rollback is swallowed.
TSQLDatabase::~TSQLDatabase() {
    try {
        if (IsTransactionOpen()) Rollback();
    } catch (...) {
    }
}

// These settings belong to the open connection and not to the file, so they are made again after
// each open: the constructor and OpenDatabase both call this. A LIKE mode chosen through
// SetCaseSensitiveLike is therefore back to false after OpenDatabase. FSQLiteDatabase must not be
// null.
void TSQLDatabase::ConfigureSQLite() {
    FSQLiteDatabase->SetCaseSensitiveLike(false);
    FSQLiteDatabase->SetBusyTimeout(50000);
    // Comes after the busy timeout because changing the journal mode can need a lock on the file,
    // and with the timeout in force SQLite waits for another process instead of giving up at once.
    // In this mode the journal file is cut to zero length at commit and not deleted.
    FSQLiteDatabase->SetJournalMode(jmTRUNCATE);
}

// Unlike the forwarding methods, this one raises when the engine object for the current type is
// missing. That happens when a connection built for SQLite is given MySQL settings by
// SetDatabaseSettings, which creates no engine object. A type that is neither of the two returns
// quietly.
void TSQLDatabase::OpenDatabase() {
    if (FDatabaseSettings.DatabaseType == sqlDBMySQL) {
        if (!FMySQLDatabase) throw base::Exception("MySQLDatabase is null");
        // The timeouts are handed over before the open so that they are in place when the
        // connection is made.
        FMySQLDatabase->ConnectTimeout = FDatabaseSettings.MySQLConnectTimeout;
        FMySQLDatabase->ReadTimeout = FDatabaseSettings.MySQLReadTimeout;
        FMySQLDatabase->WriteTimeout = FDatabaseSettings.MySQLWriteTimeout;
        FMySQLDatabase->OpenDatabase();
        return;
    }
    if (FDatabaseSettings.DatabaseType != sqlDBSQLite) return;
    if (!FSQLiteDatabase) throw base::Exception("SQLiteDatabase is null");
    FSQLiteDatabase->OpenDatabase();
    // The file has been opened by now, so a refused setting does not turn the open into a failure.
    // ConfigureSQLite stops at the step that raised: if the busy timeout fails, the journal mode
    // is not touched.
    try {
        ConfigureSQLite();
    } catch (...) {
    }
}

// Goes by the pointers and not by the type in the settings, so an engine connection is closed even
// after SetDatabaseSettings has changed the type.
void TSQLDatabase::CloseDatabase() {
    if (FSQLiteDatabase) FSQLiteDatabase->CloseDatabase();
    if (FMySQLDatabase) FMySQLDatabase->CloseDatabase();
}

// IsSQLite and IsMySQL check the type and the pointer together, so whatever follows them may use
// the pointer. The type holds one value, so at most one of the two is true; that is why methods
// without a result can test both in turn with no else.
bool TSQLDatabase::IsTransactionOpen() const {
    if (IsSQLite()) return FSQLiteDatabase->isTransactionOpen();
    return IsMySQL() && FMySQLDatabase->isTransactionOpen();
}

void TSQLDatabase::SetDatabaseSettings(const TDatabaseSettings& value) {
    // Settings that compare equal end the call here, so the character set is not sent again for
    // nothing.
    if (value.CompareWith(FDatabaseSettings)) return;
    // Assigned before the engine is asked for, because IsMySQL reads the type from the new
    // settings. If the type no longer fits the engine object, the connection turns neutral. For
    // SQLite nothing but this stored copy changes.
    FDatabaseSettings.AssignFrom(value);
    if (IsMySQL()) {
        FMySQLDatabase->ConnectTimeout = FDatabaseSettings.MySQLConnectTimeout;
        FMySQLDatabase->ReadTimeout = FDatabaseSettings.MySQLReadTimeout;
        FMySQLDatabase->WriteTimeout = FDatabaseSettings.MySQLWriteTimeout;
        FMySQLDatabase->SetCharset(FDatabaseSettings.MySQLServerConnectionEncoding);
    }
}

bool TSQLDatabase::DatabaseOpen() const {
    if (IsSQLite()) return FSQLiteDatabase->IsDatabaseOpen();
    return IsMySQL() && FMySQLDatabase->IsDatabaseOpen();
}

// False on MySQL says nothing about how the server compares; the mode is known for SQLite alone.
bool TSQLDatabase::CaseSensitiveLike() const { return IsSQLite() && FSQLiteDatabase->CaseSensitiveLike(); }

void TSQLDatabase::SetCaseSensitiveLike(bool value) {
    if (IsSQLite()) FSQLiteDatabase->SetCaseSensitiveLike(value);
}

void TSQLDatabase::SetOnSQLQuery(TSQLQueryEvent handler) {
    FOnSQLQuery = std::move(handler);
    // The engines copy from the member, since handler has been moved from and may be empty by now.
    // Both pointers are served whatever the type, as in CloseDatabase.
    if (FSQLiteDatabase) FSQLiteDatabase->OnSQLQuery = FOnSQLQuery;
    if (FMySQLDatabase) FMySQLDatabase->OnSQLQuery = FOnSQLQuery;
}

TSQLExecResult TSQLDatabase::ExecSQL(const std::string& SQL) {
    if (IsSQLite()) return FSQLiteDatabase->ExecSQL(SQL);
    if (IsMySQL()) return FMySQLDatabase->ExecSQL(SQL);
    return TSQLExecResult{};
}

TSQLExecResult TSQLDatabase::ExecSQL(const std::string& SQL, const TSQLBindValues& ArgsList) {
    if (IsSQLite()) return FSQLiteDatabase->ExecSQL(SQL, ArgsList);
    if (IsMySQL()) return FMySQLDatabase->ExecSQL(SQL, ArgsList);
    return TSQLExecResult{};
}

TSQLExecResult TSQLDatabase::ExecSQL(TSQLDatabaseStatement& Stmt, const TSQLBindValues& ArgsList) {
    if (IsSQLite()) return FSQLiteDatabase->ExecSQL(Stmt, ArgsList);
    if (IsMySQL()) return FMySQLDatabase->ExecSQL(Stmt, ArgsList);
    return TSQLExecResult{};
}

// SQLite has no separate direct path and takes the same call as ExecSQL; the two differ on MySQL.
TSQLExecResult TSQLDatabase::ExecSQLDirect(const std::string& SQL) {
    if (IsSQLite()) return FSQLiteDatabase->ExecSQL(SQL);
    if (IsMySQL()) return FMySQLDatabase->ExecSQLDirect(SQL);
    return TSQLExecResult{};
}

// Null means that there is no engine, not that the result is empty, so a caller that may hold such
// a connection has to test the pointer before using it. The same holds for the two overloads
// below.
std::unique_ptr<TSQLTable> TSQLDatabase::GetTable(const std::string& SQL, bool BufferedResult) {
    if (!IsSQLite() && !IsMySQL()) return nullptr;
    return std::make_unique<TSQLTable>(*this, SQL, BufferedResult);
}

std::unique_ptr<TSQLTable> TSQLDatabase::GetTable(const std::string& SQL, const TSQLBindValues& ArgsList,
                                                  bool BufferedResult) {
    if (!IsSQLite() && !IsMySQL()) return nullptr;
    return std::make_unique<TSQLTable>(*this, SQL, ArgsList, BufferedResult);
}

std::unique_ptr<TSQLTable> TSQLDatabase::GetTable(TSQLDatabaseStatement& Stmt, const TSQLBindValues& ArgsList,
                                                  bool BufferedResult) {
    if (!IsSQLite() && !IsMySQL()) return nullptr;
    return std::make_unique<TSQLTable>(*this, Stmt, ArgsList, BufferedResult);
}

// The statement belongs to this connection and goes back through FreePreparedStatement, which
// picks the engine by the same test. Without an engine an empty statement is returned, and freeing
// it does nothing.
TSQLDatabaseStatement TSQLDatabase::PrepareStatement(const std::string& SQL) {
    if (IsSQLite()) return FSQLiteDatabase->PrepareStatement(SQL);
    if (IsMySQL()) return FMySQLDatabase->PrepareStatement(SQL);
    return TSQLDatabaseStatement{};
}

void TSQLDatabase::FreePreparedStatement(TSQLDatabaseStatement& Stmt) {
    if (IsSQLite()) FSQLiteDatabase->FreePreparedStatement(Stmt);
    if (IsMySQL()) FMySQLDatabase->FreePreparedStatement(Stmt);
}

void TSQLDatabase::PRAGMA(const std::string& value) {
    if (IsSQLite()) FSQLiteDatabase->PRAGMA(value);
}

std::unique_ptr<TSQLiteTable> TSQLDatabase::PRAGMAAsTable(const std::string& value) {
    return IsSQLite() ? FSQLiteDatabase->PRAGMAAsTable(value) : nullptr;
}

// SQLite has no server that could have gone away, so the answer is true as soon as the engine
// object exists, even with the file closed. DatabaseOpen tells whether it is open.
bool TSQLDatabase::Ping() {
    if (IsMySQL()) return FMySQLDatabase->Ping();
    return IsSQLite();
}

std::unique_ptr<TSQLTable> TSQLDatabase::integrityCheck() {
    if (!IsMySQL()) return GetTable("PRAGMA integrity_check;", true);
    // ANALYZE TABLE commits implicitly on MySQL, so an open transaction is ended explicitly first.
    // The caller's pending changes are thereby kept and can no longer be rolled back.
    if (FMySQLDatabase->isTransactionOpen()) FMySQLDatabase->Commit();
    TDatabaseStringArray names;
    // SHOW TABLES gives one row for each table with the name in its first column. The result lives
    // in the loop's own scope and is released before the next statement runs.
    for (auto tables = GetTable("SHOW TABLES", true); !tables->Eof(); tables->Next())
        names.push_back(tables->FieldAsWideString(0));
    return GetTable("ANALYZE TABLE " + JoinStringArray(names, ", ", "", 0), true);
}

bool TSQLDatabase::BeginTransaction() {
    if (IsSQLite()) return FSQLiteDatabase->BeginTransaction();
    if (IsMySQL()) return FMySQLDatabase->BeginTransaction();
    return false;
}

// A plain SQLite transaction takes the write lock at its first write, which can fail if another
// process has written since the first read. Use this one when a value is read in order to be
// changed.
bool TSQLDatabase::BeginWriteTransaction() {
    if (IsSQLite()) return FSQLiteDatabase->BeginWriteTransaction();
    // The server locks the rows a transaction writes; there is no lock to take up front.
    if (IsMySQL()) return FMySQLDatabase->BeginTransaction();
    return false;
}

void TSQLDatabase::Commit() {
    if (IsSQLite()) FSQLiteDatabase->Commit();
    if (IsMySQL()) FMySQLDatabase->Commit();
}

void TSQLDatabase::Rollback() {
    if (IsSQLite()) FSQLiteDatabase->Rollback();
    if (IsMySQL()) FMySQLDatabase->Rollback();
}

bool TSQLDatabase::TableExists(const std::string& TableName) {
    if (IsSQLite()) return FSQLiteDatabase->TableExists(TableName);
    if (IsMySQL()) return FMySQLDatabase->TableExists(TableName);
    return false;
}

// The MySQL call asks for a second list, which stays local and is not passed on to the caller.
TDatabaseStringArray TSQLDatabase::GetDefinedFieldsWithOutType(const std::string& TableName, bool PrefixTableName) {
    if (IsSQLite()) return FSQLiteDatabase->GetDefinedFieldsWithOutType(TableName, PrefixTableName);
    TDatabaseStringArray indexes;
    if (IsMySQL()) return FMySQLDatabase->GetDefinedFieldsWithOutType(TableName, indexes, PrefixTableName);
    return {};
}

TDatabaseStringArray TSQLDatabase::GetTableSQLDefinitionAsArray(const std::string& TableName) {
    if (IsSQLite()) return FSQLiteDatabase->GetDefinedFieldsWithType(TableName);
    TDatabaseStringArray indexes;
    if (IsMySQL()) return FMySQLDatabase->GetTableSQLDefinitionAsArray(TableName, indexes);
    return {};
}

// Both sides are lower-cased, so "NAME" finds "Name". The names are asked for without the table
// prefix, because "Units.Name" would not match "name". The field list is fetched again on each
// call, which counts when many fields are checked in a loop.
bool TSQLDatabase::FieldExists(const std::string& TableName, const std::string& FieldName) {
    std::string wanted = base::LowerCaseText(FieldName);
    for (const std::string& name : GetDefinedFieldsWithOutType(TableName, false))
        if (base::LowerCaseText(name) == wanted) return true;
    return false;
}

std::uint32_t TSQLDatabase::GetTableCount() {
    if (IsSQLite()) return static_cast<std::uint32_t>(FSQLiteDatabase->GetTableCount());
    if (IsMySQL()) return static_cast<std::uint32_t>(FMySQLDatabase->GetTableCount());
    return 0;
}

std::string TSQLDatabase::GetTableSQL(const std::string& tableName) {
    if (IsSQLite()) return FSQLiteDatabase->GetTableSQL(tableName);
    if (IsMySQL()) return FMySQLDatabase->GetTableSQL(tableName);
    return std::string();
}

// Index names are unique within an SQLite database but only within their table on MySQL, so SQLite
// ignores TableName: the answer is true there even if the index belongs to another table. GetIndex
// and DropIndex follow the same rule.
bool TSQLDatabase::IndexExists(const std::string& TableName, const std::string& IndexName) {
    if (IsSQLite()) return FSQLiteDatabase->IndexExists(IndexName);
    if (IsMySQL()) return FMySQLDatabase->IndexExists(TableName, IndexName);
    return false;
}

std::string TSQLDatabase::GetIndex(const std::string& TableName, const std::string& IndexName) {
    if (IsSQLite()) return FSQLiteDatabase->GetIndex(IndexName);
    if (IsMySQL()) return FMySQLDatabase->GetIndex(TableName, IndexName);
    return std::string();
}

bool TSQLDatabase::CreateIndex(const std::string& IndexName, const std::string& TableName,
                               const std::string& commadelimitedFields, bool Unique) {
    if (IsSQLite()) return FSQLiteDatabase->CreateIndex(IndexName, TableName, commadelimitedFields, Unique);
    if (IsMySQL()) return FMySQLDatabase->CreateIndex(IndexName, TableName, commadelimitedFields, Unique);
    return false;
}

bool TSQLDatabase::DropIndex(const std::string& TableName, const std::string& IndexName) {
    if (IsSQLite()) return FSQLiteDatabase->DropIndex(IndexName);
    if (IsMySQL()) return FMySQLDatabase->DropIndex(TableName, IndexName);
    return false;
}

bool TSQLDatabase::DropTable(const std::string& TableName) {
    if (IsSQLite()) return FSQLiteDatabase->DropTable(TableName);
    if (IsMySQL()) return FMySQLDatabase->DropTable(TableName);
    return false;
}

bool TSQLDatabase::AddField(const std::string& TableName, const std::string& FieldName, const std::string& Collate,
                            int FieldType, const std::string& DefaultValue, int OptStringFieldLength, bool FIRST,
                            const std::string& AFTER) {
    if (IsSQLite())
        return FSQLiteDatabase->AddField(TableName, FieldName, Collate, FieldType, DefaultValue,
                                         OptStringFieldLength, FIRST, AFTER);
    if (IsMySQL())
        return FMySQLDatabase->AddField(TableName, FieldName, Collate, FieldType, DefaultValue,
                                        OptStringFieldLength, FIRST, AFTER, false);
    return false;
}

bool TSQLDatabase::RenameField(const std::string& TableName, const std::string& FieldNameOld,
                               const std::string& FieldNameNew) {
    if (IsSQLite()) return FSQLiteDatabase->RenameField(TableName, FieldNameOld, FieldNameNew);
    if (IsMySQL()) return FMySQLDatabase->RenameField(TableName, FieldNameOld, FieldNameNew);
    return false;
}

bool TSQLDatabase::RemoveField(const std::string& TableName, const std::string& FieldName) {
    if (IsSQLite()) return FSQLiteDatabase->RemoveField(TableName, FieldName);
    if (IsMySQL()) return FMySQLDatabase->RemoveField(TableName, FieldName);
    return false;
}

// Returns false on MySQL without changing anything, so false does not have to mean that the change
// was tried and failed.
bool TSQLDatabase::AddCollateToField(const std::string& TableName, const std::string& FieldName,
                                     const std::string& Collate) {
    return IsSQLite() && FSQLiteDatabase->AddCollateToField(TableName, FieldName, Collate);
}

bool TSQLDatabase::ExchangeFields(const std::string& TableName, const TDatabaseStringArray& NewFieldNames) {
    if (IsSQLite()) return FSQLiteDatabase->ExchangeFields(TableName, NewFieldNames);
    if (IsMySQL()) return FMySQLDatabase->ExchangeFields(TableName, NewFieldNames);
    return false;
}

bool TSQLDatabase::SortTableRandomly(const std::string& TableName, const std::string& IDFieldName) {
    if (IsSQLite()) return FSQLiteDatabase->SortTableRandomly(TableName, IDFieldName);
    if (IsMySQL()) return FMySQLDatabase->SortTableRandomly(TableName, IDFieldName);
    return false;
}

bool TSQLDatabase::CreateTemporaryTable(const std::string& TempTableName, const std::string& SrcTableName,
                                        const std::string& IDFieldName) {
    if (IsSQLite()) return FSQLiteDatabase->CreateTemporaryTable(TempTableName, SrcTableName, IDFieldName);
    if (IsMySQL()) return FMySQLDatabase->CreateTemporaryTable(TempTableName, SrcTableName, IDFieldName);
    return false;
}

// On SQLite TableName is ignored and the whole file is rebuilt, which SQLite refuses inside an
// open transaction. AnalyzeDatabase ignores the name on SQLite in the same way.
void TSQLDatabase::OptimizeDatabase(const std::string& TableName) {
    if (IsSQLite()) FSQLiteDatabase->VACUUM();
    if (IsMySQL()) FMySQLDatabase->VACUUM(TableName);
}

void TSQLDatabase::AnalyzeDatabase(const std::string& TableName) {
    if (IsSQLite()) FSQLiteDatabase->ANALYZE();
    if (IsMySQL()) FMySQLDatabase->ANALYZETables(TableName);
}

// This and the next two setters tune SQLite and do nothing on MySQL.
void TSQLDatabase::SetCacheSize(std::int64_t Pages) {
    if (IsSQLite()) FSQLiteDatabase->SetCacheSize(Pages);
}

void TSQLDatabase::SetSynchronous(int synchronous) {
    if (IsSQLite()) FSQLiteDatabase->SetSynchronous(synchronous);
}

void TSQLDatabase::SetLocking(bool Locked) {
    if (IsSQLite()) FSQLiteDatabase->SetLocking(Locked);
}

std::string TSQLDatabase::quote(const std::string& S) const {
    if (IsMySQL()) {
        std::string quoted = FMySQLDatabase->quote(S);
        // A quoted text has at least its two apostrophes, so an empty answer cannot be a result;
        // the local form below is used then.
        if (!quoted.empty()) return quoted;
    }
    std::string result = "'";
    // Going byte by byte is right for UTF-8 too, since the apostrophe's byte does not occur inside
    // a multi-byte character.
    for (char c : S) {
        if (c == '\'') result += '\'';
        result += c;
    }
    return result + "'";
}

namespace {

// The runtime's standard scientific form: sign position, one digit, 14 decimals, "E", exponent sign
// and four exponent digits, 23 characters in all.
std::string ScientificForm(double f) {
    char buffer[64];
    // The longest output is 22 characters: sign, digit, point, 14 decimals, E, exponent sign and
    // three exponent digits. The buffer has ample room.
    std::snprintf(buffer, sizeof buffer, "%.14E", f);
    std::string text = buffer;
    std::size_t e = text.find('E');
    if (e == std::string::npos) return text;  // infinities and NaN
    std::string mantissa = text.substr(0, e);
    // printf writes at least two exponent digits and a double needs at most three, so the text is
    // filled up with zeros: 1.5 ends in E+00 and becomes E+0000, 1e300 goes from 300 to 0300.
    char sign = text[e + 1];
    std::string digits = text.substr(e + 2);
    while (digits.size() < 4) digits.insert(0, "0");
    std::string result = mantissa + "E" + sign + digits;
    // A number that is not negative gets a blank in the sign's place, which keeps the width the
    // same for both. FloatToString trims it off again.
    if (result[0] != '-') result.insert(0, " ");
    return result;
}

}  // namespace

std::string TSQLDatabase::FloatToString(double f) { return Trim(ScientificForm(f)); }

// The apostrophes are added before trimming, so Trim finds no blank at either end and the sign's
// blank stays inside: 1.5 gives ' 1.50000000000000E+0000'.
std::string TSQLDatabase::FloatToStringQuoted(double f) {
    std::string text = ScientificForm(f);
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') quoted += '\'';
        quoted += c;
    }
    return Trim(quoted + "'");
}

TSQLExecResult TSQLDatabase::UpdateBlob(const std::string& SQL, base::TStream& BlobData) {
    if (IsSQLite()) return FSQLiteDatabase->UpdateBlob(SQL, BlobData);
    if (!IsMySQL()) return TSQLExecResult{};
    // The MySQL engine binds a memory stream in place: the whole stream, copied from its start.
    base::TMemoryStream copy;
    // CopyFrom reads from the current position, so without the rewind a stream that has just been
    // written would give nothing. The caller's stream is moved by this. The copy outlives the call
    // that binds it.
    BlobData.SetPosition(0);
    copy.CopyFrom(BlobData, BlobData.Size());
    return FMySQLDatabase->UpdateBlob(SQL, copy);
}

TSQLExecResult TSQLDatabase::UpdateBlobW(const std::string& SQL, const std::string& BlobData) {
    base::TMemoryStream stream(Utf16LEBytes(BlobData));
    return UpdateBlob(SQL, stream);
}

// The bytes go out as handed in, with no change of encoding, so the caller supplies them in the
// code page the reader expects.
TSQLExecResult TSQLDatabase::UpdateBlobA(const std::string& SQL, const std::string& BlobData) {
    base::TMemoryStream stream(BlobData);
    return UpdateBlob(SQL, stream);
}

// The array writers differ in the width of a character: "a" and "b" join to five characters, which
// are 10 bytes here and 5 bytes in the 8-bit form.
TSQLExecResult TSQLDatabase::UpdateBlobWithTStringArray(const std::string& SQL, const TStringArray& StringArray) {
    return UpdateBlobW(SQL, JoinItems(StringArray));
}

TSQLExecResult TSQLDatabase::UpdateBlobWithTWideStringArray(const std::string& SQL,
                                                            const TWideStringArray& StringArray) {
    return UpdateBlobW(SQL, JoinItems(StringArray));
}

TSQLExecResult TSQLDatabase::UpdateBlobWithTAnsiStringArray(const std::string& SQL,
                                                            const TAnsiStringArray& StringArray) {
    return UpdateBlobA(SQL, JoinItems(StringArray));
}

// Built by shifts, so the layout is the same on any machine: 1 and 2 give 12 bytes, 02 00 00 00,
// 01 00 00 00, 02 00 00 00. A negative item keeps its two's complement form, -1 being FF FF FF FF.
// An empty array is stored as four zero bytes and not as an empty BLOB.
TSQLExecResult TSQLDatabase::UpdateBlobWithTIntegerArray(const std::string& SQL, const TIntegerArray& IntegerArray) {
    std::string bytes;
    auto append = [&bytes](std::uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    append(static_cast<std::uint32_t>(IntegerArray.size()));
    for (std::int32_t item : IntegerArray) append(static_cast<std::uint32_t>(item));
    base::TMemoryStream stream(bytes);
    return UpdateBlob(SQL, stream);
}

}  // namespace kv::db
