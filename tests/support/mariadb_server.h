#pragma once

#include <filesystem>
#include <string>

#include <sys/types.h>

namespace kv::test {

// A throwaway MariaDB server for one test program: a fresh data folder below the temp folder, a
// free port on 127.0.0.1, started once and stopped (folder removed) when the object dies. Works
// as root (CI) and as a normal user. When mariadbd is not installed, Available() is false and
// SkipReason() says why; tests skip with it.
//
// The server has the database "kvtest" (utf8mb4) with the user "kv", who may do everything, and
// the database "kvbare" with the user "kvlimited", who may not create stored routines.
class TMariaDBServer {
public:
    TMariaDBServer();
    ~TMariaDBServer();
    TMariaDBServer(const TMariaDBServer&) = delete;
    TMariaDBServer& operator=(const TMariaDBServer&) = delete;

    bool Available() const { return FPid > 0; }
    const std::string& SkipReason() const { return FSkipReason; }
    std::uint16_t Port() const { return FPort; }
    const std::string& Password() const { return FPassword; }
    const std::string& LimitedPassword() const { return FLimitedPassword; }

    // Runs SQL as the server's root user through the command-line client; raises on failure.
    // Returns the output (tab-separated, no column names).
    std::string ExecuteAsRoot(const std::string& sql) const;

    // The one server of this test program, started on first use.
    static TMariaDBServer& Shared();

private:
    bool Start(std::string& error);
    void Stop();

    std::filesystem::path FFolder;
    std::string FDaemon, FInstaller, FClient;
    pid_t FPid = -1;
    std::uint16_t FPort = 0;
    std::string FPassword, FLimitedPassword;
    std::string FSkipReason;
};

}  // namespace kv::test
