#pragma once

// What the MySQL tests share: the settings of the program's throwaway server and a fixture that
// skips when mariadbd is missing and keeps the error boxes of the layer off the screen.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/database_notice.h"
#include "database/database_settings.h"
#include "database/mysql_database.h"
#include "tests/support/mariadb_server.h"

namespace kv::test {

inline db::TDatabaseSettings MySQLTestSettings(const std::string& database = "kvtest") {
    TMariaDBServer& server = TMariaDBServer::Shared();
    db::TDatabaseSettings settings;
    settings.DatabaseType = db::sqlDBMySQL;
    settings.MySQLServerName = "127.0.0.1";
    settings.MySQLServerPort = server.Port();
    settings.MySQLUserName = "kv";
    settings.MySQLPassword = server.Password();
    settings.MySQLDBName = database;
    return settings;
}

class TMySQLTest : public ::testing::Test {
protected:
    void SetUp() override {
        TMariaDBServer& server = TMariaDBServer::Shared();
        if (!server.Available()) GTEST_SKIP() << "MySQL tests skipped: " << server.SkipReason();
        db::SetDatabaseNoticeHandler([this](const std::string& caption, const std::string& text) {
            Boxes.push_back(caption + ": " + text);
        });
    }
    void TearDown() override { db::SetDatabaseNoticeHandler(nullptr); }

    std::unique_ptr<db::TMySQLDatabase> Connect(const db::TDatabaseSettings& settings = MySQLTestSettings()) {
        return std::make_unique<db::TMySQLDatabase>("", settings, false);
    }
    static TMariaDBServer& Server() { return TMariaDBServer::Shared(); }

    std::vector<std::string> Boxes;
};

}  // namespace kv::test
