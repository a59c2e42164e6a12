// Tests of private folders for the browsers' profiles.
#include "webview/user_data_folder.h"
#include "webview/webview_test_page.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace kv::platform {
namespace {

using namespace std::chrono_literals;
using test::WebViewPage;
constexpr const char* kChildMode = "KV_TEST_USER_DATA_FOLDER_CHILD";

// The other process of the tests below: this test program started again with kChildMode set. It
// makes its profile folder the way every browser does, then either waits to be killed ("hold") or
// ends normally ("start").
TEST(UserDataFolderChild, MakesItsFolderAndHoldsIt) {
    const char* mode = std::getenv(kChildMode);
    if (!mode) GTEST_SKIP() << "runs only as the child of the tests below";
    ASSERT_FALSE(UserDataFolders::Create("kv0").empty());
    if (std::string(mode) == "hold")
        for (;;) std::this_thread::sleep_for(1s);
}

pid_t StartChild(const std::filesystem::path& tempFolder, const char* mode) {
    std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=UserDataFolderChild.MakesItsFolderAndHoldsIt";
    std::vector<std::string> environment = {"TMPDIR=" + tempFolder.string(), std::string(kChildMode) + "=" + mode};
    for (char** entry = environ; *entry; ++entry)
        if (std::string(*entry).rfind("TMPDIR=", 0) != 0) environment.push_back(*entry);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* argv[] = {program.data(), filter.data(), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    return pid;
}

std::vector<std::filesystem::path> ProfileFolders(const std::filesystem::path& tempFolder) {
    std::vector<std::filesystem::path> folders;
    for (const auto& entry : std::filesystem::directory_iterator(tempFolder))
        if (std::filesystem::exists(entry.path() / "kv0")) folders.push_back(entry.path());
    return folders;
}

bool WaitFor(const std::function<bool()>& done) {
    // A cap for a stuck child, not a speed check.
    for (int i = 0; i < 1200 && !done(); ++i) std::this_thread::sleep_for(50ms);
    return done();
}

TEST(UserDataFolders, AProcessThatWasKilledHasItsFolderRemovedByTheNextOne) {
    kv::test::TTempDir temp;
    pid_t killed = StartChild(temp.Path(), "hold");
    ASSERT_TRUE(WaitFor([&] { return ProfileFolders(temp.Path()).size() == 1; }));
    const std::filesystem::path abandoned = ProfileFolders(temp.Path()).front();
    pid_t living = StartChild(temp.Path(), "hold");
    ASSERT_TRUE(WaitFor([&] { return ProfileFolders(temp.Path()).size() == 2; }));
    ::kill(killed, SIGKILL);
    ::waitpid(killed, nullptr, 0);
    // A folder that names no maker (another program's, or one being set up) is not touched.
    std::filesystem::create_directories(temp / "kv-browser-foreign" / "kv0");

    pid_t next = StartChild(temp.Path(), "start");
    int status = 0;
    ::waitpid(next, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(std::filesystem::exists(abandoned)) << "the killed process's folder";
    EXPECT_EQ(ProfileFolders(temp.Path()).size(), 2u) << "the living process's folder and the foreign one stay";
    ::kill(living, SIGKILL);
    ::waitpid(living, nullptr, 0);
}

// The temporary folder a process was started with; empty when it got none.
std::string TemporaryFolderOf(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    std::string temp;
    for (std::string entry; std::getline(in, entry, '\0');)
        if (entry.rfind("TMPDIR=", 0) == 0) temp = entry.substr(7);
    return temp;
}

// The browser keeps its own temporary files inside its profile folder, so they go with it: also when
// the profile lies deeper than a socket path may reach, as it does below a deep temporary folder or
// for a program of a long name.
TEST_F(WebViewPage, TheBrowserKeepsItsTemporaryFilesInItsProfile) {
    FPages["/index.html"] = "<title>x</title>";
    const std::filesystem::path shallow = FFolder;
    for (const std::filesystem::path& profile : {shallow, shallow / std::string(64, 'd')}) {
        SCOPED_TRACE(profile.string());
        FFolder = profile;
        Start();
        if (HasFatalFailure()) return;
        EXPECT_EQ(TemporaryFolderOf(FEnvironment->BrowserProcessId()), (profile / "t").string());
        FController.reset();
        FEnvironment->CloseBrowser(2000);
        FEnvironment.reset();
    }
}

}  // namespace
}  // namespace kv::platform
