// Times one buyers-list page request (25 rows, a search term, ordered by name) over a project of
// 100,000 buyers, through the whole request handler and through SQLite's C API alone, and prints the
// ratio and the process's peak resident memory. Both sides do the same work: the C API side runs
// the very statements the handler ran (recorded from its connection), with the same bound values,
// on the same file, with the project's collation and functions registered, and reads every row.
//
//   kv_bench_buyers_list [ROUNDS]

#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "appdata/app_services.h"
#include "appdata/db_handler.h"
#include "appdata/request_intake.h"
#include "database/sqlite_functions.h"

namespace {

using namespace kv;
using Clock = std::chrono::steady_clock;

constexpr int kBuyers = 100000;
constexpr const char* kTerm = "berg";

class TBenchServices : public appdata::IMainServices {
public:
    TBenchServices() { appdata::SetMain(this); }
    ~TBenchServices() override { appdata::SetMain(nullptr); }
    appdata::TDbHandler& DbHandler() override { return Db; }
    base::TRegistrySettings* RegistrySettings() override { return nullptr; }
    std::string ProjectFileName() const override { return {}; }
    bool ExecuteScriptNoRes(const std::string&) override { return false; }
    std::string UIRootFolder() const override { return "/nonexistent/"; }
    std::string UIOrigin() const override { return "https://kalvora.ui"; }
    std::string CompactXML(const std::string& xml) override { return xml; }
    void GetOAuth2Providers(base::TStringList& list) override { list.Clear(); }
    std::string GetOAuth2ProviderIdFromName(const std::string&) override { return {}; }
    appdata::TDbHandler Db;
};

void Check(int rc, sqlite3* db, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

void FillBuyers(const std::string& file) {
    sqlite3* db = nullptr;
    Check(sqlite3_open(file.c_str(), &db), db, "open");
    Check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* insert = nullptr;
    Check(sqlite3_prepare_v2(db,
                             "INSERT INTO Buyers (BuyerName, BuyerId, BuyerStreet, BuyerPostcode, BuyerCity, "
                             "BuyerCountry) VALUES (?, ?, ?, ?, ?, ?)",
                             -1, &insert, nullptr),
          db, "prepare");
    const char* names[] = {"Müller",  "Schmidt", "Schneider", "Fischer",  "Weber",    "Meyer",
                           "Wagner",  "Becker",  "Schulz",    "Hoffmann", "Bergmann", "Koch",
                           "Richter", "Klein",   "Wolf",      "Neumann"};
    const char* cities[] = {"Berlin",    "Hamburg",   "München", "Köln",
                            "Frankfurt", "Stuttgart", "Bonn",    "Essen"};
    std::mt19937 random(42);
    for (int i = 0; i < kBuyers; ++i) {
        std::string name =
            std::string(names[random() % 16]) + " " + std::to_string(random() % 100000) + " GmbH";
        std::string id = "K" + std::to_string(100000 + i);
        std::string street = "Hauptstraße " + std::to_string(random() % 200);
        std::string postcode = std::to_string(10000 + random() % 89999);
        const char* texts[] = {name.c_str(),     id.c_str(),           street.c_str(),
                               postcode.c_str(), cities[random() % 8], "DE"};
        for (int k = 0; k < 6; ++k) sqlite3_bind_text(insert, k + 1, texts[k], -1, SQLITE_TRANSIENT);
        Check(sqlite3_step(insert), db, "insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    sqlite3_close(db);
}

std::string ListURL() {
    std::string url = "https://kalvora.ui/ajaxbuyerslist.php?draw=3&start=0&length=25&search%5Bvalue%5D=";
    url += kTerm;
    url += "&search%5Bregex%5D=false&order%5B0%5D%5Bcolumn%5D=0&order%5B0%5D%5Bdir%5D=asc";
    for (int i = 0; i < 6; ++i) {
        std::string c = "&columns%5B" + std::to_string(i) + "%5D";
        url += c + "%5Bdata%5D=" + std::to_string(i) + c + "%5Bname%5D=" + c + "%5Bsearchable%5D=true" + c +
               "%5Borderable%5D=true" + c + "%5Bsearch%5D%5Bvalue%5D=" + c + "%5Bsearch%5D%5Bregex%5D=false";
    }
    return url;
}

// The statements the handler runs, recorded from every connection the process opens while set.
struct TRecorder {
    bool Recording = false;
    std::vector<std::string> Statements;
};
TRecorder& Recorder() {
    static TRecorder recorder;
    return recorder;
}

int RecordStatement(unsigned, void*, void* statement, void*) {
    if (Recorder().Recording) Recorder().Statements.push_back(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
    return 0;
}

int TraceNewConnection(sqlite3* db, const char**, const struct sqlite3_api_routines*) {
    sqlite3_trace_v2(db, SQLITE_TRACE_STMT, RecordStatement, nullptr);
    return SQLITE_OK;
}

// The handler's statements run directly, each parameter bound to the search pattern the handler
// binds, every row read into strings as the handler's result table does. Returns the rows read.
std::size_t DirectQuery(sqlite3* db, const std::vector<std::string>& statements) {
    const std::string pattern = std::string("%") + kTerm + "%";
    std::size_t rows = 0;
    std::vector<std::string> row;
    for (const auto& sql : statements) {
        sqlite3_stmt* statement = nullptr;
        Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), db, "prepare");
        for (int k = 1; k <= sqlite3_bind_parameter_count(statement); ++k)
            sqlite3_bind_text(statement, k, pattern.c_str(), -1, SQLITE_TRANSIENT);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            row.clear();
            for (int c = 0; c < sqlite3_column_count(statement); ++c)
                row.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, c)),
                                 static_cast<std::size_t>(sqlite3_column_bytes(statement, c)));
            ++rows;
        }
        sqlite3_finalize(statement);
    }
    return rows;
}

double MedianMs(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const auto folder = std::filesystem::temp_directory_path() / ("kv_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "bench.kv").string();
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(TraceNewConnection));
    try {
        TBenchServices services;
        db::TDatabaseSettings settings;
        settings.SetSQlite(folder.string(), "bench.kv");
        services.Db.SetDatabaseSettings(settings);  // creates the schema
        services.Db.CloseDatabase();
        FillBuyers(file);
        services.Db.OpenDatabase();

        const std::string url = ListURL();
        std::string reply;
        base::TStringList headers;
        // One request to learn the statements; the timed rounds follow, the two sides taking turns.
        Recorder().Recording = true;
        appdata::ProcessRequest(reply, url, "GET", nullptr, nullptr, headers, false);
        Recorder().Recording = false;
        std::vector<std::string> statements;
        for (const auto& sql : Recorder().Statements)
            if (sql.rfind("SELECT", 0) == 0) statements.push_back(sql);
        if (statements.empty()) throw std::runtime_error("the handler ran no SELECT");

        sqlite3* db = nullptr;
        Check(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
        if (!db::RegisterSQLiteExtensions(db)) throw std::runtime_error("cannot register the project's functions");
        std::vector<double> handlerMs, directMs;
        std::size_t directRows = 0;
        for (int round = 0; round < rounds; ++round) {
            base::TStringList roundHeaders;
            auto start = Clock::now();
            appdata::ProcessRequest(reply, url, "GET", nullptr, nullptr, roundHeaders, false);
            handlerMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            start = Clock::now();
            directRows = DirectQuery(db, statements);
            directMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
        sqlite3_close(db);
        services.Db.CloseDatabase();

        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        const double handler = MedianMs(handlerMs), direct = MedianMs(directMs);
        std::printf("buyers: %d, search \"%s\", page of 25 ordered by name, %d rounds (median)\n", kBuyers,
                    kTerm, rounds);
        std::printf("reply: %zu bytes, starts %.60s\n", reply.size(), reply.c_str());
        std::printf("statements run by both sides (%zu rows read directly):\n", directRows);
        for (const auto& sql : statements) std::printf("  %.160s\n", sql.c_str());
        std::printf("request handler: %.2f ms\n", handler);
        std::printf("SQLite C API:    %.2f ms\n", direct);
        std::printf("ratio: %.2fx (target at most 1.5x)\n", handler / direct);
        std::printf("peak resident memory: %.1f MB (target under 50 MB)\n", usage.ru_maxrss / 1024.0);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kv_bench_buyers_list: %s\n", error.what());
        std::filesystem::remove_all(folder);
        return 1;
    }
    std::filesystem::remove_all(folder);
    return 0;
}
