// Tests of where a run's folders lie and what of a browser goes with them.
#include "base/run_folders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

namespace kv::base::RunFolders {
namespace {

namespace fs = std::filesystem;

// A temp folder up to the limit keeps the browsers' profiles; a deeper one sends them to /tmp, where
// their paths stay short, private and unguessable. The CGI scripts' folders stay in the temp folder.
TEST(RunFolders, BrowserProfilesLieInTheTempFolderUpToItsLimitAndInTmpBeyond) {
    test::TTempDir dir;
    struct TCase {
        std::size_t Length;
        bool InTmp;
    } cases[] = {{kBrowserTempFolderLimit, false}, {kBrowserTempFolderLimit + 1, true}, {520, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Length);
        if ((dir / "t").string().size() + 1 >= c.Length) {
            std::cerr << "skipped: the test's folder is deeper than " << c.Length
                      << " characters: " << dir.Path() << "\n";
            continue;
        }
        const fs::path temp = test::MakeDeepFolder(dir, "t", c.Length);
        ASSERT_EQ(temp.string().size(), c.Length);
        test::TScopedEnvironment environment({{"TMPDIR", temp.string()}});
        const fs::path profiles = MakeForBrowsers("kv-browser-");
        ASSERT_FALSE(profiles.empty());
        EXPECT_EQ(profiles.parent_path(), c.InTmp ? fs::path(kShortTempFolder) : temp);
        struct stat info {};
        ASSERT_EQ(::lstat(profiles.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(info.st_uid, ::geteuid());
        EXPECT_TRUE(fs::exists(profiles / "maker"));
        const fs::path cgi = Make(kCGIPrefix);
        EXPECT_EQ(cgi.parent_path(), temp);
        EXPECT_TRUE(Remove(profiles));
        EXPECT_TRUE(Remove(cgi));
    }
}

// Records a maker that has ended for folder: a child of the test's that ended.
void RecordEndedMaker(const fs::path& folder) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    std::error_code ec;
    const std::string pidNamespace = fs::read_symlink("/proc/self/ns/pid", ec).string();
    test::WriteWholeFile(folder / "maker", std::to_string(child) + " 1 " + pidNamespace + "\n");
}

// A run killed under a deep temp folder leaves its profiles in /tmp: the next start with such a temp
// folder removes them, as it removes those in the temp folder.
TEST(RunFolders, AStartUnderADeepTempFolderRemovesTheProfilesOfKilledRunsInTmp) {
    test::TTempDir dir;
    const fs::path temp = test::MakeDeepFolder(dir, "tief", 520);
    test::TScopedEnvironment environment({{"TMPDIR", temp.string()}});
    const fs::path profiles = MakeForBrowsers("kv-browser-");
    ASSERT_EQ(profiles.parent_path(), fs::path(kShortTempFolder));
    fs::create_directories(profiles / "kv0" / "Default");
    RecordEndedMaker(profiles);

    EXPECT_GE(RemoveAbandoned(), 1);
    EXPECT_FALSE(fs::exists(profiles));
    if (fs::exists(profiles)) Remove(profiles);
}

// A helper of a killed run still at work (a browser ends a moment after its maker) writes into the
// run's folder while a start removes it: the folder goes, or it keeps its record and goes with the
// next start once nothing writes any more. Never does it stay without its record, which no start
// would remove.
TEST(RunFolders, AFolderWrittenIntoWhileItIsRemovedKeepsItsRecordUntilItGoes) {
    test::TTempDir dir;
    test::TScopedEnvironment environment({{"TMPDIR", dir.Path().string()}});
    const fs::path folder = Make(kCGIPrefix);
    ASSERT_FALSE(folder.empty());
    RecordEndedMaker(folder);

    // Writes inside the folder as long as it is there, never making the folder itself anew.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int n = 0; !stop; ++n) {
            const fs::path profile = folder / "kv0";
            ::mkdir(profile.c_str(), 0700);
            const int fd = ::open((profile / std::to_string(n)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd >= 0) ::close(fd);
        }
    });
    int withoutRecord = 0;
    for (int round = 0; round < 300 && fs::exists(folder); ++round) {
        RemoveAbandoned(dir.Path());
        if (fs::exists(folder) && !fs::exists(folder / "maker")) ++withoutRecord;
    }
    stop = true;
    writer.join();
    EXPECT_EQ(withoutRecord, 0);
    RemoveAbandoned(dir.Path());
    EXPECT_FALSE(fs::exists(folder));
}

// What a browser ended before it had quit leaves outside its profile: its socket folder, found by the
// profile's link, and only when it is this user's folder named as the browser names it.
TEST(RunFolders, ABrowsersSocketFolderIsFoundByItsLinkAndOnlyItsOwnIsRemoved) {
    test::TTempDir dir;
    const fs::path profile = dir / "profile";
    fs::create_directories(profile);
    const auto linkTo = [&](const fs::path& target) {
        fs::remove(profile / "SingletonSocket");
        fs::create_symlink(target, profile / "SingletonSocket");
    };
    const fs::path own = dir / "org.chromium.Chromium.a1B2c3";
    fs::create_directories(own);
    test::WriteWholeFile(own / "SingletonCookie", "");
    linkTo(own / "SingletonSocket");
    EXPECT_EQ(LinkedBrowserSocketFolder(profile), own);
    RemoveBrowserSocketFolder(LinkedBrowserSocketFolder(profile));
    EXPECT_FALSE(fs::exists(own));

    // A folder of another name, a link named as the browser names its folder, a relative link.
    const fs::path other = dir / "Dokumente";
    fs::create_directories(other);
    const fs::path disguised = dir / "org.chromium.Chromium.x";
    fs::create_directory_symlink(other, disguised);
    for (const fs::path& target : {other / "SingletonSocket", disguised / "SingletonSocket",
                                   fs::path("org.chromium.Chromium.a1B2c3/SingletonSocket")}) {
        SCOPED_TRACE(target.string());
        linkTo(target);
        EXPECT_EQ(LinkedBrowserSocketFolder(profile), fs::path());
    }
    RemoveBrowserSocketFolder(disguised);
    EXPECT_TRUE(fs::exists(disguised));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_EQ(LinkedBrowserSocketFolder(dir / "no profile"), fs::path());
}

}  // namespace
}  // namespace kv::base::RunFolders
