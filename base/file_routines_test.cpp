// Tests of files and folders as the program checks them: private temporary files, writable and local places.
#include "base/file_routines.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/exceptions.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

namespace kv::base {
namespace {

namespace fs = std::filesystem;

// Runs the file checks on real entries in a temporary folder, with TMPDIR pointing there so that
// the private folders are created inside it. The tests set up the awkward cases themselves: a link
// or an open folder under the expected name, a file in place of the temporary folder, a pipe
// without a reader.
class FileRoutinesTest : public ::testing::Test {
protected:
    test::TTempDir FDir;
    // Must stay below FDir: members are built in order of declaration and destroyed in reverse, so
    // FDir's path can be read here and FDir outlives the setting.
    test::TScopedEnvironment FEnvironment{{{"TMPDIR", FDir.Path().string()}}};
};

TEST_F(FileRoutinesTest, TempFileNamesAreNewFilesInAPrivateFolder) {
    const std::string first = NewTempFileName(".pdf");
    const std::string second = NewTempFileName(".pdf");
    EXPECT_NE(first, second);
    for (const auto& name : {first, second}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(name.ends_with(".pdf"));
        EXPECT_TRUE(fs::path(name).filename().string().starts_with("txt"));
        ASSERT_TRUE(fs::is_regular_file(name));
        // An empty file on disk shows that the name is already taken when the caller receives it.
        EXPECT_EQ(fs::file_size(name), 0u);
        EXPECT_EQ(fs::status(name).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        const fs::path folder = fs::path(name).parent_path();
        EXPECT_EQ(folder, FDir / ("kalvora-" + std::to_string(::geteuid())));
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    }
    EXPECT_TRUE(NewTempFileName("").size() > 0);
    // The extension becomes part of the path, so this one would climb out of the private folder.
    EXPECT_THROW(NewTempFileName("/../x.pdf"), EArgumentException);
}

TEST_F(FileRoutinesTest, AForeignOrOpenFolderOfThatNameIsNeverUsed) {
    const fs::path taken = FDir / ("kalvora-" + std::to_string(::geteuid()));
    fs::create_directory(FDir / "elsewhere");
    fs::create_directory_symlink(FDir / "elsewhere", taken);  // planted by someone else
    const std::string name = NewTempFileName(".html");
    EXPECT_NE(fs::path(name).parent_path(), taken);
    // Comparing names is not enough: nothing may have been created through the link either.
    EXPECT_TRUE(fs::is_empty(FDir / "elsewhere"));
    EXPECT_EQ(fs::status(fs::path(name).parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);

    // Removes the link and not the folder behind it, which frees the name for a real folder.
    fs::remove(taken);
    fs::create_directory(taken);
    // Set in a separate step because the umask would take rights away at creation.
    fs::permissions(taken, fs::perms::all);  // open to everyone
    EXPECT_NE(fs::path(NewTempFileName(".html")).parent_path(), taken);
}

TEST_F(FileRoutinesTest, TempFileNamesFailLoudlyWhenNothingCanBeCreated) {
    // Replaces the fixture's TMPDIR. The path names a regular file, so mkdir fails with something
    // other than EEXIST and mkdtemp cannot create a folder there either.
    test::TScopedEnvironment environment({{"TMPDIR", (FDir / "file").string()}});
    test::WriteWholeFile(FDir / "file", "x");  // the temp folder is a file
    EXPECT_THROW(NewTempFileName(".pdf"), EFCreateError);
}

TEST_F(FileRoutinesTest, WritabilityOfFoldersAndFiles) {
    EXPECT_TRUE(IsFolderWritable(FDir.Path().string()));
    // The probe file must be gone again after the check.
    EXPECT_TRUE(fs::is_empty(FDir.Path()));
    EXPECT_FALSE(IsFolderWritable((FDir / "missing").string()));
    test::WriteWholeFile(FDir / "file.kv", "x");
    EXPECT_FALSE(IsFolderWritable((FDir / "file.kv").string()));

    EXPECT_TRUE(IsFileWritable((FDir / "missing.kv").string()));
    EXPECT_TRUE(IsFileWritable((FDir / "missing/deeper.kv").string()));
    EXPECT_TRUE(IsFileWritable((FDir / "file.kv").string()));
    // Opening for writing must not truncate the file, so the content is read back.
    EXPECT_EQ(test::ReadWholeFile(FDir / "file.kv"), "x");
    // A folder exists but cannot be opened for writing, so the answer differs from that for a
    // missing name.
    EXPECT_FALSE(IsFileWritable(FDir.Path().string()));
    ASSERT_EQ(::mkfifo((FDir / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(IsFileWritable((FDir / "pipe").string()));  // no reader: refused, not waited for
}

TEST_F(FileRoutinesTest, NetworkPathsAreNotLocal) {
    struct TCase {
        std::string Path;
        bool Local;
    };
    // In the last case the nearest existing parent, FDir, decides. The two absolute paths
    // therefore expect the temporary folder to lie on a local file system.
    const TCase cases[] = {
        {"//server/share/kalvora.kv", false},
        {"\\\\server\\share\\kalvora.kv", false},
        {"kalvora.kv", true},
        {(FDir / "kalvora.kv").string(), true},
        {(FDir / "missing/deeper/kalvora.kv").string(), true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsLocalDrivePath(c.Path), c.Local) << c.Path;
}

TEST_F(FileRoutinesTest, LongPathsAreCheckedComponentByComponent) {
    fs::create_directories(FDir / "Mein Ordner/Sub");
    test::WriteWholeFile(FDir / "Mein Ordner/Rechnung.kv", "x");
    const std::string d = FDir.Path().string();
    struct TCase {
        std::string Path, Long;
    };
    // An existing folder comes back with a trailing slash and a doubled slash is folded. A file
    // may stand only at the end, so "Rechnung.kv/x" gives an empty text.
    const TCase cases[] = {
        {d + "/Mein Ordner/Rechnung.kv", d + "/Mein Ordner/Rechnung.kv"},
        {d + "/Mein Ordner/Sub", d + "/Mein Ordner/Sub/"},
        {d + "/Mein Ordner//Sub/", d + "/Mein Ordner/Sub/"},
        {d + "/Mein Ordner/Missing/x.kv", ""},
        {d + "/Mein Ordner/Missing", ""},
        {d + "/Mein Ordner/Rechnung.kv/x", ""},
        {d + "/mein ordner/Rechnung.kv", ""},  // names are exact on Linux
        {"/", "/"},
    };
    for (const auto& c : cases) EXPECT_EQ(LongPathFromShort(c.Path), c.Long) << c.Path;

    // "Sub/.." disappears before the disk is examined. In the next line neu.kv does not exist, so
    // the walk gives an empty text and the normalised path is returned instead.
    EXPECT_EQ(ExpandLongFileName(d + "/Mein Ordner/Sub/../Rechnung.kv"), d + "/Mein Ordner/Rechnung.kv");
    EXPECT_EQ(ExpandLongFileName(d + "/Mein Ordner/./neu.kv"), d + "/Mein Ordner/neu.kv");
}

}  // namespace
}  // namespace kv::base
