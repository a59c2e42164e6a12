// Several program instances writing one project file at once, each request answered by its own
// kv-request process with the whole form the page posts: nothing reported as saved may vanish.

#include <sqlite3.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/url_encoding.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Checks that nothing reported as saved gets lost when several tool processes write to one project
// file. The constructor copies the pages and sends a first request for /init.php before a test
// touches the tables. A test then prepares rows with Exec, builds whole forms from the names
// FieldsOfPage collects, spreads the posts over threads with RunWriters, and compares the number
// of success messages with what Column reads from the SQLite file. The threads share the paths and
// the project file, while each request gets its own body file and process.
class ConcurrentWriters : public ::testing::Test {
protected:
    ConcurrentWriters() {
        fs::copy(KV_UI_SOURCE, ui, fs::copy_options::recursive);
        EXPECT_EQ(Request("GET", "/init.php", ""), "<html><head><body></body></html>");
    }

    // The reply body of one request; each call writes its own body file, so threads may share it.
    std::string Request(const std::string& method, const std::string& url, const std::string& form) {
        // One counter serves all threads; the atomic increment gives each call its own name
        // (body0, body1 and so on), so no thread overwrites a form another process is still
        // reading.
        static std::atomic<int> counter{0};
        const fs::path bodyFile = dir / ("body" + std::to_string(counter++));
        // The single quotes keep the & and ? of a URL away from the shell, so no argument may
        // contain a single quote itself.
        std::string command =
            std::string("'") + KV_REQUEST_TOOL + "' '" + project + "' --ui '" + ui.string() + "' " + method + " '" + url + "'";
        if (method == "POST") {
            kv::test::WriteWholeFile(bodyFile, form);
            command += " '" + bodyFile.string() + "'";
        }
        std::string output;
        FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
        char buffer[4096];
        // Reads to the end of the pipe before pclose, so a long reply cannot block the tool on a
        // full pipe.
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
        pclose(pipe);
        // The first blank line ends the headers. A reply without one gives an empty body, in which
        // the callers find no success message.
        const std::size_t at = output.find("\n\n");
        return at == std::string::npos ? std::string() : output.substr(at + 2);
    }

    // Returns the first column of each row as text. SQL NULL becomes an empty string, and a query
    // without rows gives an empty vector.
    std::vector<std::string> Column(const std::string& sql) {
        sqlite3* db = nullptr;
        sqlite3_open(project.c_str(), &db);
        // Waits up to 20 seconds for a lock held by another process; without it a busy file would
        // fail at once.
        sqlite3_busy_timeout(db, 20000);
        std::vector<std::string> values;
        sqlite3_exec(
            db, sql.c_str(),
            [](void* out, int, char** row, char**) {
                static_cast<std::vector<std::string>*>(out)->push_back(row[0] ? row[0] : "");
                return 0;
            },
            &values, nullptr);
        sqlite3_close(db);
        return values;
    }
    void Exec(const std::string& sql) {
        sqlite3* db = nullptr;
        sqlite3_open(project.c_str(), &db);
        sqlite3_busy_timeout(db, 20000);
        char* error = nullptr;
        sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
        if (error) ADD_FAILURE() << sql << ": " << error;
        sqlite3_free(error);
        sqlite3_close(db);
    }

    // The names of the form's fields in page order, as the browser posts them: the page with its
    // inserted fragments, only what lies inside its form.
    std::vector<std::string> FieldsOfPage(const std::string& page) {
        std::string html = kv::test::ReadWholeFile(ui / page);
        const std::regex insert("<insert src=\"([^\"]+)\"></insert>");
        // Each pass replaces one insert and searches again from the start, so inserts within
        // fragments are resolved too. A fragment must not include itself, or the loop would never
        // end.
        for (std::smatch fragment; std::regex_search(html, fragment, insert);)
            html = fragment.prefix().str() + kv::test::ReadWholeFile(ui / fragment[1].str()) + fragment.suffix().str();
        const std::size_t form = html.find("<form");
        // The page must contain a form: substr throws when the first search finds nothing.
        html = html.substr(form, html.find("</form>", form) - form);
        std::vector<std::string> names;
        const std::regex name("name=\"([^\"]+)\"");
        for (auto it = std::sregex_iterator(html.begin(), html.end(), name); it != std::sregex_iterator(); ++it)
            if (std::find(names.begin(), names.end(), (*it)[1].str()) == names.end()) names.push_back((*it)[1]);
        return names;
    }

    // Runs writers threads, each handing its share of the jobs to one tool process after another.
    template <typename Job>
    void RunWriters(int writers, int jobsEach, Job job) {
        // The job runs on several threads at once with its writer and job index, so whatever it
        // changes outside itself must be synchronised.
        std::vector<std::thread> threads;
        for (int w = 0; w < writers; ++w)
            threads.emplace_back([&, w] {
                for (int j = 0; j < jobsEach; ++j) job(w, j);
            });
        // The threads hold references to job and jobsEach, so they must all end before this method
        // returns.
        for (auto& thread : threads) thread.join();
    }

    // Declared first, because ui and project are built from it; it is also destroyed after them.
    kv::test::TTempDir dir;
    fs::path ui = dir / "ui";
    std::string project = (dir / "firma.kv").string();
};

TEST_F(ConcurrentWriters, DraftsFinalisedByThreeInstancesKeepEveryInvoiceWithItsOwnNumber) {
    constexpr int kWriters = 3, kDraftsEach = 12;
    Exec("INSERT INTO Buyers (ID, BuyerName, BuyerId) VALUES (1, 'Kunde', '1')");
    for (int i = 1; i <= kWriters * kDraftsEach; ++i)
        Exec("INSERT INTO Documents (ID, DocumentType, DocumentState, DocumentNumber, DocumentDate, "
             "DocumentBuyersID, DocumentTotalAmount) VALUES (" +
             std::to_string(i) + ", 'Invoice', 'Draft', 'Draft_" + std::to_string(i) + "', '2026-03-01', '1', 10)");
    // Each draft's edit form as the page posts it, all fields filled from the stored draft.
    const std::vector<std::string> fields = FieldsOfPage("documentedit.html");
    std::vector<std::string> forms;
    for (int i = 1; i <= kWriters * kDraftsEach; ++i) {
        const std::string id = std::to_string(i);
        std::string form;
        for (const std::string& field : fields) {
            // Stays empty for referer, ignoreToSaveFields and the names starting with "show";
            // apart from the new state, the other fields send back what the draft holds.
            std::string value;
            if (field == "ChangeDocumentState")
                value = "Open";
            else if (field != "referer" && field.rfind("show", 0) != 0 && field != "ignoreToSaveFields") {
                const auto stored = Column("SELECT \"" + field + "\" FROM Documents WHERE ID=" + id);
                if (!stored.empty()) value = stored[0];
            }
            form += (form.empty() ? "" : "&") + kv::base::URLEncodeText(field) + "=" + kv::base::URLEncodeText(value);
        }
        forms.push_back(form);
    }
    std::atomic<int> reportedSaved{0};
    RunWriters(kWriters, kDraftsEach, [&](int writer, int job) {
        // Gives each draft to exactly one writer: writer 2 with job 11 takes forms[35], the draft
        // with ID 36. The threads only read forms.
        const std::string reply = Request("POST", "/documentedit.php", forms[writer * kDraftsEach + job]);
        if (reply.find("Das Dokument wurde gespeichert.") != std::string::npos)
            ++reportedSaved;
        else
            ADD_FAILURE() << reply.substr(reply.find("NICHT"), 300);
    });
    EXPECT_EQ(reportedSaved, kWriters * kDraftsEach);
    EXPECT_EQ(Column("SELECT COUNT(*) FROM Documents WHERE DocumentState='Open'")[0],
              std::to_string(kWriters * kDraftsEach));
    // The count of open documents would not show a number given twice; here it would leave fewer
    // than 36 distinct ones.
    EXPECT_EQ(Column("SELECT COUNT(DISTINCT DocumentNumber) FROM Documents WHERE DocumentNumber NOT LIKE 'Draft%'")[0],
              std::to_string(kWriters * kDraftsEach));
}

TEST_F(ConcurrentWriters, NewBuyersSavedAtOnceAllStayAndATypedTakenNumberIsRefused) {
    constexpr int kWriters = 2, kBuyersEach = 10;
    const std::vector<std::string> fields = FieldsOfPage("buyeredit.html");
    std::atomic<int> reportedSaved{0};
    RunWriters(kWriters, kBuyersEach, [&](int writer, int job) {
        // The new-buyer page offers the next number; both instances are offered the same one.
        const std::string page = Request("GET", "/buyeredit.php?referer=list", "");
        std::smatch proposed;
        // Without the C++ escapes this finds ProposedNumber\"]").val( HTMLEntityDecode("12" in the
        // page's script and captures the 12.
        const std::regex number("ProposedNumber\\\\\"\\]\"\\)\\.val\\( HTMLEntityDecode\\(\"([0-9]+)\"");
        if (!std::regex_search(page, proposed, number)) {
            ADD_FAILURE() << "no proposed number in the page";
            // Ends only this job; the writer goes on with its next one, and the total below comes
            // out lower.
            return;
        }
        std::string form;
        for (const std::string& field : fields) {
            std::string value;
            if (field == "editing") value = "1";
            if (field == "referer") value = "list";
            if (field == "BuyerActive") value = "on";
            if (field == "BuyerContactNewsletter") continue;  // an unticked box is not posted
            if (field == "BuyerName") value = "Kunde " + std::to_string(writer) + "-" + std::to_string(job);
            // Equal values mean the user kept the offered number. Both writers may send the same
            // one, and still both buyers must be saved.
            if (field == "BuyerId" || field == "ProposedNumber") value = proposed[1];
            if (field == "BuyerPaymentDueDays") value = "14";
            form += (form.empty() ? "" : "&") + field + "=" + kv::base::URLEncodeText(value);
        }
        if (Request("POST", "/buyeredit.php", form).find("Der Kunde wurde erfolgreich gespeichert.") != std::string::npos)
            ++reportedSaved;
    });
    EXPECT_EQ(reportedSaved, kWriters * kBuyersEach);
    // 2 writers with 10 buyers each must leave 20 different numbers, although some were offered
    // twice.
    EXPECT_EQ(Column("SELECT COUNT(DISTINCT BuyerId) FROM Buyers")[0], std::to_string(kWriters * kBuyersEach));

    // Here BuyerId 3 differs from the offered 99, so it counts as typed by the user: a taken
    // number is refused instead of being replaced by a free one.
    const std::string typed = Request(
        "POST", "/buyeredit.php", "editing=1&referer=list&ID=&BuyerName=Doppelt&BuyerId=3&ProposedNumber=99");
    EXPECT_NE(typed.find("Ein Kunde mit der Kundenummer 3 existiert bereits."), std::string::npos);
    EXPECT_EQ(Column("SELECT COUNT(*) FROM Buyers")[0], std::to_string(kWriters * kBuyersEach));
}

}  // namespace
