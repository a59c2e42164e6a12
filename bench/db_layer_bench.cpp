// Inserts 100,000 rows into a project file and reads them back, once through the engine-neutral
// database layer and once directly through SQLite's C API, and prints the ratio of the writes and
// of the reads on their own (median of several rounds). Both sides do the same work: the C API side
// also copies every row out of the statement into a row buffer, as the layer's result table does,
// and hands the text out of it as a string of the caller's own, as the layer's field read does.
// Usage: kv_bench_db_layer [folder]   (default: a new folder below the system temp folder)
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>
#include <algorithm>

#include <sqlite3.h>
#include <stdlib.h>

#include "database/sql_database.h"
#include "database/sql_table.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRows = 100000;

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string NameOf(int i) {
    return "Kunde Müller " + std::to_string(i);
}

struct TTotals {
    double InsertSeconds = 0;
    // Processor time of this thread: what reading costs, without the waits for a busy machine's cores.
    double ReadSeconds = 0;
    double BufferedReadSeconds = 0;
    std::size_t BufferedTextBytes = 0;
    std::int64_t Sum = 0;
    std::size_t TextBytes = 0;
    double Amount = 0;
};

double ThroughLayer(const std::string& folder, const std::string& table, TTotals& totals) {
    kv::db::TDatabaseSettings settings;
    settings.SetSQlite(folder, "bench.kv");
    kv::db::TSQLDatabase db(settings, false);
    db.ExecSQL("CREATE TABLE " + table + " (ID INTEGER PRIMARY KEY, Name TEXT, Amount REAL)");
    auto start = Clock::now();
    db.BeginTransaction();
    kv::db::TSQLDatabaseStatement insert =
        db.PrepareStatement("INSERT INTO " + table + " (ID, Name, Amount) VALUES (?, ?, ?)");
    kv::db::TSQLBindValues values(3);
    values[0].FieldType = kv::db::ftInt64;
    values[1].FieldType = kv::db::ftText;
    values[2].FieldType = kv::db::ftDouble;
    for (int i = 1; i <= kRows; ++i) {
        values[0].Value = std::int64_t{i};
        values[1].Value = NameOf(i);
        values[2].Value = i * 0.5;
        db.ExecSQL(insert, values);
    }
    db.FreePreparedStatement(insert);
    db.Commit();
    totals.InsertSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double readStart = ThreadSeconds();
    // Rows read one by one, as the C API reads them below; the buffered form is timed on its own.
    auto rows = db.GetTable("SELECT ID, Name, Amount FROM " + table + " ORDER BY ID", false);
    for (; !rows->Eof(); rows->Next()) {
        totals.Sum += rows->FieldAsInt64(0);
        totals.TextBytes += rows->FieldAsWideString(1).size();
        totals.Amount += rows->FieldAsDouble(2);
    }
    rows.reset();
    totals.ReadSeconds = ThreadSeconds() - readStart;
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    auto bufferedStart = Clock::now();
    auto buffered = db.GetTable("SELECT ID, Name, Amount FROM " + table + " ORDER BY ID", true);
    for (; !buffered->Eof(); buffered->Next())
        totals.BufferedTextBytes += buffered->FieldAsWideString(1).size();
    buffered.reset();
    totals.BufferedReadSeconds = std::chrono::duration<double>(Clock::now() - bufferedStart).count();
    return seconds;
}

void Check(int result, sqlite3* db) {
    if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW) {
        std::fprintf(stderr, "SQLite error: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

double DirectlyThroughSQLite(const std::string& folder, const std::string& tableName, TTotals& totals) {
    sqlite3* db = nullptr;
    Check(sqlite3_open_v2((folder + "/bench.kv").c_str(), &db,
                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr),
          db);
    Check(sqlite3_exec(db, "PRAGMA journal_mode = TRUNCATE", nullptr, nullptr, nullptr), db);
    Check(sqlite3_exec(
              db, ("CREATE TABLE " + tableName + " (ID INTEGER PRIMARY KEY, Name TEXT, Amount REAL)").c_str(),
              nullptr, nullptr, nullptr),
          db);
    auto start = Clock::now();
    Check(sqlite3_exec(db, "BEGIN TRANSACTION", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* insert = nullptr;
    Check(
        sqlite3_prepare_v2(db, ("INSERT INTO " + tableName + " (ID, Name, Amount) VALUES (?, ?, ?)").c_str(),
                           -1, &insert, nullptr),
        db);
    for (int i = 1; i <= kRows; ++i) {
        std::string name = NameOf(i);
        sqlite3_bind_int64(insert, 1, i);
        sqlite3_bind_text(insert, 2, name.c_str(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_double(insert, 3, i * 0.5);
        Check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    totals.InsertSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double readStart = ThreadSeconds();
    sqlite3_stmt* select = nullptr;
    Check(sqlite3_prepare_v2(db, ("SELECT ID, Name, Amount FROM " + tableName + " ORDER BY ID").c_str(), -1,
                             &select, nullptr),
          db);
    // The row buffer: the values of the current row, as the layer's result table keeps them.
    std::vector<std::variant<std::int64_t, std::string, double>> row;
    while (sqlite3_step(select) == SQLITE_ROW) {
        row.clear();
        row.emplace_back(std::int64_t{sqlite3_column_int64(select, 0)});
        row.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(select, 1)),
                                     static_cast<std::size_t>(sqlite3_column_bytes(select, 1))));
        row.emplace_back(sqlite3_column_double(select, 2));
        // Handed to the caller as the layer hands its field: a text of the caller's own.
        totals.Sum += std::get<std::int64_t>(row[0]);
        std::string name = std::get<std::string>(row[1]);
        totals.TextBytes += name.size();
        totals.Amount += std::get<double>(row[2]);
    }
    sqlite3_finalize(select);
    totals.ReadSeconds = ThreadSeconds() - readStart;
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    sqlite3_close(db);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder;
    bool ownFolder = argc < 2;
    if (ownFolder) {
        std::string pattern = (std::filesystem::temp_directory_path() / "kv-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) return 1;
        folder = pattern;
    } else {
        folder = argv[1];
    }
    try {
        // Rounds taking turns, each into tables of its own, so the file's growth and the disk's
        // flushes weigh on both alike; the median of each side's writes and reads counts.
        constexpr int kRounds = 9;
        std::vector<double> layerWrites, layerReads, directWrites, directReads;
        TTotals layerTotals, directTotals;
        for (int round = 1; round <= kRounds; ++round) {
            TTotals layerRound, directRound;
            ThroughLayer(folder, "LayerRows" + std::to_string(round), layerRound);
            DirectlyThroughSQLite(folder, "DirectRows" + std::to_string(round), directRound);
            layerWrites.push_back(layerRound.InsertSeconds);
            layerReads.push_back(layerRound.ReadSeconds);
            directWrites.push_back(directRound.InsertSeconds);
            directReads.push_back(directRound.ReadSeconds);
            layerTotals = layerRound;
            directTotals = directRound;
        }
        auto median = [](std::vector<double> samples) {
            std::sort(samples.begin(), samples.end());
            return samples[samples.size() / 2];
        };
        bool same = layerTotals.Sum == directTotals.Sum && layerTotals.TextBytes == directTotals.TextBytes &&
                    layerTotals.Amount == directTotals.Amount &&
                    layerTotals.BufferedTextBytes == directTotals.TextBytes;
        const double lw = median(layerWrites), lr = median(layerReads), dw = median(directWrites),
                     dr = median(directReads);
        std::printf("rows: %d inserted and read back, median of %d rounds, file %s/bench.kv\n", kRows, kRounds,
                    folder.c_str());
        std::printf("(insert: elapsed time, it waits for the disk; read: processor time of the thread)\n");
        std::printf("engine-neutral layer: insert %.3f s, read %.3f s\n", lw, lr);
        std::printf("SQLite C API:         insert %.3f s, read %.3f s\n", dw, dr);
        std::printf("write ratio: %.2fx (target: at most 1.30x)\n", lw / dw);
        std::printf("read ratio:  %.2fx (target: at most 1.30x)\n", lr / dr);
        std::printf("the same rows read into a buffered table: %.3f s\n", layerTotals.BufferedReadSeconds);
        std::printf("results agree: %s\n", same ? "yes" : "NO");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "benchmark failed: %s\n", error.what());
        return 1;
    }
    if (ownFolder) std::filesystem::remove_all(folder);
    return 0;
}
