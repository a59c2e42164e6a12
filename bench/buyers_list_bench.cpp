// Times one buyers-list page request (25 rows, a search term, ordered by name) over a project of
// 100,000 buyers, through the whole request handler and through SQLite's C API alone, and prints the
// ratios (processor time of the thread), the load average beside them and the process's peak
// resident memory. The C API runs the very statements the handler ran (recorded from its
// connection), with the same bound values, on the same file, reading every row into strings, on two
// connections of its own:
// - with the project's functions and collation registered, LIKE included: what the handler adds;
// - with the same but SQLite's built-in LIKE: what the Unicode-aware LIKE costs on top.
// All three must return the same rows; the benchmark says when they do not.
//
//   kv_bench_buyers_list [ROUNDS]

#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <stdlib.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "appdata/app_services.h"
#include "appdata/date_functions.h"
#include "appdata/db_handler.h"
#include "appdata/like_function.h"
#include "appdata/request_intake.h"
#include "database/sqlite_functions.h"

namespace {

using namespace kv;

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

// The rows of every statement, one after the other, each row its column texts.
using TRows = std::vector<std::vector<std::string>>;

// The handler's statements run directly, each parameter bound to the search pattern the handler
// binds, every row read into strings as the handler's result table does.
TRows DirectQuery(sqlite3* db, const std::vector<std::string>& statements) {
    const std::string pattern = std::string("%") + kTerm + "%";
    TRows rows;
    for (const auto& sql : statements) {
        sqlite3_stmt* statement = nullptr;
        Check(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), db, "prepare");
        for (int k = 1; k <= sqlite3_bind_parameter_count(statement); ++k)
            sqlite3_bind_text(statement, k, pattern.c_str(), -1, SQLITE_TRANSIENT);
        int rc;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            auto& row = rows.emplace_back();
            for (int c = 0; c < sqlite3_column_count(statement); ++c) {
                const unsigned char* text = sqlite3_column_text(statement, c);
                row.emplace_back(text ? reinterpret_cast<const char*>(text) : "",
                                 static_cast<std::size_t>(sqlite3_column_bytes(statement, c)));
            }
        }
        Check(rc, db, "step");
        sqlite3_finalize(statement);
    }
    return rows;
}

// A read-only connection to the file with the project's collation and functions; LIKE is the
// project's own or, without projectLike, SQLite's.
sqlite3* OpenDirect(const std::string& file, bool projectLike) {
    sqlite3* db = nullptr;
    Check(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
    if (!db::RegisterSQLiteExtensions(db)) throw std::runtime_error("cannot register the project's functions");
    std::vector<const std::vector<appdata::TSQLFunction>*> lists{&appdata::DateFunctions()};
    if (projectLike) lists.push_back(&appdata::SearchFunctions());
    for (const auto* functions : lists)
        for (const appdata::TSQLFunction& function : *functions)
            Check(sqlite3_create_function(db, function.Name, function.ArgCount, SQLITE_UTF8, nullptr,
                                          function.Function, nullptr, nullptr),
                  db, "register");
    return db;
}

// The handler's reply as the C API's rows: the page's rows, then the filtered and the total count
// (the handler's statements in their order: page, filtered count, total count).
TRows ReplyAsRows(const std::string& reply, std::size_t columns) {
    const auto json = nlohmann::json::parse(reply);
    TRows rows;
    for (const auto& item : json.at("data")) {
        auto& row = rows.emplace_back();
        row.push_back(item.at("DT_RowId").get<std::string>());
        for (std::size_t c = 0; c + 1 < columns; ++c) row.push_back(item.at(std::to_string(c)).get<std::string>());
    }
    rows.push_back({json.at("recordsFiltered").get<std::string>()});
    rows.push_back({json.at("recordsTotal").get<std::string>()});
    return rows;
}

// Processor time of this thread, in milliseconds: what a side costs, without the waits for a busy
// machine's cores (the handler answers on the calling thread).
double ThreadMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double LoadAverage() {
    double load[1] = {-1};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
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
        // One request to learn the statements; the timed rounds follow, the sides taking turns.
        Recorder().Recording = true;
        appdata::ProcessRequest(reply, url, "GET", nullptr, nullptr, headers, false);
        Recorder().Recording = false;
        std::vector<std::string> statements;
        for (const auto& sql : Recorder().Statements)
            if (sql.rfind("SELECT", 0) == 0) statements.push_back(sql);
        if (statements.empty()) throw std::runtime_error("the handler ran no SELECT");

        sqlite3* projectDb = OpenDirect(file, true);
        sqlite3* builtinDb = OpenDirect(file, false);
        const double loadBefore = LoadAverage();
        std::vector<double> handlerMs, projectMs, builtinMs;
        TRows projectRows, builtinRows;
        auto timed = [](std::vector<double>& samples, auto&& work) {
            const double start = ThreadMs();
            work();
            samples.push_back(ThreadMs() - start);
        };
        for (int round = 0; round < rounds; ++round) {
            // The three sides take turns in a changing order, so none always runs on warmer caches.
            for (int turn = 0; turn < 3; ++turn) {
                switch ((round + turn) % 3) {
                    case 0:
                        timed(handlerMs, [&] {
                            base::TStringList roundHeaders;
                            appdata::ProcessRequest(reply, url, "GET", nullptr, nullptr, roundHeaders, false);
                        });
                        break;
                    case 1: timed(projectMs, [&] { projectRows = DirectQuery(projectDb, statements); }); break;
                    default: timed(builtinMs, [&] { builtinRows = DirectQuery(builtinDb, statements); }); break;
                }
            }
        }
        const double loadAfter = LoadAverage();
        sqlite3_close(projectDb);
        sqlite3_close(builtinDb);
        services.Db.CloseDatabase();

        const TRows replyRows = ReplyAsRows(reply, projectRows.empty() ? 0 : projectRows.front().size());
        const bool likesAgree = projectRows == builtinRows;
        const bool replyAgrees = replyRows == projectRows;

        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        const double handler = MedianMs(handlerMs), project = MedianMs(projectMs), builtin = MedianMs(builtinMs);
        std::printf("buyers: %d, search \"%s\", page of 25 ordered by name, %d rounds (median)\n", kBuyers,
                    kTerm, rounds);
        std::printf("load average (1 min): %.2f before, %.2f after the rounds\n", loadBefore, loadAfter);
        std::printf("(processor time of the thread)\n");
        std::printf("reply: %zu bytes, starts %.60s\n", reply.size(), reply.c_str());
        std::printf("statements run by every side (%zu rows read directly):\n", projectRows.size());
        for (const auto& sql : statements) std::printf("  %.160s\n", sql.c_str());
        std::printf("request handler:                        %8.2f ms\n", handler);
        std::printf("SQLite C API, the project's functions:  %8.2f ms\n", project);
        std::printf("SQLite C API, SQLite's built-in LIKE:   %8.2f ms\n", builtin);
        std::printf("handler against the same functions:     %.2fx (the handler's own cost; goal at most 1.20x)\n",
                    handler / project);
        std::printf("handler against SQLite's built-in LIKE: %.2fx (goal at most 1.50x)\n", handler / builtin);
        std::printf("the project's LIKE against SQLite's:    %.2fx (the Unicode rule's price, C API on both sides)\n",
                    project / builtin);
        std::printf("peak resident memory: %.1f MB (target under 50 MB)\n", usage.ru_maxrss / 1024.0);
        std::printf("results agree: %s\n", likesAgree && replyAgrees ? "yes"
                                         : !likesAgree                ? "NO (the two LIKEs found other rows)"
                                                                      : "NO (the handler's reply differs)");
        if (!likesAgree || !replyAgrees) {
            std::filesystem::remove_all(folder);
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kv_bench_buyers_list: %s\n", error.what());
        std::filesystem::remove_all(folder);
        return 1;
    }
    std::filesystem::remove_all(folder);
    return 0;
}
