// Tests of the user's and the program's folders, found by the numbers the program has always asked with.
#include "base/folders.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

namespace kv::base {
namespace {

namespace fs = std::filesystem;

// Checks the folder functions against real files below temporary directories, with the environment
// variables set for each case. The first test runs a table of XDG settings through both the
// numbered and the named functions; the other two cover the temporary folder and the folder of the
// test program itself.
TEST(Folders, UserFoldersFollowTheXdgRules) {
    test::TTempDir home;
    const std::string h = home.Path().string();
    fs::create_directories(home / ".config");
    struct TCase {
        std::optional<std::string> DataHome;
        std::string UserDirs;  // content of user-dirs.dirs; empty: no such file
        std::string ApplicationData, Personal;
    };
    // An unset and a relative XDG_DATA_HOME must give the same default, and trailing slashes must
    // go. The commented file makes the reader pass two other lines before it finds the documents
    // entry.
    const TCase cases[] = {
        {std::nullopt, "", h + "/.local/share", h},
        {"/srv/data/", "", "/srv/data", h},
        {"relative/data", "", h + "/.local/share", h},
        {std::nullopt,
         "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n",
         h + "/.local/share", h + "/Dokumente"},
        {std::nullopt, "XDG_DOCUMENTS_DIR=\"/data/docs/\"\n", h + "/.local/share", "/data/docs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ApplicationData + " / " + c.Personal);
        if (c.UserDirs.empty()) {
            // All rows share one home, so a file left by another row would answer here. Removing a
            // file that does not exist is no error.
            fs::remove(home / ".config/user-dirs.dirs");
        } else {
            test::WriteWholeFile(home / ".config/user-dirs.dirs", c.UserDirs);
        }
        test::TScopedEnvironment environment(
            {{"HOME", h}, {"XDG_CONFIG_HOME", std::nullopt}, {"XDG_DATA_HOME", c.DataHome}});
        EXPECT_EQ(ApplicationDataFolder(), c.ApplicationData);
        EXPECT_EQ(SpecialFolder(CSIDL_APPDATA), c.ApplicationData);
        EXPECT_EQ(PersonalFolder(), c.Personal);
    }
    // 0x2A is 42, neither 5 nor 26, so it takes the default branch.
    EXPECT_EQ(SpecialFolder(0x2A), "");
}

TEST(Folders, TheTempFolderIsCreatedWhenMissing) {
    test::TTempDir dir;
    test::TScopedEnvironment environment({{"TMPDIR", (dir / "a/b").string()}});
    EXPECT_EQ(TempFolder(), (dir / "a/b").string() + "/");
    EXPECT_TRUE(fs::is_directory(dir / "a/b"));
}

TEST(Folders, TheProgramFolderHoldsTheRunningProgram) {
    const std::string folder = ProgramFolder();
    ASSERT_TRUE(folder.ends_with('/'));
    // Ties the test to the name of its own executable; renaming that breaks this check.
    EXPECT_TRUE(fs::exists(folder + "kv_base_test"));
}

}  // namespace
}  // namespace kv::base
