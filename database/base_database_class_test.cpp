// Tests of the database class of the program's layers: opening by settings, prepared statements by id.
#include "database/base_database_class.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "base/event_loop.h"
#include "database/database_notice.h"
#include "tests/support/temp_dir.h"

namespace kv::db {
namespace {

// Checks on real SQLite files in a temporary folder when the database class opens, keeps, shares,
// moves or closes its connection, along with its quoting and the starting state of a pooled
// connection. The tests mostly go through SetDatabaseSettings, which opens at once because
// AutoOpenDatabase is on by default. The fixture claims the main thread first, since the message
// box and the move to the fallback folder happen only there.
class ConnectionClass : public ::testing::Test {
protected:
    void SetUp() override { base::EventLoop().IsMainThread(); }  // the test thread is the main thread
    TDatabaseSettings Settings(const std::filesystem::path& folderPath, const std::string& name) {
        TDatabaseSettings settings;
        settings.SetSQlite(folderPath.string(), name);
        return settings;
    }
    test::TTempDir folder;
};

TEST_F(ConnectionClass, OnlyAnotherFileReopensTheConnection) {
    TBaseDatabaseClass db;
    int opened = 0;
    db.OnAfterOpenDatabase = [&](void*, TBaseDatabaseClass*) { ++opened; };
    // Neither "sub" nor "dir" exists yet, so opening has to create both levels.
    TDatabaseSettings settings = Settings(folder.Path() / "sub" / "dir", "a.kv");
    db.SetDatabaseSettings(settings);
    ASSERT_TRUE(db.IsDatabaseOpen());
    EXPECT_TRUE(std::filesystem::exists(folder / "sub" / "dir" / "a.kv"));
    TSQLDatabase* first = db.Database();
    // A changed time-out makes the settings unequal but names the same file: it must be stored
    // while the connection object stays the same and the opening event does not run again.
    settings.MySQLConnectTimeout = 5;
    db.SetDatabaseSettings(settings);
    EXPECT_EQ(db.Database(), first);
    EXPECT_EQ(db.DatabaseSettings().MySQLConnectTimeout, 5);
    EXPECT_EQ(opened, 1);
    db.SetDatabaseSettings(Settings(folder.Path(), "b.kv"));
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(db.Database()->SQLiteDatabase()->FileName(), (folder / "b.kv").string());
    {
        TBaseDatabaseClass sharing(db);
        EXPECT_EQ(sharing.Database(), db.Database());
    }
    // Runs after the sharing object is destroyed, so it would fail if that object had freed the
    // borrowed connection.
    EXPECT_NO_THROW(db.Database()->ExecSQL("CREATE TABLE StillOpen (A)"));
}

TEST_F(ConnectionClass, AnOpenTransactionIsCommittedWhenTheConnectionCloses) {
    TBaseDatabaseClass db;
    db.SetDatabaseSettings(Settings(folder.Path(), "commit.kv"));
    db.Database()->ExecSQL("CREATE TABLE T (A)");
    db.Database()->BeginTransaction();
    db.Database()->ExecSQL("INSERT INTO T VALUES (1)");
    db.CloseDatabase();
    EXPECT_FALSE(db.IsDatabaseOpen());
    // The settings survive CloseDatabase, so Open finds the same file again; the row is there only
    // if closing committed it.
    db.Open(false);
    EXPECT_EQ(db.Database()->GetTable("SELECT COUNT(*) FROM T", true)->FieldAsInteger(0), 1);
}

TEST_F(ConnectionClass, AFolderThatCannotBeMadeMovesTheProjectToTheUsersOwnFolderAfterTellingTheUser) {
    // A plain file in the place of the folder makes creating the directory fail whatever rights
    // the test's user has.
    test::WriteWholeFile(folder / "blocker", "a file where a folder should be");
    std::vector<std::string> boxes;
    SetDatabaseNoticeHandler(
        [&](const std::string& caption, const std::string& text) { boxes.push_back(caption + ": " + text); });
    TBaseDatabaseClass db;
    // The fallback folder is shared by all runs of this user, so the file name borrows the
    // temporary folder's name to keep runs apart.
    std::string name = "moved-" + folder.Path().filename().string() + ".kv";
    db.SetDatabaseSettings(Settings(folder.Path() / "blocker", name));
    // The handler refers to the local list of boxes, so it is taken out before an assertion can
    // leave the test.
    SetDatabaseNoticeHandler(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Kalvora: Can't create datapath " + (folder / "blocker").string() + "/, check permissions!");
    std::string moved = TBaseDatabaseClass::FallbackFolder() + name;
    EXPECT_EQ(db.DatabaseSettings().SQliteRecipientsDatabaseName, moved);
    EXPECT_TRUE(db.IsDatabaseOpen());
    // Masks out the owner's bits; what is left for group and others must be empty.
    EXPECT_EQ(std::filesystem::status(TBaseDatabaseClass::FallbackFolder()).permissions() &
                  (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
    db.CloseDatabase();
    // The moved file lies outside the temporary folder and has to be removed by hand. Removing a
    // journal that does not exist is no error.
    std::filesystem::remove(moved);
    std::filesystem::remove(moved + "-journal");
}

TEST_F(ConnectionClass, AFileWithoutAFolderFailsWithoutTheDatapathMessage) {
    TDatabaseSettings settings;
    // A name without a folder part gives an empty path, which throws before any directory is
    // tried, hence the different message.
    settings.SQliteRecipientsDatabaseName = "bare.kv";
    TBaseDatabaseClass db;
    try {
        db.SetDatabaseSettings(settings);
        FAIL() << "opened";
    } catch (const base::Exception& error) {
        EXPECT_EQ(std::string(error.what()).find("datapath"), std::string::npos);
    }
    EXPECT_FALSE(db.IsDatabaseOpen());
}

TEST_F(ConnectionClass, QuotingAndNumbers) {
    EXPECT_EQ(TBaseDatabaseClass::QuoteString(""), "\"\"");
    EXPECT_EQ(TBaseDatabaseClass::QuoteString("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(TBaseDatabaseClass::FloatToString(2.5), "2.5");
    EXPECT_EQ(TBaseDatabaseClass::FloatToStringQuoted(0.1), "\"0.1\"");
    EXPECT_EQ(TBaseDatabaseClass::BoolToTextQuoted(true), "\"1\"");
}

TEST_F(ConnectionClass, ANewPooledConnectionIsNeitherFreeNorSignaled) {
    // Without a pool the connection takes SQLite as its engine and stays closed, as no settings
    // are given.
    TDatabaseFromPoolClass db(nullptr);
    EXPECT_FALSE(db.IsFree());
    EXPECT_FALSE(db.FreeEvent->IsSignaled());
    EXPECT_EQ(db.Number(), -1);
    db.SetIsFree(true);
    EXPECT_TRUE(db.FreeEvent->IsSignaled());
}

}  // namespace
}  // namespace kv::db
