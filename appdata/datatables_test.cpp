// Tests of the server-side list tables: their clauses from the request and the pages they answer.
#include "appdata/datatables.h"

#include <nlohmann/json.hpp>

#include "appdata/base64.h"
#include "appdata/documents_list.h"
#include "appdata/request_intake.h"
#include "appdata/request_params.h"
#include "appdata/test_project.h"

namespace kv::appdata {
namespace {

using base::TStringList;
using json = nlohmann::ordered_json;

// Checks the list tables on two levels: the clause builders, called directly with parsed query
// parameters, and whole pages fetched through ProcessRequest from a project database. WidgetQuery
// composes the query text; Params feeds it to the builders, while the fixture's List puts it into
// a URL and hands back the parsed JSON. SetUp opens the project and inserts five buyers before
// each fixture test, so those tests count on these rows and add products, documents or a seller of
// their own. Counts and cells of the lists are compared as text, because the pages answer them as
// JSON strings.
TStringList Params(const std::string& query) {
    TStringList list;
    AddQueryParams(list, query);
    return list;
}

// The query the table widget sends: n columns, each searchable and orderable
// unless listed.
std::string WidgetQuery(int columns, const std::string& extra, const std::string& notSearchable = "") {
    // The defaults stand first and extra goes last, so a test overrides a default by repeating it:
    // "&start=1&length=2" in extra wins over the start and length given here.
    std::string query = "draw=7&start=0&length=10&search%5Bvalue%5D=&search%5Bregex%5D=false";
    for (int i = 0; i < columns; ++i) {
        std::string c = "&columns%5B" + std::to_string(i) + "%5D";
        // Looks for the index as a substring, so "3" switches off column 3. This is exact only
        // while the indices have one digit: a listed "12" would switch off columns 1 and 2 as
        // well.
        bool searchable = notSearchable.find(std::to_string(i)) == std::string::npos;
        query += c + "%5Bdata%5D=" + std::to_string(i) + c + "%5Bname%5D=" + c +
                 "%5Bsearchable%5D=" + (searchable ? "true" : "false") + c +
                 "%5Borderable%5D=" + (searchable ? "true" : "false") + c + "%5Bsearch%5D%5Bvalue%5D=" + c +
                 "%5Bsearch%5D%5Bregex%5D=false";
    }
    return query + extra;
}

// Names the columns by letter, so an expected clause can be read back to its index: Columns(4)
// maps "0" to "3" onto a to d, and ordering by column 1 must give "ORDER BY b".
TColumnMapping Columns(int n) {
    TColumnMapping mapping;
    for (int i = 0; i < n; ++i)
        mapping.emplace_back(std::string(1, static_cast<char>('a' + i)), std::to_string(i), "");
    return mapping;
}

// Runs each query through all three builders, so a case about one clause also pins down that the
// other two stay empty or keep their default.
TEST(DataTablesClauses, FromRequestParameters) {
    struct Case {
        std::string query;
        // Empty text means the clause is left out. A missing start or a length of -1 gives no
        // LIMIT, while a start that is no number counts as 0: "start=x&length=5" becomes "LIMIT 0,
        // 5".
        std::string limit, orderBy, where;
        // One value for each "?" of the WHERE clause, in the same order: "x" searched over four
        // columns and "y" in the last one give "%x%" four times, then "%y%".
        std::vector<std::string> binds;
    } cases[] = {
        {"start=20&length=10", "LIMIT 20, 10", "", "", {}},
        {"start=20&length=-1", "", "", "", {}},
        {"length=10", "", "", "", {}},
        {"start=x&length=5", "LIMIT 0, 5", "", "", {}},
        {WidgetQuery(4,
                     "&order%5B0%5D%5Bcolumn%5D=1&order%5B0%5D%5Bdir%5D=asc&"
                     "order%5B1%5D%5Bcolumn%5D=2&order%5B1%5D"
                     "%5Bdir%5D=DESC"),
         "LIMIT 0, 10",
         "ORDER BY b ASC, c DESC",
         "",
         {}},
        {WidgetQuery(4, "&order%5B0%5D%5Bcolumn%5D=3&order%5B0%5D%5Bdir%5D=asc", "3"),
         "LIMIT 0, 10",
         "",
         "",
         {}},
        {WidgetQuery(4, "&order%5B0%5D%5Bcolumn%5D=9&order%5B0%5D%5Bdir%5D=asc"), "LIMIT 0, 10", "", "", {}},
        {"search%5Bvalue%5D=x&columns%5B0%5D%5Bdata%5D=0&columns%5B0%5D%5Bsearchable%5D=true"
         "&columns%5B1%5D%5Bdata%5D=1&columns%5B1%5D%5Bsearchable%5D=true"
         "&columns%5B2%5D%5Bdata%5D=2&columns%5B2%5D%5Bsearchable%5D=true"
         "&columns%5B3%5D%5Bdata%5D=3&columns%5B3%5D%5Bsearchable%5D=true&columns%5B3%5D%5Bsearch%5D%5Bvalue%"
         "5D=y",
         "",
         "",
         "WHERE (a LIKE ? OR b LIKE ? OR c LIKE ? OR d LIKE ?) AND d LIKE ?",
         {"%x%", "%x%", "%x%", "%x%", "%y%"}},
        {WidgetQuery(2, "&search%5Bvalue%5D=50%25_"),
         "LIMIT 0, 10",
         "",
         "WHERE (a LIKE ? OR b LIKE ?)",
         {"%50%_%", "%50%_%"}},
        {"search%5Bvalue%5D=x", "", "", "", {}},
        {"search%5Bvalue%5D=x&columns%5B0%5D%5Bdata%5D=7&columns%5B0%5D%"
         "5Bsearchable%5D=true",
         "",
         "",
         "",
         {}},
    };
    for (const auto& c : cases) {
        TStringList params = Params(c.query);
        std::vector<std::string> binds;
        EXPECT_EQ(BuildLimitClause(params), c.limit) << c.query;
        // Orderings are dropped singly when their column is not orderable or not in the mapping:
        // index 9 against the four columns here leaves no ORDER BY at all.
        EXPECT_EQ(BuildOrderByClause(params, Columns(4)), c.orderBy) << c.query;
        // A global search needs at least one searchable column that the mapping knows. Without
        // columns, or with only index 7, there is no WHERE and nothing is bound.
        EXPECT_EQ(BuildWhereClause(params, Columns(4), binds), c.where) << c.query;
        EXPECT_EQ(binds, c.binds) << c.query;
    }
}

class DataTablesList : public test::TProjectTest {
protected:
    void SetUp() override {
        Open();
        // The rows are picked for awkward characters (umlauts, "&", an apostrophe, "%") and their
        // IDs do not follow the names, so a page sorted by name cannot be mistaken for one in
        // insertion order. Many expected counts below depend on these exact values.
        Sql("INSERT INTO Buyers (ID, BuyerName, BuyerId, BuyerStreet, "
            "BuyerPostcode, BuyerCity, BuyerCountry) VALUES "
            "(1, 'Müller GmbH', 'K1', 'Hauptstr. 1', '53111', 'Bonn', 'DE'), "
            "(2, 'Meier & Co', 'K2', 'Ring 5', '50667', 'Köln', 'DE'), "
            "(3, 'O''Neil Ltd', 'K3', 'Main St 9', 'D02', 'Dublin', 'IE'), "
            "(4, 'Bergmann', 'K4', 'Bergweg 2', '10115', 'Berlin', 'DE'), "
            "(5, '50% Rabatt', 'K5', 'Weg 1', '80331', 'München', 'DE')");
    }
    // Sends a GET through the same entry point as the other requests and checks what must hold for
    // each list reply before parsing it.
    json List(const std::string& path, const std::string& query) {
        TStringList headers;
        std::string reply;
        ProcessRequest(reply, "https://kalvora.ui" + path + "?" + query, "GET", nullptr, nullptr, headers,
                       false);
        // The reply has to be plain ASCII, so characters such as "ö" must travel as JSON escapes.
        // Parsing turns them back into UTF-8, which is why the tests can compare with "Gelöscht"
        // directly.
        for (char c : reply) EXPECT_LT(static_cast<unsigned char>(c), 128) << reply;
        EXPECT_EQ(headers.Values("Content-Type"), "text/html; charset=UTF-8");
        return json::parse(reply);
    }
    // Collects the cell "0" of each row in reply order, which is the name column in the buyers and
    // products lists.
    static std::vector<std::string> Names(const json& reply) {
        std::vector<std::string> names;
        for (const auto& row : reply["data"]) names.push_back(row["0"]);
        return names;
    }
};

TEST_F(DataTablesList, BuyersPageAsTheBrowserAsksForIt) {
    // By name the order is "50% Rabatt", "Bergmann", "Meier & Co" and so on; start 1 with length 2
    // therefore skips the first and answers the next two.
    json reply =
        List("/ajaxbuyerslist.php",
             WidgetQuery(6, "&order%5B0%5D%5Bcolumn%5D=0&order%5B0%5D%5Bdir%5D=asc") + "&start=1&length=2");
    EXPECT_EQ(reply["draw"], "7");
    EXPECT_EQ(reply["recordsTotal"], "5");
    EXPECT_EQ(reply["recordsFiltered"], "5");
    // Stops the test here when the page is short, since the checks after it index into the rows.
    ASSERT_EQ(reply["data"].size(), 2u);
    // The json alias is the ordered variant and keeps the keys as sent, so this and the dump below
    // also fix their order.
    EXPECT_EQ(reply["data"][0].begin().key(), "DT_RowId");
    EXPECT_EQ(
        reply["data"][0].dump(),
        R"({"DT_RowId":"4","0":"Bergmann","1":"K4","2":"Bergweg 2","3":"10115","4":"Berlin","5":"DE"})");
    EXPECT_EQ(Names(reply)[1], "Meier & Co");

    // Matching ignores case: "berg" finds "Bergmann". The search lowers only recordsFiltered;
    // recordsTotal keeps counting all five buyers.
    reply = List("/ajaxbuyerslist.php", WidgetQuery(6,
                                                    "&search%5Bvalue%5D=berg&order%5B0%5D%5Bcolumn%"
                                                    "5D=4&order%5B0%5D%5Bdir%5D=desc"));
    EXPECT_EQ(reply["recordsTotal"], "5");
    EXPECT_EQ(reply["recordsFiltered"], "1");
    EXPECT_EQ(Names(reply), std::vector<std::string>{"Bergmann"});

    // The column search and the global search must both hold. Four buyers have "DE" and an "n"
    // somewhere; the Dublin row also has an "n" but fails on its country.
    reply = List("/ajaxbuyerslist.php",
                 WidgetQuery(6, "&columns%5B5%5D%5Bsearch%5D%5Bvalue%5D=DE&search%5Bvalue%5D=n"));
    EXPECT_EQ(reply["recordsFiltered"], "4");
    // Without parameters there is no LIMIT, so all five rows come back, and draw is answered as
    // "0".
    reply = List("/ajaxbuyerslist.php", "");
    EXPECT_EQ(reply["draw"], "0");
    EXPECT_EQ(reply["data"].size(), 5u);
}

TEST_F(DataTablesList, HostileSearchValuesAreOnlyData) {
    // Search texts arrive cleaned like every request value: "&" is looked for as "&amp;", the form in
    // which the pages store it. "%" and "_" stay LIKE wildcards.
    struct Case {
        // Already percent-encoded, because it is pasted into the query as it stands.
        const char* search;
        const char* globalCount;  // over all six columns
        // The two counts differ for "50%": over all columns it finds the name "50% Rabatt" and the
        // postcode 50667, in the name column only the first. "&" finds nothing because SetUp
        // stores a bare "&".
        const char* nameCount;    // over the name column alone
    } cases[] = {{"%27%20OR%201%3D1%20--", "0", "0"},
                 {"O%27Neil", "1", "1"},
                 {"%22%29%3B%20DROP%20TABLE%20Buyers%3B%20--", "0", "0"},
                 {"%3Cscript%3Ealert(1)%3C%2Fscript%3E", "0", "0"},
                 {"50%25", "2", "1"},
                 {"%26", "0", "0"},
                 {"_", "5", "5"}};
    for (const auto& c : cases) {
        json reply =
            List("/ajaxbuyerslist.php", WidgetQuery(6, std::string("&search%5Bvalue%5D=") + c.search));
        EXPECT_EQ(reply["recordsFiltered"], std::string(c.globalCount)) << c.search;
        EXPECT_EQ(reply["recordsTotal"], "5");
        reply = List("/ajaxbuyerslist.php",
                     WidgetQuery(6, std::string("&columns%5B0%5D%5Bsearch%5D%5Bvalue%5D=") + c.search));
        EXPECT_EQ(reply["recordsFiltered"], std::string(c.nameCount)) << c.search;
    }
    // All five buyers are still there, so none of the search texts ran as a statement.
    EXPECT_EQ(Count("Buyers"), 5);
    // A column index or an ordering the mapping does not have is skipped, not an
    // error.
    json reply = List("/ajaxbuyerslist.php",
                      "search%5Bvalue%5D=x&order%5B0%5D%5Bcolumn%"
                      "5D=99&columns%5B0%5D%5Bdata%5D=42");
    EXPECT_EQ(reply["recordsFiltered"], "5");
}

TEST_F(DataTablesList, ProductsListAndFieldLists) {
    Sql("INSERT INTO Products (ProductId, ProductName, ProductPrice) VALUES "
        "('P1', 'Stift', 1.5), ('P2', 'Block', 3)");
    // Sorted by price downwards: 3 for "Block" comes before 1.5 for "Stift".
    json reply = List("/ajaxproductslist.php",
                      WidgetQuery(4, "&order%5B0%5D%5Bcolumn%5D=2&order%5B0%5D%5Bdir%5D=desc"));
    EXPECT_EQ(Names(reply), (std::vector<std::string>{"Block", "Stift"}));
    EXPECT_EQ(reply["data"][1]["2"], "1.5");

    reply = List("/ajaxgetbuyersfields.php", "draw=2");
    EXPECT_EQ(reply["draw"], "2");
    // The field list is not paged here, so its total must equal the number of rows sent.
    EXPECT_EQ(reply["recordsTotal"], std::to_string(reply["data"].size()));
    EXPECT_EQ(reply["data"][0].dump(), R"({"DT_RowId":"1","0":"BuyerActive","1":"","mandatory":"0"})");
    EXPECT_EQ(reply["data"][1]["mandatory"], "1");
    for (const auto& row : reply["data"]) EXPECT_NE(row["0"], "iLastUpdate");
    reply = List("/ajaxgetproductsfields.php", "");
    EXPECT_EQ(reply["data"][1].dump(), R"({"DT_RowId":"2","0":"ProductName","1":"","mandatory":"1"})");
}

// "Letzte Mahnung" names a reminder only once there was one: opening a document writes its due date
// into that column, which the list does not take for a reminder.
TEST_F(DataTablesList, TheLastReminderShowsOnlyForRemindedDocuments) {
    // The year comes from the database clock because the list, when no start date is given, leaves
    // out old documents; fixed dates would drop out of it as time passes.
    const std::string year = Sql("SELECT strftime('%Y', 'now')");
    struct TCase {
        // The dates are written without their year, which is put in front later; empty text stays
        // empty and stands for no date. The due date is "-05-01" in each row.
        const char *State, *LastReminder, *Shown;
    } cases[] = {
        {"Open", "-05-01", ""},            // opened: the due date, no reminder
        {"Open", "", ""},                  // never opened through the editor
        {"Reminder1", "-05-20", "-05-20"}, // reminded
        {"Reminder", "-05-01", "-05-01"},  // reminded on the due date itself
        {"Paid", "-05-20", "-05-20"},      // reminded, then paid
        {"Paid", "-05-01", ""},            // paid without a reminder
        {"Draft", "-04-01", ""},           // a draft whose due date was changed
    };
    int id = 0;
    for (const TCase& c : cases) {
        const std::string number = std::to_string(++id);
        // IDs and numbers count up together, and the request sorts by document number, so row i of
        // the reply belongs to case i. That holds for up to nine cases: "R10" would sort before
        // "R2".
        Sql("INSERT INTO Documents (ID, DocumentType, DocumentState, DocumentDate, DocumentNumber, DocumentDueDate, "
            "DocumentDueDateLastReminder) VALUES (" + number + ", 'Invoice', '" + c.State + "', '" + year +
            "-04-01', 'R" + number + "', '" + year + "-05-01', '" +
            (*c.LastReminder ? year + c.LastReminder : std::string()) + "')");
    }
    const json reply = List("ajaxdocumentslist.php", WidgetQuery(9, "&order%5B0%5D%5Bcolumn%5D=1&order%5B0%5D%5Bdir%5D=asc"));
    ASSERT_EQ(reply["data"].size(), std::size(cases));
    // Together the cases separate three situations: in a reminder state the date shows even when
    // it equals the due date, a paid document shows it when it lies after the due date, and a
    // draft with an earlier date shows nothing.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(reply["data"][i]["7"], *cases[i].Shown ? year + cases[i].Shown : std::string())
            << cases[i].State << " " << cases[i].LastReminder;
}

TEST_F(DataTablesList, DocumentsListFiltersAndJoins) {
    const std::string year = Sql("SELECT strftime('%Y', 'now')");
    Sql("INSERT INTO Documents (ID, DocumentType, DocumentState, DocumentDate, "
        "DocumentNumber, DocumentBuyersID, "
        "DocumentBuyersVisibleName, DocumentCurrency) VALUES "
        "(1, 'Invoice', 'Open', '" +
        year +
        "-02-01', 'R1', 2, 'Meier', 'EUR'), "
        "(2, 'Invoice', 'Paid', '" +
        year +
        "-03-01', 'R2', 99, 'Gelöscht', 'EUR'), "
        "(3, 'Offer', 'Open', '" +
        year +
        "-03-01', 'A1', 1, 'Müller', 'EUR'), "
        "(4, 'Invoice', 'Open', '2001-03-01', 'R0', 1, 'Alt', 'EUR')");
    // With no view filter only invoices of the current year are listed: the offer A1 and the
    // invoice R0 of 2001 stay out.
    json reply = List("ajaxdocumentslist.php",
                      WidgetQuery(9, "&order%5B0%5D%5Bcolumn%5D=0&order%5B0%5D%5Bdir%5D=asc"));
    EXPECT_EQ(reply["recordsTotal"], "2");
    ASSERT_EQ(reply["data"].size(), 2u);
    // "K2" is looked up in Buyers through the buyer ID 2, whereas "Meier" is the name saved in the
    // document, not the buyer's present "Meier & Co".
    EXPECT_EQ(reply["data"][0].dump(),
              R"({"DT_RowId":"1","DocumentCurrency":"EUR","BuyerReferenceRouteId":"","0":")" + year +
                  R"(-02-01","1":"R1","2":"K2","3":"Meier","4":"0","5":"0","6":"","7":"","8":"Open"})");
    // Buyer 99 does not exist, yet the document keeps its row and its saved name.
    EXPECT_EQ(reply["data"][1]["3"], "Gelöscht");

    reply = List("/ajaxdocumentslist.php", WidgetQuery(9, "&viewDocumentState=Paid"));
    // The view filters narrow recordsTotal itself, unlike a search text, which changes
    // recordsFiltered alone.
    EXPECT_EQ(reply["recordsTotal"], "1");
    reply =
        List("/ajaxdocumentslist.php", WidgetQuery(9, "&viewDocumentType=Offer&viewStartDate=2000-01-01"));
    EXPECT_EQ(reply["recordsTotal"], "1");
    reply =
        List("/ajaxdocumentslist.php", WidgetQuery(9, "&viewStartDate=2000-01-01&viewEndDate=2001-12-31"));
    EXPECT_EQ(reply["recordsTotal"], "1");
    // The whole decoded text, quotes included, is compared as one document type, and no document
    // has it.
    reply =
        List("/ajaxdocumentslist.php", WidgetQuery(9, "&viewDocumentType=Invoice%27%20OR%20%271%27%3D%271"));
    EXPECT_EQ(reply["recordsTotal"], "0");
}

// After a save the documents list opens searched for the saved record's number: a search of digits
// alone also finds the document with exactly that record number; every other search finds what
// the columns hold, as before.
TEST_F(DataTablesList, DocumentsListFindsASearchedRecordNumberExactly) {
    const std::string year = Sql("SELECT strftime('%Y', 'now')");
    Sql("INSERT INTO Documents (ID, DocumentType, DocumentState, DocumentDate, DocumentNumber, "
        "DocumentCurrency) VALUES "
        "(987, 'Invoice', 'Draft', '" +
        year +
        "-02-01', 'Entwurf A', 'EUR'), "
        "(9870, 'Invoice', 'Draft', '" +
        year +
        "-02-01', 'Entwurf B', 'EUR'), "
        "(988, 'Offer', 'Draft', '" +
        year + "-02-01', 'Angebot A', 'EUR')");
    // Search is put into the query as written, and Found lists the expected record IDs joined by
    // commas. The last case points into year, which therefore has to outlive this array.
    const struct {
        const char* Search;
        const char* Found;
    } cases[] = {{"987", "987"},
                 {"0987", ""},
                 {"98", ""},
                 {"988", ""},  // an offer, not in the list
                 {"Entwurf", "987,9870"},
                 {"Entwurf%20A", "987"},
                 {"987 ", ""},
                 {year.c_str(), "987,9870"}};
    for (const auto& c : cases) {
        // Sorting by document number puts "Entwurf A" (987) before "Entwurf B" (9870), which fixes
        // the order of the joined IDs.
        const json reply = List("/ajaxdocumentslist.php",
                                WidgetQuery(9, std::string("&search%5Bvalue%5D=") + c.Search +
                                                   "&order%5B0%5D%5Bcolumn%5D=1&order%5B0%5D%5Bdir%5D=asc"));
        std::string found;
        for (const auto& row : reply["data"])
            found += (found.empty() ? "" : ",") + row["DT_RowId"].get<std::string>();
        EXPECT_EQ(found, c.Found) << "search \"" << c.Search << "\"";
        // All hits fit on one page of ten, so the count must agree with the rows; a record found
        // by its number has to be counted too.
        EXPECT_EQ(reply["recordsFiltered"], std::to_string(reply["data"].size())) << c.Search;
    }
}

TEST_F(DataTablesList, Snapshots) {
    Sql("INSERT INTO SellerSettings (CompanyName) VALUES ('Meine Firma')");
    // A snapshot is Base64 text around a JSON array with a single object.
    auto buyer = json::parse(Base64DecodeString(GetBuyerSnapshot(3)));
    ASSERT_EQ(buyer.size(), 1u);
    EXPECT_EQ(buyer[0].begin().key(), "DocumentBuyersID");
    // The ID is a JSON number here, not text as in the list replies, and it comes first under the
    // name a document uses for its buyer.
    EXPECT_EQ(buyer[0]["DocumentBuyersID"], 3);
    EXPECT_EQ(buyer[0]["BuyerName"], "O'Neil Ltd");
    auto seller = json::parse(Base64DecodeString(GetSellerSnapshot()));
    EXPECT_EQ(seller[0]["CompanyName"], "Meine Firma");
    EXPECT_TRUE(seller[0].contains("ID"));
}

}  // namespace
}  // namespace kv::appdata
