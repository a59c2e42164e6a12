#pragma once

// A project file in a temporary folder, opened the way the program opens one,
// with a UI folder holding mail texts. Tests that need the database derive from
// it.

#include <gtest/gtest.h>

#include <string>

#include "appdata/db_handler.h"
#include "appdata/test_main_services.h"
#include "tests/support/sqlite_file.h"
#include "tests/support/temp_dir.h"

namespace kv::appdata::test {

class TProjectTest : public ::testing::Test {
protected:
    TProjectTest() : Services(Dir / "ui") {
        std::filesystem::create_directories(Dir / "ui" / "texts");
        kv::test::WriteWholeFile(Dir / "ui" / "texts" / "Invoice_Open.txt",
                                 "\xEF\xBB\xBFSehr geehrte Damen und Herren,\r\nGrüße");
        kv::test::WriteWholeFile(Dir / "ui" / "texts" / "Offer_Open.txt", "Angebot \xFC");
        kv::test::WriteWholeFile(Dir / "ui" / "texts" / "NoState.txt", "skipped");
        kv::test::WriteWholeFile(Dir / "ui" / "texts" / ".Hidden_Open.txt", "skipped");
        kv::test::WriteWholeFile(Dir / "ui" / "texts" / "Invoice_Open.bak", "skipped");
        Services.Db = &Db;
    }
    ~TProjectTest() override { Db.CloseDatabase(); }

    std::string ProjectFile() const { return (Dir / "project.kv").string(); }

    void Open() {
        db::TDatabaseSettings settings;
        settings.SetSQlite(Dir.Path().string(), "project.kv");
        Db.SetDatabaseSettings(settings);
        // Equal settings after a close change nothing: the pool is opened again by hand.
        if (!Db.IsDatabaseOpen()) Db.OpenDatabase();
    }
    void Close() { Db.CloseDatabase(); }

    // Runs SQL on a separate plain connection, as another program would; returns
    // the first column of the first row.
    std::string Sql(const std::string& sql) { return kv::test::SqlFirstValue(ProjectFile(), sql); }
    std::int64_t Count(const std::string& table) { return std::stoll(Sql("SELECT COUNT(*) FROM " + table)); }

    kv::test::TTempDir Dir;
    TTestMainServices Services;
    TDbHandler Db;
};

}  // namespace kv::appdata::test
