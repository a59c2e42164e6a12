// Inserts 100,000 rows into a project file and reads them back, once through the engine-neutral
// database layer and once directly through SQLite's C API, and prints the ratio of the writes and
// of the reads on their own (medians), with the load average beside them. Both sides do the same
// work: the C API side also copies every row out of the statement into a row buffer, as the layer's
// result table does, and hands the text out of it as a string of the caller's own, as the layer's
// field read does. Two more read passes tell where the layer's read time goes: the C API stepping
// through the rows without reading a column, and the layer moving its cursor without reading a field.
// Usage: kv_bench_db_layer [folder]   (default: a new folder below the system temp folder)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include <sqlite3.h>
#include <stdlib.h>

#include "database/sql_database.h"
#include "database/sql_table.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRows = 100000;
constexpr int kRounds = 9;
constexpr int kReadPasses = 5;  // per round and side: a read lasts only milliseconds

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double ElapsedSeconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string NameOf(int i) { return "Kunde Müller " + std::to_string(i); }

std::string SelectAll(const std::string& table) { return "SELECT ID, Name, Amount FROM " + table + " ORDER BY ID"; }

// What a read gives, to tell that both sides read the same values.
struct TReadTotals {
    std::int64_t Sum = 0;
    std::size_t TextBytes = 0;
    double Amount = 0;
    bool operator==(const TReadTotals&) const = default;
};

// Read passes take processor time of this thread: what reading costs, without the waits for a busy
// machine's cores. Inserts take elapsed time: they wait for the disk.
struct TSamples {
    std::vector<double> Inserts, Reads, BareReads;
};

double Median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

double LoadAverage() {
    double load[1] = {-1};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

// ---- through the engine-neutral layer

double LayerInsert(kv::db::TSQLDatabase& db, const std::string& table) {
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
    return ElapsedSeconds(start);
}

// Rows read one by one, as the C API reads them below.
TReadTotals LayerRead(kv::db::TSQLDatabase& db, const std::string& table, double& seconds) {
    TReadTotals totals;
    const double start = ThreadSeconds();
    auto rows = db.GetTable(SelectAll(table), false);
    for (; !rows->Eof(); rows->Next()) {
        totals.Sum += rows->FieldAsInt64(0);
        totals.TextBytes += rows->FieldAsWideString(1).size();
        totals.Amount += rows->FieldAsDouble(2);
    }
    rows.reset();
    seconds = ThreadSeconds() - start;
    return totals;
}

// The cursor moved through every row, no field read: the engine's stepping and the layer's row buffer.
double LayerCursorOnly(kv::db::TSQLDatabase& db, const std::string& table) {
    const double start = ThreadSeconds();
    auto rows = db.GetTable(SelectAll(table), false);
    while (!rows->Eof()) rows->Next();
    rows.reset();
    return ThreadSeconds() - start;
}

std::size_t LayerBufferedRead(kv::db::TSQLDatabase& db, const std::string& table, double& seconds) {
    std::size_t textBytes = 0;
    auto start = Clock::now();
    auto buffered = db.GetTable(SelectAll(table), true);
    for (; !buffered->Eof(); buffered->Next()) textBytes += buffered->FieldAsWideString(1).size();
    buffered.reset();
    seconds = ElapsedSeconds(start);
    return textBytes;
}

// ---- directly through SQLite's C API

void Check(int result, sqlite3* db) {
    if (result != SQLITE_OK && result != SQLITE_DONE && result != SQLITE_ROW) {
        std::fprintf(stderr, "SQLite error: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

sqlite3* DirectOpen(const std::string& folder) {
    sqlite3* db = nullptr;
    Check(sqlite3_open_v2((folder + "/bench.kv").c_str(), &db,
                          SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr),
          db);
    Check(sqlite3_exec(db, "PRAGMA journal_mode = TRUNCATE", nullptr, nullptr, nullptr), db);
    return db;
}

double DirectInsert(sqlite3* db, const std::string& table) {
    Check(sqlite3_exec(db, ("CREATE TABLE " + table + " (ID INTEGER PRIMARY KEY, Name TEXT, Amount REAL)").c_str(),
                       nullptr, nullptr, nullptr),
          db);
    auto start = Clock::now();
    Check(sqlite3_exec(db, "BEGIN TRANSACTION", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db, ("INSERT INTO " + table + " (ID, Name, Amount) VALUES (?, ?, ?)").c_str(), -1,
                             &insert, nullptr),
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
    return ElapsedSeconds(start);
}

TReadTotals DirectRead(sqlite3* db, const std::string& table, double& seconds) {
    TReadTotals totals;
    const double start = ThreadSeconds();
    sqlite3_stmt* select = nullptr;
    Check(sqlite3_prepare_v2(db, SelectAll(table).c_str(), -1, &select, nullptr), db);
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
    seconds = ThreadSeconds() - start;
    return totals;
}

// Only the engine's stepping, no column read: the floor of every read.
double DirectStepOnly(sqlite3* db, const std::string& table) {
    const double start = ThreadSeconds();
    sqlite3_stmt* select = nullptr;
    Check(sqlite3_prepare_v2(db, SelectAll(table).c_str(), -1, &select, nullptr), db);
    while (sqlite3_step(select) == SQLITE_ROW) {
    }
    sqlite3_finalize(select);
    return ThreadSeconds() - start;
}

double NanosecondsPerRow(double seconds) { return seconds * 1e9 / kRows; }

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
    bool same = true;
    try {
        kv::db::TDatabaseSettings settings;
        settings.SetSQlite(folder, "bench.kv");
        kv::db::TSQLDatabase layer(settings, false);
        sqlite3* direct = DirectOpen(folder);
        const double loadBefore = LoadAverage();
        // Rounds taking turns, each into tables of its own, so the file's growth and the disk's
        // flushes weigh on both alike; then read passes of both sides taking turns.
        TSamples layerSamples, directSamples;
        std::vector<double> bufferedReads;
        for (int round = 1; round <= kRounds; ++round) {
            const std::string layerTable = "LayerRows" + std::to_string(round);
            const std::string directTable = "DirectRows" + std::to_string(round);
            layerSamples.Inserts.push_back(LayerInsert(layer, layerTable));
            directSamples.Inserts.push_back(DirectInsert(direct, directTable));
            for (int pass = 0; pass < kReadPasses; ++pass) {
                double layerSeconds = 0, directSeconds = 0;
                const TReadTotals layerTotals = LayerRead(layer, layerTable, layerSeconds);
                const TReadTotals directTotals = DirectRead(direct, directTable, directSeconds);
                same = same && layerTotals == directTotals && layerTotals.TextBytes > 0;
                layerSamples.Reads.push_back(layerSeconds);
                directSamples.Reads.push_back(directSeconds);
                layerSamples.BareReads.push_back(LayerCursorOnly(layer, layerTable));
                directSamples.BareReads.push_back(DirectStepOnly(direct, directTable));
            }
            double seconds = 0, ignored = 0;
            same = same && LayerBufferedRead(layer, layerTable, seconds) ==
                               DirectRead(direct, directTable, ignored).TextBytes;
            bufferedReads.push_back(seconds);
        }
        const double loadAfter = LoadAverage();
        sqlite3_close(direct);

        const double lw = Median(layerSamples.Inserts), lr = Median(layerSamples.Reads);
        const double dw = Median(directSamples.Inserts), dr = Median(directSamples.Reads);
        const double stepping = Median(directSamples.BareReads), cursor = Median(layerSamples.BareReads);
        std::printf("rows: %d inserted and read back, %d rounds of one insert and %d reads per side (medians), "
                    "file %s/bench.kv\n",
                    kRows, kRounds, kReadPasses, folder.c_str());
        std::printf("load average (1 min): %.2f before, %.2f after\n", loadBefore, loadAfter);
        std::printf("(insert: elapsed time, it waits for the disk; read: processor time of the thread)\n");
        std::printf("engine-neutral layer: insert %.3f s, read %.1f ms\n", lw, lr * 1e3);
        std::printf("SQLite C API:         insert %.3f s, read %.1f ms\n", dw, dr * 1e3);
        std::printf("write ratio: %.2fx (target: at most 1.30x)\n", lw / dw);
        std::printf("read ratio:  %.2fx (target: at most 1.30x)\n", lr / dr);
        std::printf("where a row's read time goes (ns per row):\n");
        std::printf("  SQLite stepping to the row, no column read (C API):    %6.0f\n", NanosecondsPerRow(stepping));
        std::printf("  C API: its column reads and copies into the row buffer: %6.0f\n",
                    NanosecondsPerRow(dr - stepping));
        std::printf("  layer: its cursor and row buffer, no field read:        %6.0f\n",
                    NanosecondsPerRow(cursor - stepping));
        std::printf("  layer: its field reads (checked, text copied out):      %6.0f\n", NanosecondsPerRow(lr - cursor));
        std::printf("the same rows read into a buffered table: %.3f s\n", Median(bufferedReads));
        std::printf("results agree: %s\n", same ? "yes" : "NO");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "benchmark failed: %s\n", error.what());
        return 1;
    }
    if (ownFolder) std::filesystem::remove_all(folder);
    return same ? 0 : 1;
}
