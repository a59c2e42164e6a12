// Runs of the tools that were killed leave their temp folders (an invoice's PDF as Base64 in
// "kv-cgi-...", a browser profile in "kv-pdf-browser-..."); the next start of any tool removes
// them, and leaves those of runs that still go on.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/environment.h"
#include "tests/support/sqlite_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"
#include "tests/support/wait_limit.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool WaitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + kv::test::WaitLimit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// The folders in folder whose names begin with prefix.
std::vector<fs::path> FoldersStartingWith(const fs::path& folder, const std::string& prefix) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind(prefix, 0) == 0) found.push_back(entry.path());
    return found;
}

// A tool started in the background, its output dropped; killed with SIGKILL unless it has ended.
class TBackgroundTool {
public:
    explicit TBackgroundTool(std::vector<std::string> arguments) {
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        EXPECT_EQ(::posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~TBackgroundTool() { Kill(); }
    void Kill() {
        if (FPid <= 0) return;
        ::kill(FPid, SIGKILL);
        ::waitpid(FPid, nullptr, 0);
        FPid = -1;
    }
    pid_t Pid() const { return FPid; }

private:
    pid_t FPid = -1;
};

// True while some process still names text on its command line (a killed tool's browser).
bool AnyProcessNames(const std::string& text) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

std::string OwnStartTime() {
    std::ifstream in("/proc/self/stat");
    std::string stat;
    std::getline(in, stat);
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int number = 3; number <= 22; ++number) fields >> field;
    return field;
}

TEST(KvTools, AStartRemovesTheTempFoldersOfKilledRunsAndKeepsThoseOfRunningOnes) {
    kv::test::TTempDir sandbox;
    const fs::path temp = sandbox / "tmp";
    fs::create_directories(temp);
    kv::test::TScopedEnvironment environment({{"TMPDIR", temp.string()}});

    // A project with one document; the e-invoice tool's PHP stands in for a script that takes long.
    const std::string project = (sandbox / "p.kv").string();
    ASSERT_EQ(kv::test::RunTool(KV_REQUEST_TOOL, "'" + project + "' GET /init.php").ExitCode, 0);
    kv::test::ExecSql(project, "INSERT INTO Documents (DocumentType, DocumentNumber) VALUES ('Invoice', 'RE-1')");
    const fs::path ui = sandbox / "ui";
    fs::create_directories(ui / "php83_x64");
    kv::test::WriteWholeFile(ui / "zugferdcreate.php", "");
    const fs::path cgiPids = sandbox / "cgi-pids";
    // The scripts the e-invoice runs wait for end with the test, also when it fails.
    struct TScriptsKiller {
        fs::path PidFile;
        ~TScriptsKiller() {
            std::ifstream pids(PidFile);
            for (pid_t pid; pids >> pid;) ::kill(-pid, SIGKILL);
        }
    } scriptsKiller{cgiPids};
    kv::test::WriteWholeFile(ui / "php83_x64" / "php-cgi",
                             "#!/bin/sh\necho $$ >> '" + cgiPids.string() + "'\nexec sleep 120\n");
    fs::permissions(ui / "php83_x64" / "php-cgi", fs::perms::owner_all);
    // The invoice's PDF is large enough to travel to the script in a parameter file.
    kv::test::WriteWholeFile(sandbox / "in.pdf", "%PDF-1.7\n" + std::string(100 * 1024, 'x'));
    const std::vector<std::string> einvoice = {KV_EINVOICE_TOOL, project, "1", "--profile", "EN16931",
                                               "--pdf", (sandbox / "in.pdf").string(), (sandbox / "out.pdf").string(),
                                               "--ui", ui.string()};

    // Two e-invoice runs waiting for their script, and a PDF run whose browser starts. Every start
    // sweeps, so the runs are killed only once all have started: the first e-invoice run and the
    // PDF run. The PDF run is started last and killed as soon as its folder holds its record: left
    // alone, it may end by itself meanwhile (a fast refusal), and a run that ends normally removes
    // its folder while its browser may still write there.
    // A folder is made first and gets its maker's record just after: a folder without a record may be
    // one being made, which no sweep may take for an ended run's (only one left unchanged for long).
    auto madeWithRecord = [&](const std::string& prefix, std::size_t count) {
        const std::vector<fs::path> folders = FoldersStartingWith(temp, prefix);
        return folders.size() == count &&
               std::all_of(folders.begin(), folders.end(), [](const fs::path& f) { return fs::exists(f / "maker"); });
    };
    TBackgroundTool killedEInvoice(einvoice);
    ASSERT_TRUE(WaitFor([&] { return madeWithRecord("kv-cgi-", 1); }));
    const fs::path killedCgi = FoldersStartingWith(temp, "kv-cgi-").front();
    TBackgroundTool runningEInvoice(einvoice);
    ASSERT_TRUE(WaitFor([&] { return madeWithRecord("kv-cgi-", 2); }));
    fs::path runningEInvoiceFolder;
    for (const fs::path& folder : FoldersStartingWith(temp, "kv-cgi-"))
        if (folder != killedCgi) runningEInvoiceFolder = folder;
    TBackgroundTool killedPdf({KV_PDF_TOOL, project, "1", (sandbox / "out.pdf").string()});
    ASSERT_TRUE(WaitFor([&] { return madeWithRecord("kv-pdf-browser-", 1); }));
    const fs::path killedProfile = FoldersStartingWith(temp, "kv-pdf-browser-").front();
    killedEInvoice.Kill();
    killedPdf.Kill();
    // The killed run's browser notices the closed pipe and ends; no process uses the profile any more.
    ASSERT_TRUE(WaitFor([&] { return !AnyProcessNames(killedProfile.string()); }));
    // The killed e-invoice run's script goes on in its temp folder: a start keeps the folder for it.
    ASSERT_TRUE(WaitFor([&] { return !kv::test::ReadWholeFile(killedCgi / "maker").empty(); }));
    kv::test::TToolRun early = kv::test::RunTool(KV_REQUEST_TOOL, "'" + project + "' GET /init.php");
    EXPECT_EQ(early.ExitCode, 0) << early.Errors;
    EXPECT_TRUE(fs::exists(killedCgi / "maker")) << "the folder of a script that still runs";
    EXPECT_FALSE(fs::exists(killedProfile)) << "the killed PDF run's browser profile";
    // Then the script is killed too, as the tool's was; the system collects it.
    std::istringstream record(kv::test::ReadWholeFile(killedCgi / "maker"));
    std::string makerLine;
    pid_t script = 0;
    std::getline(record, makerLine);
    record >> script;
    ASSERT_GT(script, 0) << record.str();
    ::kill(-script, SIGKILL);
    ASSERT_TRUE(WaitFor([&] { return !fs::exists("/proc/" + std::to_string(script)); }));

    // A folder naming a running process, but one that started at another time: the process id was
    // given again after its maker ended.
    std::error_code ec;
    const std::string pidNamespace = fs::read_symlink("/proc/self/ns/pid", ec).string();
    const fs::path reused = temp / "kv-cgi-reused";
    fs::create_directories(reused);
    kv::test::WriteWholeFile(reused / "parameter1", "JVBERi0x");
    kv::test::WriteWholeFile(reused / "maker", std::to_string(::getpid()) + " 1 " + pidNamespace + "\n");
    // This test's own run folder, and one that names no maker (being set up, or someone else's).
    const fs::path own = temp / "kv-cgi-own";
    fs::create_directories(own);
    kv::test::WriteWholeFile(own / "maker", std::to_string(::getpid()) + " " + OwnStartTime() + " " + pidNamespace + "\n");
    const fs::path unnamed = temp / "kv-cgi-unnamed";
    fs::create_directories(unnamed);

    // Folders without a record, as a run killed while it made its folder leaves them (before the
    // record, or with the record half written) and as others may look. An hour unchanged is far past
    // any making; the folders of runs that still go on count as running however old they are.
    const auto anHourAgo = fs::file_time_type::clock::now() - 1h;
    struct TUnrecorded {
        const char* Name;
        const char* File;  // nullptr: the folder is empty
        bool Old;
        bool Swept;
        const char* What;
    };
    const std::vector<TUnrecorded> unrecorded = {
        {"kv-cgi-q7Rt2x", nullptr, true, true, "a parameter folder killed before its record"},
        {"kv-cgi-Zk03pA", "maker.new", true, true, "a parameter folder killed while its record was written"},
        {"kv-pdf-browser-a1B2c3", nullptr, true, true, "a profile folder killed before its record"},
        {"kv-cgi-Jm8wQe", nullptr, false, false, "a folder being made just now"},
        {"kv-cgi-Lp4sVn", "parameter1", true, false, "a folder that holds more than a run's making leaves"},
        {"kv-cgi-unnamed-old", nullptr, true, false, "a name that no run gives its folder"},
        {"notes-browser-x", nullptr, true, false, "another program's folder"},
    };
    for (const TUnrecorded& folder : unrecorded) {
        fs::create_directories(temp / folder.Name);
        if (folder.File) kv::test::WriteWholeFile(temp / folder.Name / folder.File, "4711 ");
        if (folder.Old) fs::last_write_time(temp / folder.Name, anHourAgo);
    }
    for (const fs::path& folder : {own, runningEInvoiceFolder}) fs::last_write_time(folder, anHourAgo);

    ASSERT_TRUE(fs::exists(killedCgi / "maker"));
    kv::test::TToolRun request = kv::test::RunTool(KV_REQUEST_TOOL, "'" + project + "' GET /init.php");
    EXPECT_EQ(request.ExitCode, 0) << request.Errors;
    EXPECT_FALSE(fs::exists(killedCgi)) << "the killed e-invoice run's parameter folder";
    EXPECT_FALSE(fs::exists(reused)) << "a folder whose maker's process id was given again";
    EXPECT_TRUE(fs::exists(runningEInvoiceFolder / "maker")) << "the running e-invoice run's";
    EXPECT_TRUE(fs::exists(own / "maker"));
    EXPECT_TRUE(fs::exists(unnamed));
    for (const TUnrecorded& folder : unrecorded)
        EXPECT_EQ(fs::exists(temp / folder.Name), !folder.Swept) << folder.What << ": " << folder.Name;
}

}  // namespace
