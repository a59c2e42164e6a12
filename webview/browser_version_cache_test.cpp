// Tests of the version each browser program reported, kept across runs of the program.
#include "webview/browser_version_cache.h"
#include "webview/webview_runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace kv::platform {
namespace {

namespace fs = std::filesystem;

// A stand-in browser program that answers --version and counts how often it was asked.
class BrowserVersionCache : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into this array, so it can't be a string literal.
        char pattern[] = "/tmp/kv-version-cache-XXXXXX";
        FDir = ::mkdtemp(pattern);
        fs::create_directories(FDir / "browser");
        // Stays unset when the variable was missing, so TearDown can tell that from an empty
        // value.
        if (const char* old = std::getenv("XDG_CACHE_HOME")) FOldCache = old;
        ::setenv("XDG_CACHE_HOME", (FDir / "cache").c_str(), 1);
    }
    void TearDown() override {
        if (FOldCache) ::setenv("XDG_CACHE_HOME", FOldCache->c_str(), 1);
        else ::unsetenv("XDG_CACHE_HOME");
        fs::remove_all(FDir);
    }
    // Replaces the program file, as a package update does.
    void InstallBrowser(const std::string& version) {
        const fs::path program = FDir / "browser" / "chromium";
        const fs::path fresh = FDir / "browser" / "chromium.new";
        // The script adds a line to "asked" on each run, whatever its arguments. The temporary
        // stream closes at the end of this statement, before the file is made executable and moved
        // into place.
        std::ofstream(fresh) << "#!/bin/sh\necho x >> '" << (FDir / "asked").string() << "'\necho 'Chromium "
                             << version << " built on Debian'\n";
        fs::permissions(fresh, fs::perms::owner_all);
        // The rename brings in a different file, so the stamp changes even if the size stays the
        // same.
        fs::rename(fresh, program);
    }
    // Before the first run there is no file, and the count is 0.
    int TimesAsked() const {
        std::ifstream in(FDir / "asked");
        return static_cast<int>(std::count(std::istreambuf_iterator<char>(in), {}, '\n'));
    }
    // Asks through the runtime, so the tests cover its use of the cache and not just the cache
    // class.
    std::string Version() {
        std::string version;
        EXPECT_EQ(WebViewRuntime::GetAvailableBrowserVersionString((FDir / "browser").string(), false, version), S_OK);
        return version;
    }

    fs::path FDir;
    std::optional<std::string> FOldCache;
};

TEST_F(BrowserVersionCache, TheBrowserIsAskedOnceUntilItsProgramFileChanges) {
    InstallBrowser("120.0.6099.224");
    EXPECT_EQ(Version(), "120.0.6099.224");
    // Answered from the cache: the count below stays at 1.
    EXPECT_EQ(Version(), "120.0.6099.224");
    EXPECT_EQ(TimesAsked(), 1);

    // The path is the same but the stamp is new, so the stored line no longer matches.
    InstallBrowser("121.0.6167.85");
    EXPECT_EQ(Version(), "121.0.6167.85");
    EXPECT_EQ(TimesAsked(), 2);

    // A damaged cache is only a miss: the browser is asked again and the file written anew.
    const fs::path file = TBrowserVersionCache().File();
    ASSERT_TRUE(fs::exists(file)) << file;
    // The first line has no tabs and is skipped; the second parses into three empty fields and
    // matches no program.
    std::ofstream(file, std::ios::trunc) << "garbage without tabs\n\t\t\n";
    EXPECT_EQ(Version(), "121.0.6167.85");
    EXPECT_EQ(TimesAsked(), 3);
    // The count staying at 3 shows that the miss before wrote a usable line again.
    EXPECT_EQ(Version(), "121.0.6167.85");
    EXPECT_EQ(TimesAsked(), 3);
}

TEST_F(BrowserVersionCache, EachProgramKeepsItsOwnLine) {
    // The "cache" folder does not exist yet; the first Store creates it.
    const TBrowserVersionCache cache(FDir / "cache" / "versions");
    cache.Store("/opt/a/chromium", "s1", "1.0");
    cache.Store("/opt/b/chromium", "s2", "2.0");
    // Replaces the s1 line of the same path and leaves the other program's alone.
    cache.Store("/opt/a/chromium", "s3", "3.0");
    EXPECT_EQ(cache.Find("/opt/a/chromium", "s3"), "3.0");
    EXPECT_EQ(cache.Find("/opt/a/chromium", "s1"), std::nullopt);
    EXPECT_EQ(cache.Find("/opt/b/chromium", "s2"), "2.0");
    // An empty stamp means an unreadable program file and misses even for a stored path.
    EXPECT_EQ(cache.Find("/opt/b/chromium", ""), std::nullopt);
}

}  // namespace
}  // namespace kv::platform
