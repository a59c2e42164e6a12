// The application database of one project file: opening, creating its tables and filling lookups.
#include "appdata/db_handler.h"

#include <algorithm>
#include <filesystem>

#include "appdata/app_services.h"
#include "appdata/date_functions.h"
#include "appdata/db_lease.h"
#include "appdata/db_schema.h"
#include "appdata/default_mail_texts.h"
#include "appdata/like_function.h"
#include "base/message_box.h"
#include "base/name_value_lists.h"

namespace kv::appdata {

namespace {

// Holds a connection as the locked one while the default rows are written.
class TLockScope {
public:
    TLockScope(db::TDatabaseFromPoolClass**& lock, db::TDatabaseFromPoolClass*& holder,
               db::TDatabaseFromPoolClass* connection)
        : FLock(lock), FHolder(holder) {
        FHolder = connection;
        FLock = &FHolder;
    }
    ~TLockScope() {
        FLock = nullptr;
        FHolder = nullptr;
    }

private:
    db::TDatabaseFromPoolClass**& FLock;
    db::TDatabaseFromPoolClass*& FHolder;
};

// The handler of every pooled connection's SQL errors.
void ShowSQLError(const std::string& text) {
    base::ShowMsgBox(text, "Kalvora", base::mtError, base::mbOK);
}

// Columns the program added to a table after projects with that table existed. A project made
// before gets them, empty in every row; any other column an older table lacks stays missing.
struct TLaterColumn {
    const char* Table;
    const char* Name;
    const char* Declaration;
};
constexpr TLaterColumn kLaterColumns[] = {{"Taxes", "TaxExemptionReason", "TEXT"}};

void AddLaterColumns(db::TSQLDatabase& db, const std::string& table) {
    for (const TLaterColumn& column : kLaterColumns) {
        if (table != column.Table || db.FieldExists(table, column.Name)) continue;
        try {
            db.ExecSQL("ALTER TABLE " + table + " ADD COLUMN " + column.Name + " " + column.Declaration);
        } catch (const base::Exception& error) {
            ShowSQLError(error.Message());
        }
    }
}

std::int64_t CountRows(db::TSQLDatabase& db, const std::string& table) {
    auto result = db.GetTable("SELECT COUNT(*) FROM " + table);
    return result->Eof() ? 0 : result->FieldAsInt64(0);
}

}  // namespace

TDbHandler::TDbHandler() {
    SetDatabaseTablePrefix("");
    OnAfterOpenDatabase = [this](void*, db::TBaseDatabaseClass* connection) {
        CreateSchema(connection->AOwnerPool);
    };
    OnDatabaseAccessable = [this](void*, db::TBaseDatabaseClass* connection) {
        FillDefaultRows(connection->AOwnerPool);
    };
    SetOnSQLError([](void*, const std::string& text) { ShowSQLError(text); });
}

TDbHandler::~TDbHandler() = default;

void TDbHandler::CloseDatabase() {
    FLockedDatabaseFromPool = nullptr;
    db::TBaseDatabasePoolClass::CloseDatabase();
}

void TDbHandler::CreateSchema(db::TDatabaseFromPoolClass* connection) {
    FLockedDatabaseFromPool = nullptr;
    db::TSQLDatabase& db = *connection->Database();
    if (db.SQLDatabaseType() != db::sqlDBSQLite) return;
    if (db.Number != 0) return;

    if (FAutoCreateBaseTables) {
        for (const TTableDefinition& table : ProjectTables()) {
            if (db.TableExists(table.Name)) {
                AddLaterColumns(db, table.Name);
                continue;
            }
            db.BeginTransaction();
            try {
                db.ExecSQL(CreateTableSQL(table));
                if (!table.UniqueIndexName.empty())
                    db.CreateIndex(table.UniqueIndexName, table.Name, table.UniqueIndexColumn, true);
                for (const std::string& index : table.IndexStatements) db.ExecSQL(index);
                db.Commit();
            } catch (const base::Exception& error) {
                // One table that cannot be created must not keep the project from
                // opening.
                ShowSQLError(error.Message() + table.ErrorLabel);
                db.Rollback();
            }
        }
    }
    for (const std::string& table : LastUpdateTables()) db.ExecSQL(LastUpdateTriggerSQL(table));
}

void TDbHandler::FillDefaultRows(db::TDatabaseFromPoolClass* connection) {
    RegisterDateFunctions();
    db::TSQLDatabase& db = *connection->Database();
    if (db.Number != 0) return;

    TLockScope lock(FLockedDatabaseFromPool, FOpeningConnection, connection);
    if (CountRows(db, "Taxes") == 0) db.ExecSQL(DefaultTaxesSQL());
    if (CountRows(db, "Units") == 0) db.ExecSQL(DefaultUnitsSQL());
    if (CountRows(db, "DocumentReminders") == 0)
        db.ExecSQL(DefaultRemindersSQL([&db](const std::string& text) { return db.quote(text); }));
    if (CountRows(db, "MailTemplates") == 0)
        SeedMailTemplates();
    else
        RenewEarlierMailTemplates(db);
}

void TDbHandler::SeedMailTemplates() {
    if (!HasMain()) return;
    std::filesystem::path folder = std::filesystem::path(Main().UIRootFolder()) / "texts";
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) return;

    // Sorted, so every project gets its templates in the same row order.
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file() && entry.path().extension() == ".txt" &&
            !entry.path().filename().string().starts_with("."))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());

    base::TStringList row;
    for (const auto& file : files) {
        std::string stem = file.stem().string();
        std::size_t separator = stem.find('_');
        if (separator == std::string::npos || stem.find('_', separator + 1) != std::string::npos) continue;
        base::SetStringsValue(row, "DocumentType", stem.substr(0, separator));
        base::SetStringsValue(row, "DocumentState", stem.substr(separator + 1));
        base::SetStringsValue(row, "DocumentTemplate", StoredMailTemplate(DefaultMailTextOfFile(file)));
        SaveSettings(row, "MailTemplates", false, "");
    }
}

// A project made before a default mail text changed gets today's text where it still holds the
// earlier default; a text the user changed stays. The open goes on when the project is busy.
void TDbHandler::RenewEarlierMailTemplates(db::TSQLDatabase& db) {
    if (!HasMain()) return;
    try {
        RenewEarlierDefaultMailTexts(db, std::filesystem::path(Main().UIRootFolder()) / "texts");
    } catch (const base::Exception& error) {
        ShowSQLError(error.Message());
    }
}

void TDbHandler::RegisterDateFunctions() {
    for (const auto* functions : {&DateFunctions(), &SearchFunctions()})
        for (const TSQLFunction& function : *functions)
            sqlite3_create_function(function.Name, function.ArgCount, 5 /* SQLITE_ANY */, nullptr, function.Function,
                                    nullptr, nullptr);
}

void TDbHandler::AddField(const std::string& fieldName, const std::string& tableName, int fieldType) {
    TDbLease lease(*this, db::opReading);
    bool text = fieldType == db::ftText || fieldType == db::ftAnsiText;
    lease.Db().AddField(CheckedName(tableName), CorrectFieldName(fieldName), text ? "COLLATE NOCASE" : "",
                        fieldType, "", 255, false, "");
}

}  // namespace kv::appdata
