#include "database/sql_database.h"

#include <cstdio>
#include <filesystem>

#include "base/ansi_code_page.h"
#include "base/case_mapping.h"
#include "base/exceptions.h"
#include "base/utf8.h"
#include "database/sql_table.h"
#include "database/sql_text.h"

namespace kv::db {

namespace {

// A project file marked read-only is made writable again: the program must be able to save.
void ClearReadOnlyAttribute(const std::string& fileName) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::file_status status = fs::status(fileName, error);
    if (error || !fs::is_regular_file(status)) return;
    if ((status.permissions() & fs::perms::owner_write) == fs::perms::none)
        fs::permissions(fileName, fs::perms::owner_write, fs::perm_options::add, error);
}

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

std::string JoinItems(const std::vector<std::string>& items) {
    std::string joined;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) joined += kStringArrayBlobSeparator;
        joined += items[i];
    }
    return joined;
}

}  // namespace

TSQLDatabase::TSQLDatabase(const TDatabaseSettings& DatabaseSettings, bool ReadOnly) {
    FDatabaseSettings.AssignFrom(DatabaseSettings);
    if (FDatabaseSettings.DatabaseType == sqlDBSQLite) {
        ClearReadOnlyAttribute(FDatabaseSettings.SQliteRecipientsDatabaseName);
        FSQLiteDatabase = std::make_unique<TSQLiteDatabase>(FDatabaseSettings.SQliteRecipientsDatabaseName, ReadOnly);
        ConfigureSQLite();
    }
    // The MySQL engine is not part of this program: other engines get no engine connection.
}

TSQLDatabase::TSQLDatabase(sqlite3* CurrentOpenDB, TSQLDatabaseType SQLDatabaseType) {
    FDatabaseSettings.DatabaseType = SQLDatabaseType;
    if (SQLDatabaseType == sqlDBSQLite) FSQLiteDatabase = std::make_unique<TSQLiteDatabase>(CurrentOpenDB);
}

TSQLDatabase::~TSQLDatabase() {
    if (FSQLiteDatabase && FSQLiteDatabase->isTransactionOpen()) {
        try {
            FSQLiteDatabase->Rollback();
        } catch (...) {
        }
    }
}

void TSQLDatabase::ConfigureSQLite() {
    FSQLiteDatabase->SetCaseSensitiveLike(false);
    FSQLiteDatabase->SetBusyTimeout(50000);
    FSQLiteDatabase->SetJournalMode(jmTRUNCATE);
}

void TSQLDatabase::OpenDatabase() {
    if (FDatabaseSettings.DatabaseType != sqlDBSQLite) return;
    if (!FSQLiteDatabase) throw base::Exception("SQLiteDatabase is null");
    FSQLiteDatabase->OpenDatabase();
    try {
        ConfigureSQLite();
    } catch (...) {
    }
}

void TSQLDatabase::CloseDatabase() {
    if (FSQLiteDatabase) FSQLiteDatabase->CloseDatabase();
}

bool TSQLDatabase::IsTransactionOpen() const { return IsSQLite() && FSQLiteDatabase->isTransactionOpen(); }

void TSQLDatabase::SetDatabaseSettings(const TDatabaseSettings& value) {
    if (value.CompareWith(FDatabaseSettings)) return;
    FDatabaseSettings.AssignFrom(value);
}

bool TSQLDatabase::DatabaseOpen() const { return IsSQLite() && FSQLiteDatabase->IsDatabaseOpen(); }

bool TSQLDatabase::CaseSensitiveLike() const { return IsSQLite() && FSQLiteDatabase->CaseSensitiveLike(); }

void TSQLDatabase::SetCaseSensitiveLike(bool value) {
    if (IsSQLite()) FSQLiteDatabase->SetCaseSensitiveLike(value);
}

void TSQLDatabase::SetOnSQLQuery(TSQLQueryEvent handler) {
    FOnSQLQuery = std::move(handler);
    if (FSQLiteDatabase) FSQLiteDatabase->OnSQLQuery = FOnSQLQuery;
}

TSQLExecResult TSQLDatabase::ExecSQL(const std::string& SQL) {
    return IsSQLite() ? FSQLiteDatabase->ExecSQL(SQL) : TSQLExecResult{};
}

TSQLExecResult TSQLDatabase::ExecSQL(const std::string& SQL, const TSQLBindValues& ArgsList) {
    return IsSQLite() ? FSQLiteDatabase->ExecSQL(SQL, ArgsList) : TSQLExecResult{};
}

TSQLExecResult TSQLDatabase::ExecSQL(TSQLDatabaseStatement& Stmt, const TSQLBindValues& ArgsList) {
    return IsSQLite() ? FSQLiteDatabase->ExecSQL(Stmt, ArgsList) : TSQLExecResult{};
}

TSQLExecResult TSQLDatabase::ExecSQLDirect(const std::string& SQL) { return ExecSQL(SQL); }

std::unique_ptr<TSQLTable> TSQLDatabase::GetTable(const std::string& SQL, bool BufferedResult) {
    if (!IsSQLite()) return nullptr;
    return std::make_unique<TSQLTable>(*this, SQL, BufferedResult);
}

std::unique_ptr<TSQLTable> TSQLDatabase::GetTable(const std::string& SQL, const TSQLBindValues& ArgsList,
                                                  bool BufferedResult) {
    if (!IsSQLite()) return nullptr;
    return std::make_unique<TSQLTable>(*this, SQL, ArgsList, BufferedResult);
}

std::unique_ptr<TSQLTable> TSQLDatabase::GetTable(TSQLDatabaseStatement& Stmt, const TSQLBindValues& ArgsList,
                                                  bool BufferedResult) {
    if (!IsSQLite()) return nullptr;
    return std::make_unique<TSQLTable>(*this, Stmt, ArgsList, BufferedResult);
}

TSQLDatabaseStatement TSQLDatabase::PrepareStatement(const std::string& SQL) {
    return IsSQLite() ? FSQLiteDatabase->PrepareStatement(SQL) : TSQLDatabaseStatement{};
}

void TSQLDatabase::FreePreparedStatement(TSQLDatabaseStatement& Stmt) {
    if (IsSQLite()) FSQLiteDatabase->FreePreparedStatement(Stmt);
}

void TSQLDatabase::PRAGMA(const std::string& value) {
    if (IsSQLite()) FSQLiteDatabase->PRAGMA(value);
}

std::unique_ptr<TSQLiteTable> TSQLDatabase::PRAGMAAsTable(const std::string& value) {
    return IsSQLite() ? FSQLiteDatabase->PRAGMAAsTable(value) : nullptr;
}

bool TSQLDatabase::Ping() { return IsSQLite(); }

std::unique_ptr<TSQLTable> TSQLDatabase::integrityCheck() { return GetTable("PRAGMA integrity_check;", true); }

bool TSQLDatabase::BeginTransaction() { return IsSQLite() && FSQLiteDatabase->BeginTransaction(); }

bool TSQLDatabase::BeginWriteTransaction() { return IsSQLite() && FSQLiteDatabase->BeginWriteTransaction(); }

void TSQLDatabase::Commit() {
    if (IsSQLite()) FSQLiteDatabase->Commit();
}

void TSQLDatabase::Rollback() {
    if (IsSQLite()) FSQLiteDatabase->Rollback();
}

bool TSQLDatabase::TableExists(const std::string& TableName) {
    return IsSQLite() && FSQLiteDatabase->TableExists(TableName);
}

TDatabaseStringArray TSQLDatabase::GetDefinedFieldsWithOutType(const std::string& TableName, bool PrefixTableName) {
    return IsSQLite() ? FSQLiteDatabase->GetDefinedFieldsWithOutType(TableName, PrefixTableName)
                      : TDatabaseStringArray{};
}

TDatabaseStringArray TSQLDatabase::GetTableSQLDefinitionAsArray(const std::string& TableName) {
    return IsSQLite() ? FSQLiteDatabase->GetDefinedFieldsWithType(TableName) : TDatabaseStringArray{};
}

bool TSQLDatabase::FieldExists(const std::string& TableName, const std::string& FieldName) {
    std::string wanted = base::LowerCaseText(FieldName);
    for (const std::string& name : GetDefinedFieldsWithOutType(TableName, false))
        if (base::LowerCaseText(name) == wanted) return true;
    return false;
}

std::uint32_t TSQLDatabase::GetTableCount() {
    return IsSQLite() ? static_cast<std::uint32_t>(FSQLiteDatabase->GetTableCount()) : 0;
}

std::string TSQLDatabase::GetTableSQL(const std::string& tableName) {
    return IsSQLite() ? FSQLiteDatabase->GetTableSQL(tableName) : std::string();
}

bool TSQLDatabase::IndexExists(const std::string&, const std::string& IndexName) {
    return IsSQLite() && FSQLiteDatabase->IndexExists(IndexName);
}

std::string TSQLDatabase::GetIndex(const std::string&, const std::string& IndexName) {
    return IsSQLite() ? FSQLiteDatabase->GetIndex(IndexName) : std::string();
}

bool TSQLDatabase::CreateIndex(const std::string& IndexName, const std::string& TableName,
                               const std::string& commadelimitedFields, bool Unique) {
    return IsSQLite() && FSQLiteDatabase->CreateIndex(IndexName, TableName, commadelimitedFields, Unique);
}

bool TSQLDatabase::DropIndex(const std::string&, const std::string& IndexName) {
    return IsSQLite() && FSQLiteDatabase->DropIndex(IndexName);
}

bool TSQLDatabase::DropTable(const std::string& TableName) {
    return IsSQLite() && FSQLiteDatabase->DropTable(TableName);
}

bool TSQLDatabase::AddField(const std::string& TableName, const std::string& FieldName, const std::string& Collate,
                            int FieldType, const std::string& DefaultValue, int OptStringFieldLength, bool FIRST,
                            const std::string& AFTER) {
    return IsSQLite() && FSQLiteDatabase->AddField(TableName, FieldName, Collate, FieldType, DefaultValue,
                                                   OptStringFieldLength, FIRST, AFTER);
}

bool TSQLDatabase::RenameField(const std::string& TableName, const std::string& FieldNameOld,
                               const std::string& FieldNameNew) {
    return IsSQLite() && FSQLiteDatabase->RenameField(TableName, FieldNameOld, FieldNameNew);
}

bool TSQLDatabase::RemoveField(const std::string& TableName, const std::string& FieldName) {
    return IsSQLite() && FSQLiteDatabase->RemoveField(TableName, FieldName);
}

bool TSQLDatabase::AddCollateToField(const std::string& TableName, const std::string& FieldName,
                                     const std::string& Collate) {
    return IsSQLite() && FSQLiteDatabase->AddCollateToField(TableName, FieldName, Collate);
}

bool TSQLDatabase::ExchangeFields(const std::string& TableName, const TDatabaseStringArray& NewFieldNames) {
    return IsSQLite() && FSQLiteDatabase->ExchangeFields(TableName, NewFieldNames);
}

bool TSQLDatabase::SortTableRandomly(const std::string& TableName, const std::string& IDFieldName) {
    return IsSQLite() && FSQLiteDatabase->SortTableRandomly(TableName, IDFieldName);
}

bool TSQLDatabase::CreateTemporaryTable(const std::string& TempTableName, const std::string& SrcTableName,
                                        const std::string& IDFieldName) {
    return IsSQLite() && FSQLiteDatabase->CreateTemporaryTable(TempTableName, SrcTableName, IDFieldName);
}

void TSQLDatabase::OptimizeDatabase(const std::string&) {
    if (IsSQLite()) FSQLiteDatabase->VACUUM();
}

void TSQLDatabase::AnalyzeDatabase(const std::string&) {
    if (IsSQLite()) FSQLiteDatabase->ANALYZE();
}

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
    std::string result = "'";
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
    std::snprintf(buffer, sizeof buffer, "%.14E", f);
    std::string text = buffer;
    std::size_t e = text.find('E');
    if (e == std::string::npos) return text;  // infinities and NaN
    std::string mantissa = text.substr(0, e);
    char sign = text[e + 1];
    std::string digits = text.substr(e + 2);
    while (digits.size() < 4) digits.insert(0, "0");
    std::string result = mantissa + "E" + sign + digits;
    if (result[0] != '-') result.insert(0, " ");
    return result;
}

}  // namespace

std::string TSQLDatabase::FloatToString(double f) { return Trim(ScientificForm(f)); }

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
    return IsSQLite() ? FSQLiteDatabase->UpdateBlob(SQL, BlobData) : TSQLExecResult{};
}

TSQLExecResult TSQLDatabase::UpdateBlobW(const std::string& SQL, const std::string& BlobData) {
    base::TMemoryStream stream(Utf16LEBytes(BlobData));
    return UpdateBlob(SQL, stream);
}

TSQLExecResult TSQLDatabase::UpdateBlobA(const std::string& SQL, const std::string& BlobData) {
    base::TMemoryStream stream(BlobData);
    return UpdateBlob(SQL, stream);
}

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
