// Tests of whether a file may be opened as a project, looked at without changing it.
#include "host/main_window/project_file_check.h"

#include "tests/support/sqlite_file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>

namespace kv::host {
namespace {

// Files a user may pick in the open dialog; only projects (or what becomes one) may be opened.
TEST(ProjectFileCheck, RefusesWhatIsNoProjectAndLeavesItUnchanged) {
    kv::test::TTempDir dir;
    // The file carries the .kv ending but holds plain text, so it is the content that has to lead
    // to the refusal.
    const auto text = dir / "notizen.kv";
    kv::test::WriteWholeFile(text, "Einkaufsliste\n");
    const auto foreign = dir / "fremd.kv";
    // A valid SQLite database that passes the header check and fails only because Kontakte is no
    // table of a project.
    kv::test::ExecSql(foreign.string(),
                      "CREATE TABLE Kontakte (Name TEXT); INSERT INTO Kontakte VALUES ('Anna');");
    // A single project table is enough, even though the others are absent.
    const auto older = dir / "alt.kv";
    kv::test::ExecSql(older.string(), "CREATE TABLE Buyers (ID INTEGER PRIMARY KEY, BuyerName TEXT);");
    const auto emptyDatabase = dir / "leer-db.kv";
    kv::test::ExecSql(emptyDatabase.string(), "PRAGMA user_version = 0;");
    const auto emptyFile = dir / "leer.kv";
    kv::test::WriteWholeFile(emptyFile, "");

    // The folder itself stands for a path that is no regular file, and neu.kv for one that does
    // not exist yet.
    struct TCase {
        std::filesystem::path File;
        bool Refused;
    } cases[] = {
        {text, true},           {foreign, true},    {dir.Path(), true},      {older, false},
        {emptyDatabase, false}, {emptyFile, false}, {dir / "neu.kv", false},
    };
    for (const auto& c : cases) {
        const std::string before =
            std::filesystem::is_regular_file(c.File) ? kv::test::ReadWholeFile(c.File) : "";
        const std::string refusal = ProjectFileRefusal(c.File.string());
        EXPECT_EQ(!refusal.empty(), c.Refused) << c.File << ": " << refusal;
        if (c.Refused) {
            EXPECT_NE(refusal.find(c.File.string()), std::string::npos) << refusal;
        }
        // Asked anew after the call: had the check created neu.kv with any content, the comparison
        // with its empty earlier text would fail.
        if (std::filesystem::is_regular_file(c.File)) {
            EXPECT_EQ(kv::test::ReadWholeFile(c.File), before) << c.File;
        }
    }
}

TEST(ProjectFileCheck, RefusesAFileTheUserMayNotWrite) {
    // Root passes the access check whatever the file's mode says, so the refusal could not be
    // seen.
    if (::geteuid() == 0) GTEST_SKIP() << "root may write every file";
    kv::test::TTempDir dir;
    const auto file = dir / "schreibgeschuetzt.kv";
    kv::test::ExecSql(file.string(), "CREATE TABLE Buyers (ID INTEGER PRIMARY KEY);");
    // Set after the table is written, which needs write access. Reading stays allowed, so the
    // missing write right alone must cause the refusal.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read);
    // Only the message about missing rights contains this word, which tells it from the other
    // refusals.
    EXPECT_NE(ProjectFileRefusal(file.string()).find("Rechte"), std::string::npos);
}

}  // namespace
}  // namespace kv::host
