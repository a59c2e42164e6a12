// Runs the built kv-request tool against real project files, as a developer would.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/read_only_shared_memory.h"
#include "tests/support/sqlite_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"

namespace {

using kv::test::TToolRun;

// Fixes the program to the built kv-request, so the tests below pass only its arguments. They go
// as one command line, which is why callers put paths and URLs with "&" in single quotes.
TToolRun RunTool(const std::string& arguments) {
    return kv::test::RunTool(KV_REQUEST_TOOL, arguments);
}

void Exec(const std::string& file, const std::string& sql) {
    kv::test::ExecSql(file, sql);
}

// The first run names a project that does not exist yet: opening it creates the tables that the
// inserts below write to directly, past the tool.
TEST(KvRequest, AnswersABuyersListAsTheBrowserAsksForIt) {
    kv::test::TTempDir dir;
    const std::string project = (dir / "firma.kv").string();
    TToolRun init = RunTool("'" + project + "' GET /init.php");
    ASSERT_EQ(init.ExitCode, 0) << init.Output;
    EXPECT_EQ(
        init.Output,
        "HTTP 200 OK\nExpires: Mon, 26 Jul 1997 05:00:00 GMT\nContent-Type: text/html; charset=UTF-8\n\n"
        "<html><head><body></body></html>");

    // One transaction around all 30 inserts, closed by the COMMIT added at the Exec call. Every
    // third buyer, K3 to K30, lives in Köln, which gives ten matches for the search below.
    std::string inserts = "BEGIN;";
    for (int i = 1; i <= 30; ++i)
        inserts += "INSERT INTO Buyers (BuyerName, BuyerId, BuyerCity) VALUES ('Kunde " + std::to_string(i) +
                   "', 'K" + std::to_string(i) + "', '" + (i % 3 ? "Bonn" : "Köln") + "');";
    Exec(project, inserts + "COMMIT;");

    // Decoded, this asks for search[value]=köln, order[0][column]=1 and order[0][dir]=desc, with
    // three rows from position 5. The search word is lower case while the stored city is "Köln",
    // so the match has to ignore case.
    std::string url =
        "'/ajaxbuyerslist.php?draw=4&start=5&length=3&search%5Bvalue%5D=k%C3%B6ln&search%5Bregex%5D=false"
        "&order%5B0%5D%5Bcolumn%5D=1&order%5B0%5D%5Bdir%5D=desc";
    // Adds the six column descriptions a browser sends along, such as columns[0][data]=0 and
    // columns[0][searchable]=true. Name and search value stay empty, so only the global search
    // word filters.
    for (int i = 0; i < 6; ++i) {
        std::string c = "&columns%5B" + std::to_string(i) + "%5D";
        url += c + "%5Bdata%5D=" + std::to_string(i) + c + "%5Bname%5D=" + c + "%5Bsearchable%5D=true" + c +
               "%5Borderable%5D=true" + c + "%5Bsearch%5D%5Bvalue%5D=" + c + "%5Bsearch%5D%5Bregex%5D=false";
    }
    TToolRun list = RunTool("'" + project + "' GET " + url + "'");
    ASSERT_EQ(list.ExitCode, 0) << list.Output;
    EXPECT_EQ(list.Status(), "HTTP 200 OK");
    auto reply = nlohmann::json::parse(list.Body());
    // The counts are compared as JSON texts; a reply with the number 4 instead of "4" would fail
    // here. recordsTotal counts all 30 buyers, recordsFiltered the ten from Köln.
    EXPECT_EQ(reply["draw"], "4");
    EXPECT_EQ(reply["recordsTotal"], "30");
    EXPECT_EQ(reply["recordsFiltered"], "10");
    ASSERT_EQ(reply["data"].size(), 3u);
    // Ordered by customer number descending as text: K9, K6, K30, K3, K27, K24, K21, K18, ...
    EXPECT_EQ(reply["data"][0]["1"], "K24");
    // start=5 skips K9, K6, K30, K3 and K27, so the three rows are K24, K21 and K18. Sorted as
    // numbers, the page would hold K15, K12 and K9 instead.
    EXPECT_EQ(reply["data"][2]["1"], "K18");
    EXPECT_EQ(reply["data"][0]["4"], "Köln");
}

TEST(KvRequest, RequestsTheHandlerLeavesToTheFiles) {
    kv::test::TTempDir dir;
    const std::string project = (dir / "p.kv").string();
    kv::test::WriteWholeFile(dir / "form.txt", "a=1&b=2");
    // No --content-type is given, so the tool sends the body file as a URL-encoded form.
    TToolRun run = RunTool("'" + project + "' POST /dashboard.html '" + (dir / "form.txt").string() + "'");
    EXPECT_EQ(run.ExitCode, 0);
    // An empty reply is what makes the tool print 204. With no reply headers, only the status line
    // and the empty line remain, and the exit code is still 0.
    EXPECT_EQ(run.Output, "HTTP 204 No reply\n\n");

    // "%zz" is no valid percent escape. The handler still answers, with a plain text reply instead
    // of the list page, so the tool does not end with 1.
    run = RunTool("'" + project + "' GET '/buyerslist.php?bad=%zz'");
    EXPECT_EQ(run.Status(), "HTTP 200 OK");
    EXPECT_NE(run.Output.find("Content-Type: text/plain; charset=UTF-8"), std::string::npos);

    // Two positional arguments are one too few. In the next call the unknown option is refused
    // before the arguments are counted.
    EXPECT_EQ(RunTool("'" + project + "' GET").ExitCode, 2);
    EXPECT_EQ(RunTool("'" + project + "' --bogus GET /init.php").ExitCode, 2);
    // 200 letters x lack the header of an SQLite file, so the database raises once it is read;
    // main catches that and returns 1.
    kv::test::WriteWholeFile(dir / "bad.kv", std::string(200, 'x'));
    EXPECT_EQ(RunTool("'" + (dir / "bad.kv").string() + "' GET /ajaxbuyerslist.php").ExitCode, 1);
}

TEST(KvRequest, ServesListPagesFromTheUiFolder) {
    kv::test::TTempDir dir;
    std::filesystem::create_directories(dir / "ui");
    kv::test::WriteWholeFile(dir / "ui" / "dashboard.html",
                             "<title>Dashboard</title><sidebar>Menu</sidebar>");
    kv::test::WriteWholeFile(dir / "ui" / "buyerslist.html",
                             "<title>Kunden</title><sidebar></sidebar></body>");
    // The search word decodes to &amp;</scr</scriptipt>. Taking the inner "</script" out joins the
    // remainder into a new "</script>", so the brackets must be encoded after that step. The
    // sidebar text "Menu" comes from dashboard.html, although buyerslist.html has an empty
    // sidebar. The --ui folder is given without its final slash, which the tool adds.
    TToolRun run = RunTool("'" + (dir / "p.kv").string() + "' --ui '" + (dir / "ui").string() +
                           "' GET '/buyerslist.php?SearchWord=%26amp%3B%3C%2Fscr%3C%2Fscriptipt%3E'");
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_NE(run.Body().find("<title>Kunden</title>Menu<script>"), std::string::npos) << run.Output;
    // An entity in a value does not let the rest through unencoded; the page script cannot be ended.
    EXPECT_NE(run.Body().find("SearchWord=\"&amp;&lt;/script&gt;\";"), std::string::npos) << run.Output;
    EXPECT_EQ(run.Body().find("&amp;</script>"), std::string::npos) << run.Output;
}

// A project opens, answers and saves where /dev/shm cannot be written (a system may mount it so):
// no connection needs shared memory.
TEST(KvRequest, OpensAndSavesAProjectWhereSharedMemoryCannotBeWritten) {
    // The prefix makes /dev/shm read-only and then starts the given command. So env is the program
    // here, and the tool's own path has to be part of the arguments.
    auto runReadOnly = [](const std::string& arguments) {
        return kv::test::RunTool("/usr/bin/env", kv::test::WithReadOnlySharedMemory() + " " + arguments);
    };
    // "true" does nothing itself, so a failure can only come from the prefix. The test is then
    // skipped, because the tool was never tried.
    const TToolRun probe = runReadOnly("true");
    if (probe.ExitCode != 0) GTEST_SKIP() << "no namespace with a read-only /dev/shm here: " << probe.Errors;
    kv::test::TTempDir dir;
    const std::string project = (dir / "firma.kv").string();
    const std::string tool = std::string("'") + KV_REQUEST_TOOL + "' '" + project + "' ";

    TToolRun init = runReadOnly(tool + "GET /init.php");
    EXPECT_EQ(init.ExitCode, 0) << init.Errors;
    // Standard error must stay empty too, so a warning about shared memory fails the test even
    // when the page is answered.
    EXPECT_EQ(init.Errors, "");
    EXPECT_EQ(init.Status(), "HTTP 200 OK");

    // An empty ID asks for a new buyer. In the fresh project it gets id 1, which the reply passes
    // on as "_fromNewBuyer:1".
    kv::test::WriteWholeFile(dir / "form.txt", "editing=1&referer=_fromNew&ID=&BuyerName=Neu&BuyerId=N1");
    TToolRun save = runReadOnly(tool + "POST /buyeredit.php '" + (dir / "form.txt").string() + "'");
    EXPECT_EQ(save.ExitCode, 0) << save.Errors;
    EXPECT_NE(save.Body().find("<script>window.chrome.webview.postMessage(\"_fromNewBuyer:1\");</script>"),
              std::string::npos)
        << save.Output;
    // Read straight from the file after the tool has ended, so the buyer is proven to be stored
    // and not merely reported.
    EXPECT_EQ(kv::test::SqlFirstValue(project, "SELECT BuyerName FROM Buyers WHERE BuyerId = 'N1'"), "Neu");
}

// Each route's JSON body holds its member nested `levels` deep in total (the body object counts).
std::string NestedBody(const std::string& before, int levels, const std::string& after) {
    // The object in `before` is the first level, so the arrays add levels - 1: with 3 levels,
    // {"widget": becomes {"widget":[[]]}. `levels` must be at least 1, as a negative count would
    // turn into a huge string length.
    return before + std::string(levels - 1, '[') + std::string(levels - 1, ']') + after;
}

TEST(KvRequest, RefusesJsonBodiesNestedTooDeeplyWithoutEnding) {
    kv::test::TTempDir dir;
    const std::string project = (dir / "p.kv").string();
    ASSERT_EQ(RunTool("'" + project + "' GET /init.php").ExitCode, 0);
    // Every call overwrites the same body.json. The content type is given because the tool would
    // otherwise declare the body a form.
    auto post = [&](const std::string& path, const std::string& body) {
        kv::test::WriteWholeFile(dir / "body.json", body);
        return RunTool("'" + project + "' POST " + path + " '" + (dir / "body.json").string() +
                       "' --content-type application/json");
    };
    const std::string tooDeep = "Der Inhalt der Anfrage ist zu tief verschachtelt (mehr als 64 Ebenen).";
    // Far past the limit of 64: code that recursed once per level could run out of stack here and
    // end the tool.
    constexpr int kHostile = 100000;

    // Routes that raise on a body they cannot read: the program shows the text in the page.
    struct TRaisingRoute {
        const char* Path;
        std::string Body;
    };
    for (const TRaisingRoute& route : {
             TRaisingRoute{"/ajaxwidgetstatistics.php", NestedBody(R"({"widget":)", kHostile, "}")},
             TRaisingRoute{"/ajaxbuyerstatistics.php", NestedBody(R"({"ID":)", kHostile, "}")},
             TRaisingRoute{"/ajaxgetdata.php", NestedBody(R"({"option":)", kHostile, "}")},
             TRaisingRoute{"/ajaxremovedata.php", NestedBody(R"({"buyerId":)", kHostile, "}")},
             TRaisingRoute{"/ajaxwidgetstatistics.php", NestedBody(R"({"widget":)", 65, "}")},
         }) {
        // The last route in the list has 65 levels, one object and 64 arrays, and so is refused at
        // the first depth past the limit.
        kv::test::TToolRun run = post(route.Path, route.Body);
        EXPECT_EQ(run.ExitCode, 1) << route.Path << " (a crash shows as 139 or -1)";
        // The "kv-request: " lead comes from the catch in main, so this text shows that the
        // handler raised and the tool ended in order.
        EXPECT_EQ(run.Errors, "kv-request: " + tooDeep + "\n") << route.Path;
    }

    // This route reports the refusal in its JSON reply instead of raising, so the exit code is 0.
    // The arrays start inside two objects, body and settings.
    kv::test::TToolRun run = post("/importsettings.php", R"({"page":"buyers","settings":{"a":)" +
                                                             NestedBody("", kHostile, "") + "}}");
    ASSERT_EQ(run.ExitCode, 0) << "a crash shows as 139 or -1";
    EXPECT_EQ(nlohmann::json::parse(run.Body()), (nlohmann::json{{"Result", "NOK"}, {"Message", tooDeep}}));

    // This route answers a plain NOK without the reason, again with exit code 0.
    run = post("/dashboardsettings.php", NestedBody(R"({"dashboard":"a","x":)", kHostile, "}"));
    ASSERT_EQ(run.ExitCode, 0) << "a crash shows as 139 or -1";
    EXPECT_EQ(run.Body(), "<response>NOK</response>");

    // The pages' own bodies stay well below the limit; brackets inside texts are no nesting.
    for (const std::string& body : {NestedBody(R"({"widget":)", 64, "}"),
                                    R"({"widget":")" + std::string(kHostile, '[') + R"(\"{"})"}) {
        // The first body has exactly 64 levels, the deepest that is accepted. The second is one
        // object whose text holds 100,000 brackets, an escaped quote and a brace. A depth count
        // that took the escaped quote for the end of the text would go wrong there.
        run = post("/ajaxwidgetstatistics.php", body);
        EXPECT_EQ(run.ExitCode, 0) << run.Errors;
        EXPECT_EQ(run.Status(), "HTTP 200 OK");
    }
}

// A reminder fee the settings page refuses, posted straight to the program: a page with the reason,
// nothing saved, however long the fee (the page once posted 1e40000 written out, 40,001 digits).
TEST(KvRequest, AFeeOfAnyLengthIsRefusedWithoutEnding) {
    kv::test::TTempDir dir;
    const std::string project = (dir / "p.kv").string();
    ASSERT_EQ(RunTool("'" + project + "' GET /init.php").ExitCode, 0);
    // Joins all reminder levels and their charges into one text, so a change to any of them shows
    // in a single comparison.
    const std::string fees = "SELECT group_concat(ReminderLevel || '=' || ReminderCharge, ' ') FROM DocumentReminders";
    const std::string before = kv::test::SqlFirstValue(project, fees);
    const std::string refusal =
        "Die Einstellungen wurden NICHT erfolgreich gespeichert.\\u003Cbr>Eine Mahngeb\xC3\xBChr ist kleiner als 0, zu "
        "gro\xC3\x9F, hat mehr als 2 Stellen nach dem Komma oder ist keine Zahl. Bitte einen Betrag von 0 bis "
        "999.999.999.999,99 eingeben, z. B. 2,50.";
    // The first two are long digit strings of 40,001 and 100,000 characters. "1e400" is short, but
    // its value exceeds the range of a double, which ends near 1.8e308.
    for (const std::string& fee : {"1" + std::string(40000, '0'), std::string(100000, '9'), std::string("1e400")}) {
        SCOPED_TRACE(fee.size());
        kv::test::WriteWholeFile(dir / "form.txt", "CompanyName=Firma&ReminderActive%5B%5D=1&ReminderLevel%5B%5D=Reminder1&"
                                                   "ReminderCharge%5B%5D=" + fee + "&ReminderDays%5B%5D=14");
        const TToolRun run = RunTool("'" + project + "' POST /settings.php '" + (dir / "form.txt").string() + "'");
        ASSERT_EQ(run.ExitCode, 0) << "a crash shows as 139 or -1\n" << run.Errors;
        EXPECT_EQ(run.Status(), "HTTP 200 OK");
        EXPECT_NE(run.Body().find("ShowMessagePopup(\"" + refusal + "\", \"error\")"), std::string::npos) << run.Body().substr(0, 2000);
        EXPECT_EQ(kv::test::SqlFirstValue(project, fees), before);
        // The form also carries a valid CompanyName, so a save that stored the good fields and
        // dropped the fee would leave one row here.
        EXPECT_EQ(kv::test::SqlFirstValue(project, "SELECT COUNT(*) FROM SellerSettings"), "0");
    }
}

// Posts past the pages, as one request each: a first number of 20 or 400 digits or no number is
// refused with its sentence and nothing is stored; a new document for an id that names no buyer is
// answered "Buyer not found." and none is made.
TEST(KvRequest, NumbersPastTheirFieldsAndIdsWithoutABuyerStoreNothing) {
    kv::test::TTempDir dir;
    const std::string project = (dir / "p.kv").string();
    ASSERT_EQ(RunTool("'" + project + "' GET /init.php").ExitCode, 0);
    // The settings row must exist with number 0, so that a stored number would show. The two
    // buyers show that the ids posted below are refused although buyers exist.
    Exec(project, "INSERT INTO SellerSettings (CompanyName, CompanyFirstInvoiceNumber, CompanyInvoiceNumberFormat) "
                  "VALUES ('Firma', 0, 'R[Number]'); INSERT INTO Buyers (BuyerName, BuyerId) VALUES ('Anna', 'K-1'), "
                  "('Bernd', 'K-2')");
    // Gives "0/0" as long as the first number is unchanged and no document was made. Since no case
    // may change either, all cases share one project.
    const std::string stored = "SELECT CompanyFirstInvoiceNumber || '/' || (SELECT COUNT(*) FROM Documents) FROM SellerSettings";
    struct TCase {
        std::string path, form, reply;
    };
    const std::string firstNumberRefused =
        "ShowMessagePopup(\"Die Einstellungen wurden NICHT erfolgreich gespeichert.\\u003Cbr>Die Nummer vor der ersten "
        "Rechnung in Kalvora ist keine ganze Zahl von 0 bis 999.999.999.\", \"error\")";
    const std::string buyerNotFound = "ShowMessagePopup(\"Buyer not found.\", \"error\")";
    std::vector<TCase> cases;
    // Twenty nines exceed a 64-bit integer; 400 nines and 1e400 exceed a double as well. NaN is a
    // word that some number parsers accept.
    for (const std::string& number : {std::string(20, '9'), std::string(400, '9'), std::string("1e400"), std::string("NaN")})
        cases.push_back({"/settings.php", "CompanyName=Firma&CompanyFirstInvoiceNumber=" + number, firstNumberRefused});
    for (const char* buyer : {"0", "-5", "abc"})
        cases.push_back({"/new.php", std::string("DocumentType=Invoice&DocumentDate=2026-03-02&DocumentBuyersID=") + buyer,
                         buyerNotFound});
    for (const TCase& c : cases) {
        // Cut to 80 characters, because a form may hold 400 digits.
        SCOPED_TRACE(c.form.substr(0, 80));
        kv::test::WriteWholeFile(dir / "form.txt", c.form);
        const TToolRun run = RunTool("'" + project + "' POST " + c.path + " '" + (dir / "form.txt").string() + "'");
        ASSERT_EQ(run.ExitCode, 0) << run.Errors;
        EXPECT_NE(run.Body().find(c.reply), std::string::npos) << run.Body().substr(0, 2000);
        EXPECT_EQ(kv::test::SqlFirstValue(project, stored), "0/0");
    }
}

// Each tool that may open a project: a project it makes is the owner's alone, as the program's are
// (a project holds the mail account's password). The tools that need a document refuse a missing
// project and make none.
TEST(KvTools, AProjectFileAToolMakesIsReadableByItsOwnerOnly) {
    namespace fs = std::filesystem;
    kv::test::TTempDir dir;
    // The tools inherit this mask. Under 022 a file created with the usual 0666 would become 0644,
    // so owner-only rights must come from the tool itself, not from a strict mask in the session.
    const mode_t oldMask = ::umask(022);
    struct TToolCall {
        const char* Tool;
        std::string Arguments;  // after the project
        bool MakesProject;
    };
    const std::string out = (dir / "out").string();
    for (const TToolCall& call : {TToolCall{KV_REQUEST_TOOL, " GET /init.php", true},
                                  TToolCall{KV_MAIL_TOOL, " 1", false},
                                  TToolCall{KV_MAIL_TOOL, " --test", false},
                                  TToolCall{KV_PDF_TOOL, " 1 '" + out + ".pdf'", false},
                                  TToolCall{KV_EINVOICE_TOOL, " 1 --profile EN16931 --xml '" + out + ".xml'", false}}) {
        const fs::path project = dir / "neu.kv";
        // Each call must start without a project; the file made by the first call would otherwise
        // be found by the later ones. Removing a missing file is no error.
        fs::remove(project);
        kv::test::TToolRun run = kv::test::RunTool(call.Tool, "'" + project.string() + "'" + call.Arguments);
        SCOPED_TRACE(std::string(call.Tool) + call.Arguments + ": " + run.Errors);
        ASSERT_EQ(fs::exists(project), call.MakesProject);
        if (call.MakesProject) {
            EXPECT_EQ(run.ExitCode, 0);
            // Exactly 0600: the comparison covers all nine permission bits, so any right for group
            // or others fails it.
            EXPECT_EQ(fs::status(project).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write);
        }
    }
    ::umask(oldMask);
}

}  // namespace
