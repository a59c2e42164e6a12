// The master data, dashboard and file routes as the pages use them, each answered by the kv-request
// tool on a real project file with the real pages.

#include <sqlite3.h>
#include <sys/wait.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Sends one request after the other to the tool and checks both its printed reply and the rows it
// leaves in the SQLite project file. Request collects the output in a TReply, which cuts status,
// headers and body out of that one string when asked; PostJson builds on it for the JSON routes.
// Sql goes past the tool to prepare rows and read results, while Encode and Base64 shape uploads
// and file names as a page would send them. Each test starts with its own folder, a copy of the
// pages and a first request for /init.php.
struct TReply {
    // Stays -1 when the tool did not end by a normal exit, for example through a signal.
    int ExitCode = -1;
    std::string Output;
    // Without a line break find returns npos, and the whole output counts as the status.
    std::string Status() const { return Output.substr(0, Output.find('\n')); }
    std::string Headers() const { return Output.substr(0, Output.find("\n\n")); }
    std::string Body() const {
        const std::size_t at = Output.find("\n\n");
        return at == std::string::npos ? std::string() : Output.substr(at + 2);
    }
    bool Has(const std::string& part) const { return Output.find(part) != std::string::npos; }
};

// A project file beside a copy of the pages; every request runs the tool once, as a page would.
class MasterDataEndToEnd : public ::testing::Test {
protected:
    MasterDataEndToEnd() {
        fs::copy(KV_UI_SOURCE, ui, fs::copy_options::recursive);
        // The settings page takes its default document template from the UI folder.
        if (!fs::exists(ui / "document_template.html"))
            kv::test::WriteWholeFile(ui / "document_template.html",
                                     "<html><document_generator>x</document_generator></html>");
        // Comes after the copy, because the tool is given the ui folder, and before any Sql call
        // of a test, which needs the tables.
        EXPECT_EQ(Request("GET", "/init.php").ExitCode, 0);
    }

    TReply Request(const std::string& method, const std::string& url, const std::string& body = "",
                   const std::string& contentType = "") {
        std::string command = std::string("'") + KV_REQUEST_TOOL + "' '" + project + "' --ui '" + ui.string() +
                              "' " + method + " '" + url + "'";
        // A POST always passes a body file, even an empty one. The file name is the same each
        // time, so requests of one fixture must not overlap.
        if (!body.empty() || method == "POST") {
            kv::test::WriteWholeFile(dir / "body", body);
            command += " '" + (dir / "body").string() + "'";
        }
        if (!contentType.empty()) command += " --content-type '" + contentType + "'";
        TReply reply;
        FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) reply.Output.append(buffer, n);
        // pclose returns a wait status, not the exit code itself, so the code has to be taken out
        // of it.
        const int status = pclose(pipe);
        reply.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return reply;
    }
    // Expects exit code 0 and the JSON content type. A body that is not JSON makes parse throw,
    // which ends the test as failed.
    json PostJson(const std::string& url, const json& body) {
        TReply reply = Request("POST", url, body.dump(), "application/json");
        EXPECT_EQ(reply.ExitCode, 0) << reply.Output;
        EXPECT_TRUE(reply.Has("Content-Type: application/json; charset=UTF-8")) << reply.Output;
        return json::parse(reply.Body());
    }
    // Returns one value: the first non-empty text found in the first column. Queries for several
    // rows therefore join them with group_concat, and statements without a result give an empty
    // string.
    std::string Sql(const std::string& sql) {
        sqlite3* db = nullptr;
        sqlite3_open(project.c_str(), &db);
        std::string result;
        char* error = nullptr;
        sqlite3_exec(
            db, sql.c_str(),
            [](void* out, int, char** values, char**) {
                auto& text = *static_cast<std::string*>(out);
                if (text.empty() && values[0]) text = values[0];
                return 0;
            },
            &result, &error);
        if (error) ADD_FAILURE() << sql << ": " << error;
        sqlite3_free(error);
        sqlite3_close(db);
        return result;
    }
    static std::string Encode(const std::string& text) {
        static const char* hex = "0123456789ABCDEF";
        std::string out;
        // Unsigned, because a negative char would give a negative index into hex and is not
        // allowed for isalnum.
        for (unsigned char c : text) {
            if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
                out += static_cast<char>(c);
            } else {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 15];
            }
        }
        return out;
    }
    static std::string Base64(const std::string& bytes) {
        static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        std::size_t i = 0;
        // Takes three bytes as 24 bits and writes them as four groups of six. "Nam" becomes TmFt;
        // the e left over from "Name" is handled below and gives ZQ==.
        for (; i + 2 < bytes.size(); i += 3) {
            // The casts keep bytes such as 0xDF from being sign-extended, which would set the bits
            // of their neighbours.
            const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) |
                               (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
            for (int s = 18; s >= 0; s -= 6) out += alphabet[(n >> s) & 63];
        }
        // One or two bytes are left. Missing bits count as zero, and = fills the group up to four
        // characters: two for one byte, one for two bytes.
        if (i < bytes.size()) {
            unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
            if (i + 1 < bytes.size()) n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
            out += alphabet[(n >> 18) & 63];
            out += alphabet[(n >> 12) & 63];
            out += i + 1 < bytes.size() ? alphabet[(n >> 6) & 63] : '=';
            out += '=';
        }
        return out;
    }

    // Must stay ahead of ui and project, whose initialisers use it.
    kv::test::TTempDir dir;
    fs::path ui = dir / "ui";
    std::string project = (dir / "firma.kv").string();
};

TEST_F(MasterDataEndToEnd, BuyerLifeCycle) {
    TReply page = Request("GET", "/buyeredit.php?referer=list");
    ASSERT_EQ(page.Status(), "HTTP 200 OK") << page.Output;
    EXPECT_TRUE(page.Has("<form id=\"buyer\""));

    TReply saved = Request("POST", "/buyeredit.php",
                           "editing=1&referer=list&ID=&BuyerActive=on&BuyerName=M%C3%BCller+%26+S%C3%B6hne&BuyerId=K-1&"
                           "BuyerCity=K%C3%B6ln");
    ASSERT_EQ(saved.Status(), "HTTP 200 OK") << saved.Output;
    EXPECT_TRUE(saved.Has("<title>Kunden</title>")) << saved.Output;
    EXPECT_TRUE(saved.Has("Der Kunde wurde erfolgreich gespeichert."));
    // The & is stored as an entity. The final 10 is two flags: BuyerActive was posted as on and
    // gives 1, the newsletter box was not posted and gives 0.
    EXPECT_EQ(Sql("SELECT ID || '|' || BuyerName || '|' || BuyerActive || BuyerContactNewsletter FROM Buyers"),
              "1|M\xC3\xBCller &amp; S\xC3\xB6hne|10");

    // The same number again, but with the referer _fromNew: the refusal then carries a prefix for
    // the page's script.
    TReply taken = Request("POST", "/buyeredit.php", "editing=1&referer=_fromNew&ID=&BuyerName=Zweiter&BuyerId=K-1");
    EXPECT_TRUE(taken.Has("ClosenewWindowAndShowErrorMessage: Ein Kunde mit der Kundenummer K-1 existiert bereits."))
        << taken.Output;

    // The figures of the buyer page, and removal refused while a document refers to the buyer.
    Sql("INSERT INTO Documents (DocumentType, DocumentState, DocumentNumber, DocumentDate, DocumentTotalAmount, "
        "DocumentTotalAmountPaid, DocumentBuyersID) VALUES ('Invoice', 'Open', 'R1', strftime('%Y-%m-%d', 'now', "
        "'localtime'), 119.99, 0, 1)");
    json figures = PostJson("/ajaxbuyerstatistics.php", {{"ID", "1"}});
    EXPECT_EQ(figures["InvoiceCount"], 1);
    // Compares the printed text, so a rounding remainder such as 119.99000000000001 would fail.
    EXPECT_EQ(figures["InvoiceThisYearOpen"].dump(), "119.99") << "to the cent";
    // Document R1 refers to buyer 1, so the removal has to be refused.
    EXPECT_EQ(PostJson("/ajaxremovedata.php", {{"buyerId", "1"}})[0]["Result"], "FALSE");
    EXPECT_EQ(PostJson("/ajaxwidgetstatistics.php", {{"widget", "1"}})["InvoiceThisYearCount"], 1);

    TReply number = Request("GET", "/ajaxchangedocumentnumber.php?id=1&newDocumentNumber=R-2026-1");
    EXPECT_EQ(number.Body(), "{\"RESULT\": \"1\"}") << number.Output;
    // The route refuses to remove this open invoice as well, so the next line deletes it directly;
    // only then can the buyer go.
    EXPECT_EQ(PostJson("/ajaxremovedata.php", {{"documentId", "1"}})[0]["Result"], "FALSE");
    Sql("DELETE FROM Documents");
    EXPECT_EQ(PostJson("/ajaxremovedata.php", {{"buyerId", "1"}})[0]["Result"], "TRUE");
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM Buyers"), "0");
}

TEST_F(MasterDataEndToEnd, SpreadsheetImportUpdatesKnownBuyersInPlace) {
    // The fixed ID 5 shows whether the import updates the row or replaces it; the next new buyer
    // gets 6.
    Sql("INSERT INTO Buyers (ID, BuyerName, BuyerId, BuyerEmailAdd) VALUES (5, 'Alt', 'K-7', 'alt@example.org')");
    Sql("INSERT INTO Documents (DocumentNumber, DocumentBuyersID) VALUES ('R1', 5)");
    // As a German spreadsheet saves it: Windows-1252, semicolons, quoted fields with line breaks.
    const std::string file = "Name;Kundennummer;Stra\xDF" "e;Land\r\n"
                             "\"Neu; Meier\";K-7;\"Hof 1\r\nHinterhaus\";\xD6sterreich\r\n"
                             "B\xE4" "ckerei;;Markt 2;Deutschland\r\n";
    // The index in assignTo is the buyer field and the value is the column of the file, counted
    // from 0: field 11, the street, takes column 2. %3B is the semicolon.
    const std::string form = "filecontentBASE64=" + Encode(Base64(file)) +
                             "&CSVEncoding=ansi&CSVLineBreak=CRLF&CSVSeparator=%3B&CSVDups=DupsImport"
                             "&assignTo%5B1%5D=0&assignTo%5B3%5D=1&assignTo%5B11%5D=2&assignTo%5B16%5D=3";
    TReply list = Request("POST", "/buyers_import.php", form);
    ASSERT_EQ(list.Status(), "HTTP 200 OK") << list.Output;
    // Counts the updated buyer and the new one alike.
    EXPECT_TRUE(list.Has("Es wurden 2 Kunden importiert.")) << list.Output;
    // K-7 keeps its ID and its e-mail address, for which the file has no column. The row without a
    // number becomes buyer 6. Country names turn into codes, and the Windows-1252 byte E4 into the
    // UTF-8 pair C3 A4.
    EXPECT_EQ(Sql("SELECT group_concat(row, '|') FROM (SELECT ID || ';' || BuyerName || ';' || BuyerStreet || ';' || "
                  "BuyerCountry || ';' || ifnull(BuyerEmailAdd, '') AS row FROM Buyers ORDER BY ID)"),
              "5;Neu; Meier;Hof 1\r\nHinterhaus;AT;alt@example.org|6;B\xC3\xA4" "ckerei;Markt 2;DE;");

    // Opened without an upload, the import page has to say that there is no data.
    TReply form404 = Request("GET", "/products_import.php");
    EXPECT_TRUE(form404.Has("Es sind keine Daten f\xC3\xBCr den Import verf\xC3\xBCgbar")) << form404.Output;
}

// A file exported, touched in one row and imported again: with "import anyway" the known number takes
// the changed row, which is the one row stored and counted; with "skip known names" every row names a
// buyer that exists, so nothing is stored or counted.
TEST_F(MasterDataEndToEnd, ReimportCountsOnlyTheRowsItChanged) {
    Sql("INSERT INTO Buyers (ID, BuyerName, BuyerId, BuyerCity, BuyerCountry, BuyerPaymentDueDays) VALUES "
        "(1, 'Anna', 'K-1', 'Kiel', 'DE', 30), (2, 'Bernd', 'K-2', 'Ulm', 'DE', 14), (3, 'Clara', 'K-3', 'Hamm', 'AT', 30)");
    // Only Bernd's city differs from the stored rows. Anna and Clara carry the country's name
    // where the table holds its code, which must not count as a change.
    const std::string file = "Name;Kundennummer;Ort;Land;Tage\r\n"
                             "Anna;K-1;Kiel;Deutschland;30\r\n"
                             "Bernd;K-2;Bonn;DE;14\r\n"
                             "Clara;K-3;Hamm;\xD6sterreich;30\r\n";
    const struct {
        const char* Dups;
        const char* Message;
        const char* Cities;
    } cases[] = {{"DupsIgnore", "Es wurden 0 Kunden importiert.", "Kiel|Ulm|Hamm"},
                 {"DupsImport", "Es wurden 1 Kunden importiert.", "Kiel|Bonn|Hamm"}};
    for (const auto& c : cases) {
        // Puts the city back, so that each case starts from the same three rows whatever the one
        // before it stored.
        Sql("UPDATE Buyers SET BuyerCity='Ulm' WHERE ID=2");
        TReply list = Request("POST", "/buyers_import.php",
                              "filecontentBASE64=" + Encode(Base64(file)) +
                                  "&CSVEncoding=ansi&CSVLineBreak=CRLF&CSVSeparator=%3B&CSVDups=" + c.Dups +
                                  "&assignTo%5B1%5D=0&assignTo%5B3%5D=1&assignTo%5B14%5D=2&assignTo%5B16%5D=3"
                                  "&assignTo%5B32%5D=4");
        ASSERT_EQ(list.Status(), "HTTP 200 OK") << list.Output;
        EXPECT_TRUE(list.Has(c.Message)) << c.Dups << ": "
                                          << list.Output.substr(list.Output.rfind("ShowMessagePopup"), 200);
        EXPECT_EQ(Sql("SELECT group_concat(BuyerCity, '|') FROM (SELECT BuyerCity FROM Buyers ORDER BY ID)"), c.Cities)
            << c.Dups;
        // No case may add a buyer, since all three numbers are known.
        EXPECT_EQ(Sql("SELECT COUNT(*) FROM Buyers"), "3");
    }
}

TEST_F(MasterDataEndToEnd, MarkupInAValueNeverComesBackRaw) {
    // An entity does not let the rest of the value pass unencoded, in the form and in an import.
    const std::string hostile = "&amp;\"><img src=x onerror=alert(9)>";
    TReply saved = Request("POST", "/buyeredit.php",
                           "editing=1&referer=list&ID=&BuyerActive=on&BuyerName=" + Encode(hostile) +
                               "&BuyerId=K-1&ProposedNumber=1");
    EXPECT_TRUE(saved.Has("Der Kunde wurde erfolgreich gespeichert.")) << saved.Output;
    // The entity at the start stays as it was and is not encoded twice, while the quote and angle
    // brackets after it are encoded.
    EXPECT_EQ(Sql("SELECT BuyerName FROM Buyers"), "&amp;&quot;&gt;&lt;img src=x onerror=alert(9)&gt;");
    std::string assign;
    // Posts 30 fields as the assignment form would, with only field 1, the name, tied to column 0;
    // the others stay empty.
    for (int i = 0; i < 30; ++i) assign += "&assignTo%5B" + std::to_string(i) + "%5D=" + (i == 1 ? "0" : "");
    // The separator is sent as the two characters backslash and t. The added " 2" makes this name
    // differ from the buyer saved above.
    TReply imported = Request("POST", "/buyers_import.php",
                              "filecontentBASE64=" + Encode(Base64("Name\r\n" + hostile + " 2\r\n")) +
                                  "&CSVEncoding=utf-8&CSVLineBreak=CRLF&CSVSeparator=%5Ct&CSVDups=DupsImport" + assign);
    EXPECT_TRUE(imported.Has("Es wurden 1 Kunden importiert.")) << imported.Output.substr(imported.Output.rfind("ShowMessagePopup"), 300);
    TReply list = Request("GET", "/ajaxbuyerslist.php?draw=1&start=0&length=10&columns%5B0%5D%5Bdata%5D=0");
    EXPECT_FALSE(list.Has("<img")) << list.Output;
    // Both buyers must be listed; otherwise the check for raw markup could pass on an empty list.
    EXPECT_EQ(json::parse(list.Body())["data"].size(), 2u) << list.Output;
}

TEST_F(MasterDataEndToEnd, SettingsLookupsAndDashboard) {
    // %5B%5D is [], so the tax fields arrive as lists, here with one entry each.
    TReply saved = Request("POST", "/settings.php",
                           "CompanyName=Meine+Firma&TaxName%5B%5D=USt&TaxRate%5B%5D=19&TaxCategory%5B%5D=S");
    ASSERT_EQ(saved.Status(), "HTTP 200 OK") << saved.Output;
    EXPECT_TRUE(saved.Has("Die Einstellungen wurden erfolgreich gespeichert.")) << saved.Output;
    EXPECT_TRUE(saved.Has("<title>Meine Firma</title>"));
    // The number format was not posted, so R[Number] is the default the program fills in.
    EXPECT_EQ(Sql("SELECT CompanyName || '|' || CompanyInvoiceNumberFormat FROM SellerSettings"),
              "Meine Firma|R[Number]");

    json taxes = PostJson("/ajaxgetdata.php", {{"option", "gettaxes"}});
    // Stops the test here if the list has another size, because the next line reads its first
    // entry.
    ASSERT_EQ(taxes.size(), 1u);
    EXPECT_EQ(taxes[0]["TaxName"], "USt");
    EXPECT_EQ(PostJson("/ajaxgetdata.php", {{"option", "databasefolder"}})["databasefolderfilename"], project);

    TReply defaults = Request("GET", "/dashboardsettings.php?dashboard=main");
    // With nothing stored yet the route answers with the widgets.json of the pages. Both sides are
    // parsed, so spacing does not matter.
    EXPECT_EQ(json::parse(defaults.Body()), json::parse(kv::test::ReadWholeFile(ui / "widgets" / "widgets.json")));
    // The settings travel as a string that itself holds JSON; read back below, they are an object
    // whose order starts with 2.
    TReply stored = Request("POST", "/dashboardsettings.php",
                            json{{"dashboard", "main"}, {"settings", "{\"order\":[2,1]}"}}.dump(), "application/json");
    EXPECT_EQ(stored.Body(), "<response>OK</response>");
    EXPECT_EQ(json::parse(Request("GET", "/dashboardsettings.php?dashboard=main").Body())["result"]["order"][0], 2);
}

TEST_F(MasterDataEndToEnd, FilesAndForeignContent) {
    kv::test::WriteWholeFile(ui / "invoice.xml", "<Invoice/>");
    // The path is encoded twice, so a slash travels as %252F.
    TReply file = Request("GET", "/showfile.php?file=" + Encode(Encode((ui / "invoice.xml").string())));
    EXPECT_EQ(file.Body(), "<Invoice/>");
    EXPECT_TRUE(file.Has("Content-Type: text/xml; charset=UTF-8"));

    // Outside the program's folders, also by a symbolic link from inside.
    // A system file: the source tree itself may lie inside the temporary folder, which is served.
    const fs::path outside = "/etc/os-release";
    // The link's own path lies inside the served folder and only its target outside, so a check of
    // the name alone would let it through.
    fs::create_symlink(outside, ui / "escape.xml");
    // The second name starts in the ui folder too, but leaves it through its two .. steps.
    for (const std::string& name : {(ui / "escape.xml").string(), (ui / ".." / ".." / "etc" / "x.xml").string()}) {
        TReply refused = Request("GET", "/showfile.php?file=" + Encode(Encode(name)));
        EXPECT_TRUE(refused.Has("<br>Stellen Sie sicher")) << refused.Output;
        // VERSION_ID= is a line of the linked system file: the error text alone would not prove
        // that its content stayed out of the reply.
        EXPECT_FALSE(refused.Has("VERSION_ID="));
    }

    TReply content = Request("GET", "/showcontent.php?Content-Type=text%2Fhtml&Content=" +
                                        Encode(Base64("<h1>Rechnung</h1><script>alert(1)</script>")));
    // The content comes back unchanged, script included; it is the header checked next that tells
    // the browser not to run it.
    EXPECT_EQ(content.Body(), "<h1>Rechnung</h1><script>alert(1)</script>");
    EXPECT_TRUE(content.Has("Content-Security-Policy: script-src 'none'")) << content.Output;
}

}  // namespace
