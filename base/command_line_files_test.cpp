// Tests of the files named on the command line, joining arguments that a blank split.
#include "base/command_line_files.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace kv::base {
namespace {

namespace fs = std::filesystem;

// Runs the collection on real files in a temporary folder, with paths cut at their blanks as an
// unquoted command line would deliver them. A table pairs argument lists with the files expected,
// and a second test covers a name relative to the current folder.
TEST(CommandLineFiles, ArgumentsAreJoinedUntilTheyNameAnExistingFile) {
    test::TTempDir dir;
    const std::string d = dir.Path().string();
    fs::create_directories(dir / "Meine Firma");
    test::WriteWholeFile(dir / "Meine Firma/Rechnungen 2024.kv", "");
    test::WriteWholeFile(dir / "plain.kv", "");
    // Its first piece ends in "/Quit" but is not equal to the switch "/QUIT", so it must be joined
    // and not dropped.
    test::WriteWholeFile(dir / "Quit Notes.kv", "");
    const std::string withBlanks = d + "/Meine Firma/Rechnungen 2024.kv";
    const std::string plain = d + "/plain.kv";

    struct TCase {
        std::vector<std::string> Arguments;
        std::vector<std::string> Files;
    };
    // Where "/QUIT" stands between the pieces it clears the joined text; "Firma/Rechnungen" and
    // "2024.kv" are then relative names that do not exist, so each is dropped in turn.
    const TCase cases[] = {
        {{d + "/Meine", "Firma/Rechnungen", "2024.kv"}, {withBlanks}},
        {{"/MULTIPLE", d + "/Meine", "Firma/Rechnungen", "2024.kv", "/multiple"}, {withBlanks}},
        {{withBlanks, plain}, {withBlanks, plain}},
        // Switches end a joined text, so they never swallow the file after them.
        {{"/QUIT", plain}, {plain}},
        {{"/InstallKVData", "/checkdepencies", "/quit", plain}, {plain}},
        {{"--disable-gpu", "/DevToolsEnabled", plain, "/UNREGISTERCOM", "/UnInstallKVData"}, {plain}},
        {{d + "/Meine", "/QUIT", "Firma/Rechnungen", "2024.kv"}, {}},
        {{d + "/missing.kv"}, {}},
        {{"relative-missing.kv", plain}, {plain}},
        {{d + "/Quit", "Notes.kv"}, {d + "/Quit Notes.kv"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        // The list starts with an entry, so each case also shows that old content is cleared.
        TStringList list{"stale"};
        CollectCommandLineFiles(list, c.Arguments);
        std::vector<std::string> files;
        for (const auto& entry : list) files.push_back(entry.Text);
        EXPECT_EQ(files, c.Files) << testing::PrintToString(c.Arguments);
    }
}

TEST(CommandLineFiles, ARelativeFileNameIsExpanded) {
    test::TTempDir dir;
    test::WriteWholeFile(dir / "projekt.kv", "");
    const fs::path before = fs::current_path();
    fs::current_path(dir.Path());
    TStringList list;
    CollectCommandLineFiles(list, {"./projekt.kv"});
    // The current folder belongs to the whole process, so it is put back before the ASSERT, which
    // could leave the test early.
    fs::current_path(before);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list[0], (dir / "projekt.kv").string());
}

}  // namespace
}  // namespace kv::base
