#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/stream.h"
#include "database/database_types.h"

namespace kv::db {

// The settings of one database connection: the SQLite file, or the MySQL server and login.
// Records are copied and compared through their in-memory stream form, which never reaches a file.
struct TDatabaseSettings {
    std::string SQliteRecipientsDatabaseName;
    TSQLDatabaseType DatabaseType = sqlDBSQLite;
    std::string MySQLServerName;
    std::string MySQLDBName;
    std::string MySQLUserName;
    std::string MySQLPassword;
    std::string MySQLTablePrefix;
    std::uint16_t MySQLServerPort = 3306;
    std::string MySQLServerConnectionEncoding = "utf8mb4";
    std::int32_t MySQLConnectTimeout = 60;
    std::int32_t MySQLReadTimeout = 600;
    std::int32_t MySQLWriteTimeout = 600;
    bool MySQLAutoCreateSpecialFunctions = true;

    void SetDefaults() { *this = TDatabaseSettings{}; }
    // An SQLite file in Path (a delimiter is added when missing).
    void SetSQlite(const std::string& Path, const std::string& FileName);
    // Replaces the file part of the name, keeping its folder.
    void SetSQliteRecipientsDatabaseName(const std::string& value);
    // The folder of the file name with a trailing delimiter, or empty when it has none.
    std::string GetSQliteRecipientsDatabaseNamePath() const;
    std::string GetSQliteRecipientsDatabaseName() const;
    void SetMySQLAutoCreateSpecialFunctions(bool value) { MySQLAutoCreateSpecialFunctions = value; }
    bool SettingsComplete(bool MissingMySQLDBNameAllowed) const;

    // A new stream holding the stream form, positioned at its end. A file in ProjectPath is
    // written by its name alone.
    std::unique_ptr<base::TMemoryStream> ToStream(const std::string& ProjectPath) const;
    // Same stream forms (the special-functions flag is not part of them).
    bool CompareWith(const TDatabaseSettings& Settings) const;
    void AssignFrom(const TDatabaseSettings& DatabaseSettings);
    void AssignTo(TDatabaseSettings& DatabaseSettings) const;
    bool SaveToStream(base::TStream& Stream, const std::string& ProjectPath) const;
    // Unreadable stream content raises base::EReadError and leaves the defaults.
    void LoadFromStream(base::TStream& Stream);
};

}  // namespace kv::db
