// The same insert and read work through the engine-neutral layer on SQLite and on MySQL (a local
// MariaDB server started for the run, or the server named on the command line), with the times,
// what each engine does for one inserted row and how many round trips to a server that takes.
// Usage: kv_bench_engines [host port user password database]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <stdlib.h>

#include "database/sql_database.h"
#include "database/sql_table.h"
#include "tests/support/mariadb_server.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRows = 20000;

// The commands a MySQL session has sent its server, from the server's own counters. Every one of
// them but the statement close waits for the server's answer: one round trip each.
struct TServerCommands {
    std::int64_t Prepare = 0, Execute = 0, Reset = 0, Close = 0, Ping = 0;

    std::int64_t RoundTrips() const { return Prepare + Execute + Reset + Ping; }
    TServerCommands operator-(const TServerCommands& o) const {
        return {Prepare - o.Prepare, Execute - o.Execute, Reset - o.Reset, Close - o.Close, Ping - o.Ping};
    }
};

// Read with one text query, which itself counts as none of these commands.
TServerCommands ReadServerCommands(kv::db::TSQLDatabase& db) {
    std::map<std::string, std::int64_t> counters;
    auto rows = db.GetTable("SHOW SESSION STATUS WHERE Variable_name IN ('Com_stmt_prepare', "
                            "'Com_stmt_execute', 'Com_stmt_reset', 'Com_stmt_close', 'Com_admin_commands')",
                            true);
    for (; !rows->Eof(); rows->Next()) counters[rows->FieldAsWideString(0)] = std::stoll(rows->FieldAsWideString(1));
    // A ping counts as an administrative command.
    return {counters["Com_stmt_prepare"], counters["Com_stmt_execute"], counters["Com_stmt_reset"],
            counters["Com_stmt_close"], counters["Com_admin_commands"]};
}

struct TFigures {
    double InsertSeconds = 0;
    double BufferedReadSeconds = 0;
    double UnbufferedReadSeconds = 0;
    std::int64_t Sum = 0;
    TServerCommands InsertCommands;  // MySQL only
};

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TFigures Run(kv::db::TSQLDatabase& db) {
    TFigures figures;
    db.ExecSQL("DROP TABLE IF EXISTS BenchRows");
    db.ExecSQL("CREATE TABLE BenchRows (ID INTEGER PRIMARY KEY, Name TEXT, Amount DOUBLE)");
    const bool server = db.SQLDatabaseType() == kv::db::sqlDBMySQL;
    const TServerCommands commandsBefore = server ? ReadServerCommands(db) : TServerCommands{};
    auto start = Clock::now();
    db.BeginTransaction();
    kv::db::TSQLDatabaseStatement insert =
        db.PrepareStatement("INSERT INTO BenchRows (ID, Name, Amount) VALUES (?, ?, ?)");
    kv::db::TSQLBindValues values(3);
    values[0].FieldType = kv::db::ftInt64;
    values[1].FieldType = kv::db::ftText;
    values[2].FieldType = kv::db::ftDouble;
    for (int i = 1; i <= kRows; ++i) {
        values[0].Value = std::int64_t{i};
        values[1].Value = "Kunde Müller " + std::to_string(i);
        values[2].Value = i * 0.5;
        db.ExecSQL(insert, values);
    }
    db.FreePreparedStatement(insert);
    db.Commit();
    figures.InsertSeconds = Since(start);
    if (server) figures.InsertCommands = ReadServerCommands(db) - commandsBefore;
    for (bool buffered : {true, false}) {
        start = Clock::now();
        auto rows = db.GetTable("SELECT ID, Name, Amount FROM BenchRows ORDER BY ID", buffered);
        for (; !rows->Eof(); rows->Next())
            figures.Sum +=
                rows->FieldAsInt64(0) + static_cast<std::int64_t>(rows->FieldAsWideString(1).size());
        rows.reset();
        (buffered ? figures.BufferedReadSeconds : figures.UnbufferedReadSeconds) = Since(start);
    }
    db.ExecSQL("DROP TABLE BenchRows");
    return figures;
}

void Print(const char* engine, const TFigures& f) {
    std::printf("%-8s insert %.3f s (%.0f rows/s), read buffered %.3f s, unbuffered %.3f s, check %lld\n",
                engine, f.InsertSeconds, kRows / f.InsertSeconds, f.BufferedReadSeconds,
                f.UnbufferedReadSeconds, static_cast<long long>(f.Sum));
}

double PerRow(std::int64_t count) {
    return static_cast<double>(count) / kRows;
}

void PrintSQLiteInsertWork() {
    std::printf("SQLite   per inserted row: 0 round trips (the library runs in the program; the statement is "
                "prepared once, then bound, stepped and reset for each row)\n");
}

// The engine-neutral layer runs a prepared statement on MySQL by preparing, executing and closing a
// server statement for each call, as its design keeps; the server's counters show what that costs.
void PrintMySQLInsertWork(const TFigures& f) {
    const TServerCommands& c = f.InsertCommands;
    std::printf("MySQL    per inserted row: %.2f round trips (the server prepares, executes and closes a "
                "statement for each row: prepare %.2f, reset %.2f, execute %.2f, ping %.2f, close %.2f "
                "without answer)\n",
                PerRow(c.RoundTrips()), PerRow(c.Prepare), PerRow(c.Reset), PerRow(c.Execute), PerRow(c.Ping),
                PerRow(c.Close));
}

}  // namespace

int main(int argc, char** argv) {
    try {
        std::string pattern = (std::filesystem::temp_directory_path() / "kv-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return 1;
        kv::db::TDatabaseSettings sqlite;
        sqlite.SetSQlite(pattern, "bench.kv");
        std::printf("%d rows inserted in one transaction with a prepared statement, then read back\n", kRows);
        {
            kv::db::TSQLDatabase db(sqlite, false);
            Print("SQLite", Run(db));
            PrintSQLiteInsertWork();
        }
        std::filesystem::remove_all(pattern);

        std::unique_ptr<kv::test::TMariaDBServer> server;
        kv::db::TDatabaseSettings mysql;
        mysql.DatabaseType = kv::db::sqlDBMySQL;
        if (argc >= 6) {
            mysql.MySQLServerName = argv[1];
            mysql.MySQLServerPort = static_cast<std::uint16_t>(std::stoi(argv[2]));
            mysql.MySQLUserName = argv[3];
            mysql.MySQLPassword = argv[4];
            mysql.MySQLDBName = argv[5];
        } else {
            server = std::make_unique<kv::test::TMariaDBServer>();
            if (!server->Available()) {
                std::printf("MySQL    skipped: %s\n", server->SkipReason().c_str());
                return 0;
            }
            mysql.MySQLServerName = "127.0.0.1";
            mysql.MySQLServerPort = server->Port();
            mysql.MySQLUserName = "kv";
            mysql.MySQLPassword = server->Password();
            mysql.MySQLDBName = "kvtest";
        }
        kv::db::TSQLDatabase db(mysql, false);
        const TFigures figures = Run(db);
        Print("MySQL", figures);
        PrintMySQLInsertWork(figures);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "benchmark failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
