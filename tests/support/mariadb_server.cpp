// A throwaway MariaDB server for one test program.
#include "tests/support/mariadb_server.h"

#include "tests/support/free_port.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kv::test {

namespace {

namespace fs = std::filesystem;

// PATH is searched before the fixed folders, which cover the sbin folders that a normal user's
// PATH often lacks. An empty result means not found.
std::string FindProgram(const std::string& name) {
    std::vector<std::string> folders;
    if (const char* path = std::getenv("PATH")) {
        std::string list = path;
        // For "/a:/b" the first cut is at 2 and the second at the list's length, 5; start then
        // becomes 6 and ends the loop. An empty part is kept here and passed over in the search
        // below.
        for (std::size_t start = 0, end; start <= list.size(); start = end + 1) {
            end = list.find(':', start);
            if (end == std::string::npos) end = list.size();
            folders.push_back(list.substr(start, end - start));
        }
    }
    for (const char* extra : {"/usr/sbin", "/usr/bin", "/usr/libexec", "/usr/local/sbin", "/usr/local/bin"})
        folders.push_back(extra);
    for (const std::string& folder : folders) {
        fs::path candidate = fs::path(folder) / name;
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

// The secret has letters and digits only, so Start can put it between single quotes in SQL without
// escaping.
std::string RandomSecret() {
    static const char letters[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::random_device device;
    std::string secret;
    // sizeof counts the closing zero byte of the array, hence the minus one.
    for (int i = 0; i < 24; ++i) secret += letters[device() % (sizeof letters - 1)];
    return secret;
}

// Runs a program with its output to a file and waits for it; stdin from inputFile when given.
int RunAndWait(const std::vector<std::string>& argv, const fs::path& outputFile,
               const fs::path& inputFile = {}) {
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Both output streams go to the same file, so the text read back afterwards includes the
        // program's error messages.
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        if (!inputFile.empty()) {
            int in = open(inputFile.c_str(), O_RDONLY);
            if (in >= 0) dup2(in, 0);
        }
        // execv needs an array that ends in a null pointer. It does not search PATH, so argv[0]
        // must be the full path that FindProgram returned.
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // _exit skips the exit handlers and the stdio buffers the child copied from the test
        // program, which would otherwise run or be written twice.
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    // A normal end gives the exit code, such as 127 when execv failed; a program ended by a signal
    // gives -1, like a failed fork.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened reads as empty text, so callers can ask for a log that was never
// written.
std::string ReadFile(const fs::path& file) {
    std::string text;
    if (FILE* f = std::fopen(file.c_str(), "rb")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

}  // namespace

// Construction ends in one of three ways: a running server, a skip reason with FPid still -1, or
// an exception when the programs are there but the server does not start.
TMariaDBServer::TMariaDBServer() {
    FDaemon = FindProgram("mariadbd");
    FInstaller = FindProgram("mariadb-install-db");
    FClient = FindProgram("mariadb");
    if (FDaemon.empty() || FInstaller.empty() || FClient.empty()) {
        FSkipReason = "mariadbd, mariadb-install-db or mariadb is not installed (Debian: mariadb-server)";
        return;
    }
    char pattern[] = "/tmp/kv-mariadb-XXXXXX";
    const char* base = std::getenv("TMPDIR");
    // The folder also holds the server's Unix socket, whose path Linux limits to 108 bytes. A
    // TMPDIR of 59 characters plus 18 for the folder and 5 for "/sock" makes 82; a longer TMPDIR
    // gives way to /tmp.
    std::string folderPattern =
        (base && *base && std::string(base).size() < 60 ? std::string(base) : "/tmp") + "/kv-mariadb-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable copy with a closing zero.
    std::vector<char> buffer(folderPattern.begin(), folderPattern.end());
    buffer.push_back('\0');
    char* made = mkdtemp(buffer.data());
    // The second try covers a TMPDIR that does not exist or cannot be written to.
    if (made == nullptr) made = mkdtemp(pattern);
    if (made == nullptr) {
        FSkipReason = "no temporary folder for the MariaDB data";
        return;
    }
    FFolder = made;
    FPassword = RandomSecret();
    FLimitedPassword = RandomSecret();
    std::string error;
    // A port taken between the look-up and the start is tried again with another one.
    for (int attempt = 0; attempt < 3; ++attempt)
        if (Start(error)) return;
    // A constructor that throws does not get its destructor run, so the clean-up is called here.
    Stop();
    throw std::runtime_error("the test MariaDB server did not start: " + error);
}

TMariaDBServer::~TMariaDBServer() {
    Stop();
}

bool TMariaDBServer::Start(std::string& error) {
    const bool root = geteuid() == 0;
    fs::path data = FFolder / "data";
    // An existing data folder is used again by a later attempt. A failed installation removes it,
    // so that half-made data is not taken for a finished one.
    if (!fs::exists(data)) {
        // The "normal" method sets root up without a password, which lets ExecuteAsRoot log in
        // whichever system user runs the tests.
        std::vector<std::string> install = {FInstaller, "--no-defaults", "--datadir=" + data.string(),
                                            "--auth-root-authentication-method=normal", "--skip-test-db"};
        if (root) install.push_back("--user=root");
        if (RunAndWait(install, FFolder / "install.log") != 0) {
            error = ReadFile(FFolder / "install.log");
            fs::remove_all(data);
            return false;
        }
    }
    FPort = FreeLoopbackPort();
    fs::path socketFile = FFolder / "sock";
    std::vector<std::string> argv = {FDaemon,
                                     "--no-defaults",
                                     "--datadir=" + data.string(),
                                     "--socket=" + socketFile.string(),
                                     "--port=" + std::to_string(FPort),
                                     "--bind-address=127.0.0.1",
                                     "--pid-file=" + (FFolder / "pid").string(),
                                     "--log-error=" + (FFolder / "error.log").string(),
                                     "--default-time-zone=+00:00",
                                     "--innodb-buffer-pool-size=16M",
                                     "--innodb-log-file-size=16M",
                                     "--skip-log-bin",
                                     "--max-connections=50"};
    // mariadbd refuses to run as the system's root unless it is told to by name.
    if (root) argv.push_back("--user=root");
    pid_t pid = fork();
    if (pid == 0) {
        // The server ends with the test program, also when the program crashes.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
        }
        // Both argv and its strings stay alive in the child's copy of memory until execv replaces
        // it.
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    if (pid < 0) {
        error = "fork failed";
        return false;
    }
    FPid = pid;
    // The wait ends when the server has exited, when the set-up SQL has succeeded, or after 60
    // seconds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // With WNOHANG, waitpid returns the pid only once the server has ended, for instance
        // because its port was taken. The child is then reaped, so FPid is reset to keep Stop from
        // signalling a number that may belong to another process.
        if (waitpid(FPid, &status, WNOHANG) == FPid) {
            FPid = -1;
            error = ReadFile(FFolder / "error.log");
            return false;
        }
        // The socket file alone does not prove that the server answers. If the client fails, the
        // exception is kept as the error and the loop tries again after 100 ms.
        if (fs::exists(socketFile)) {
            try {
                ExecuteAsRoot(
                    "CREATE DATABASE kvtest CHARACTER SET utf8mb4;"
                    "CREATE DATABASE kvbare CHARACTER SET utf8mb4;"
                    "CREATE USER 'kv'@'127.0.0.1' IDENTIFIED BY '" +
                    FPassword +
                    "';"
                    "GRANT ALL PRIVILEGES ON *.* TO 'kv'@'127.0.0.1';"
                    "CREATE USER 'kvlimited'@'127.0.0.1' IDENTIFIED BY '" +
                    FLimitedPassword +
                    "';"
                    "GRANT SELECT, INSERT, UPDATE, DELETE, CREATE, DROP, INDEX, ALTER ON kvbare.* TO "
                    "'kvlimited'@'127.0.0.1';");
                return true;
            } catch (const std::exception& failure) {
                error = failure.what();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    Stop();
    if (error.empty()) error = "no answer within 60 seconds: " + ReadFile(FFolder / "error.log");
    return false;
}

// A second call does nothing more to the process, since FPid is back at -1 after the first.
void TMariaDBServer::Stop() {
    if (FPid > 0) {
        kill(FPid, SIGTERM);
        int status = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // waitpid returns 0 while the server still runs. After 30 seconds it is killed, and the
        // blocking wait then reaps it.
        while (waitpid(FPid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(FPid, SIGKILL);
                waitpid(FPid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        FPid = -1;
    }
    if (!FFolder.empty()) {
        // The error code form reports a failed removal without a filesystem_error, which must not
        // leave the destructor.
        std::error_code ignored;
        fs::remove_all(FFolder, ignored);
    }
}

// The SQL travels as the client's standard input, not on its command line. Each call uses the same
// two files in FFolder, so calls must not overlap.
std::string TMariaDBServer::ExecuteAsRoot(const std::string& sql) const {
    fs::path input = FFolder / "statement.sql";
    fs::path output = FFolder / "statement.out";
    {
        // The file is closed before the client starts, so that no SQL is left in the stdio buffer.
        FILE* f = std::fopen(input.c_str(), "wb");
        if (f == nullptr) throw std::runtime_error("cannot write " + input.string());
        std::fwrite(sql.data(), 1, sql.size(), f);
        std::fclose(f);
    }
    int code = RunAndWait({FClient, "--no-defaults", "--socket=" + (FFolder / "sock").string(), "--user=root",
                           "--batch", "--skip-column-names"},
                          output, input);
    std::string text = ReadFile(output);
    // The output file also holds the error stream, so the exception carries the client's own
    // message.
    if (code != 0) throw std::runtime_error("mariadb failed (" + std::to_string(code) + "): " + text);
    return text;
}

TMariaDBServer& TMariaDBServer::Shared() {
    // The first call builds the server, and the language keeps concurrent first calls from
    // building two. If the constructor throws, the next call tries again; otherwise the object
    // lives until the program exits.
    static TMariaDBServer server;
    return server;
}

}  // namespace kv::test
