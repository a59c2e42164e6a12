// The same insert and read work through the engine-neutral layer on SQLite and on MySQL (a local
// MariaDB server started for the run, or the server named on the command line), with the times.
// Usage: kv_bench_engines [host port user password database]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <stdlib.h>

#include "database/sql_database.h"
#include "database/sql_table.h"
#include "tests/support/mariadb_server.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRows = 20000;

struct TFigures {
    double InsertSeconds = 0;
    double BufferedReadSeconds = 0;
    double UnbufferedReadSeconds = 0;
    std::int64_t Sum = 0;
};

double Since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TFigures Run(kv::db::TSQLDatabase& db) {
    TFigures figures;
    db.ExecSQL("DROP TABLE IF EXISTS BenchRows");
    db.ExecSQL("CREATE TABLE BenchRows (ID INTEGER PRIMARY KEY, Name TEXT, Amount DOUBLE)");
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
        Print("MySQL", Run(db));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "benchmark failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
