// Tests of "/ajaxgetdata.php": the lookup data the pages' scripts ask for by option.
#include "appdata/data_lookups.h"

#include <nlohmann/json.hpp>

#include "appdata/base64.h"
#include "appdata/test_project.h"
#include "appdata/test_request.h"
#include "base/exceptions.h"

namespace kv::appdata {
namespace {

using base::TStringList;
using nlohmann::json;

// Each test starts with an open project and the same few rows. Only buyer 1 has documents, so
// buyer 2 is the one that can be removed.
class DataLookups : public test::TProjectTest {
protected:
    DataLookups() {
        Open();
        Sql("INSERT INTO Buyers (ID, BuyerName, BuyerId) VALUES (1, 'Meier', 'K1'), (2, 'Huber', 'K2')");
        // The quotes in the first description show whether a row survives being packed as a string
        // inside the JSON reply.
        Sql("INSERT INTO Products (ID, ProductName, ProductId, ProductDescription) VALUES "
            "(1, 'Schraube', 'P1', 'M4 \"lang\"'), (2, 'Mutter', 'P2', '')");
        // The rows cover both sides of the removal rule: 2 and 3 are drafts, 4 and 5 are offers in
        // different states, and all four may go; 1 and 6 are issued and must stay.
        Sql("INSERT INTO Documents (ID, DocumentType, DocumentState, DocumentNumber, DocumentBuyersID) VALUES "
            "(1, 'Invoice', 'Open', 'R1', 1), (2, 'Invoice', 'Draft', 'Draft_R2', 1), "
            "(3, 'CreditNote', 'Draft', 'Draft_G1', 1), (4, 'Offer', 'Open', 'A1', 1), "
            "(5, 'Offer', 'Draft', 'A2', 1), (6, 'CreditNote', 'Paid', 'G2', 1)");
    }
    // AjaxRemoveData returns before it sets the header when the body is empty, so the header is
    // checked only for the other bodies.
    std::string Remove(const std::string& body) {
        TStringList headers;
        std::string reply = AjaxRemoveData(body, headers);
        if (!body.empty()) {
            EXPECT_EQ(headers.Values("Content-Type"), "application/json; charset=UTF-8");
        }
        return reply;
    }
    // Parsing throws on invalid JSON, so every lookup made through this helper is also a check
    // that the reply is well formed.
    json GetData(const json& body) {
        TStringList headers;
        std::string reply = AjaxGetData(body.dump(), headers);
        EXPECT_EQ(headers.Values("Content-Type"), "application/json; charset=UTF-8") << body;
        return json::parse(reply);
    }
    // The inner query sorts the ids, so the joined text can be compared directly. An empty table
    // gives an empty text.
    std::string Ids(const std::string& table) {
        return Sql("SELECT group_concat(ID, ',') FROM (SELECT ID FROM " + table + " ORDER BY ID)");
    }
};

TEST_F(DataLookups, RemovalKeepsWhatDocumentsNeed) {
    struct Case {
        const char* body;
        const char* reply;
        const char* table;
        const char* idsAfter;
    } cases[] = {
        {R"({"buyerId":"1"})",
         R"([{"Result":"FALSE","Exception":"Das Löschen ist nicht möglich, da der Kunde Dokumente besitzt."}])",
         "Buyers", "1,2"},
        {R"({"buyerId":"2"})", R"([{"Result":"TRUE"}])", "Buyers", "1"},
        {R"({"buyerId":"77"})", R"([{"Result":"FALSE"}])", "Buyers", "1"},
        {R"({"productId":2})", R"([{"Result":"TRUE"}])", "Products", "1"},
        {R"({"documentId":"1"})", R"([{"Result":"FALSE"}])", "Documents", "1,2,3,4,5,6"},
        {R"({"documentId":"6"})", R"([{"Result":"FALSE"}])", "Documents", "1,2,3,4,5,6"},
        {R"({"documentId":"3"})", R"([{"Result":"TRUE"}])", "Documents", "1,2,4,5,6"},
        // Only the offer named goes, no other offer.
        {R"({"documentId":"4"})", R"([{"Result":"TRUE"}])", "Documents", "1,2,5,6"},
        {R"({"documentId":"2"})", R"([{"Result":"TRUE"}])", "Documents", "1,5,6"},
        {R"({"documentId":"abc"})", R"([{"Result":"FALSE"}])", "Documents", "1,5,6"},
        {R"({"buyerId":"","productId":"1"})", R"([{"Result":"TRUE"}])", "Products", ""},
        {R"({"other":"1"})", "", "Documents", "1,5,6"},
        {"", "", "Documents", "1,5,6"},
    };
    // The cases build on each other: every idsAfter includes the removals before it, so Documents
    // shrinks from 1,2,3,4,5,6 to 1,5,6. Moving or adding a case changes the expectations of those
    // that follow.
    for (const auto& c : cases) {
        EXPECT_EQ(Remove(c.body), c.reply) << c.body;
        EXPECT_EQ(Ids(c.table), c.idsAfter) << c.body;
    }
}

TEST_F(DataLookups, LookupsByOption) {
    json units = GetData({{"option", "getunits"}});
    // The fixture inserts no units, taxes or reminder levels, so these sizes count the rows an
    // opened project already has. The assertion stops the test before units[0] is read from an
    // empty array.
    ASSERT_EQ(units.size(), 12u);
    EXPECT_TRUE(units[0].contains("UnitCodeName"));
    EXPECT_EQ(GetData({{"option", "gettaxes"}}).size(), 5u);
    EXPECT_EQ(GetData({{"option", "getreminderlevels"}}).size(), 7u);
    // An empty name list is serialized as an array with one empty object, not as an empty array.
    EXPECT_EQ(GetData({{"option", "getrecentdatabases"}}), json::parse("[{}]"));
    EXPECT_EQ(GetData({{"option", "GetOAuth2Providers"}}), json::parse("[{}]"));
    EXPECT_EQ(GetData({{"option", "GetDocumentTemplates"}, {"DocumentType", "Invoice"}}),
              json::parse(R"({"data":[]})"));

    // The product row travels as a JSON string, and the reply stays valid JSON.
    json product = GetData({{"option", "getproductdata"}, {"ProductsID", "1"}});
    // GetData has parsed the outer reply; the rows are a string inside it and need a second parse.
    json rows = json::parse(product[0]["data"].get<std::string>());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["ProductDescription"], "M4 \"lang\"");
    // "abc" turns into -1, which is no positive number, so both products come back instead of
    // none.
    EXPECT_EQ(json::parse(GetData({{"option", "getproductdata"}, {"ProductsID", "abc"}})[0]["data"].get<std::string>())
                  .size(),
              2u);

    // The id is sent as a JSON number here and as a string for the product above: both forms have
    // to work.
    json buyer = GetData({{"option", "getbuyerdata"}, {"DocumentBuyersID", 2}});
    // The buyer's snapshot is Base64 text around a JSON array, so it is decoded before it is
    // parsed.
    json snapshot = json::parse(Base64DecodeString(buyer[0]["data"].get<std::string>()));
    ASSERT_EQ(snapshot.size(), 1u);
    EXPECT_EQ(snapshot[0]["DocumentBuyersID"], 2) << snapshot.dump();
    // Searching the whole dump finds the name under whatever key it is stored, and shows that the
    // other buyer did not slip in.
    EXPECT_NE(snapshot.dump().find("Huber"), std::string::npos);
    EXPECT_EQ(snapshot.dump().find("Meier"), std::string::npos);
}

TEST_F(DataLookups, ProjectFileNameIsEscapedJson) {
    // Backslash, quotes and a two-byte UTF-8 letter all need care in JSON. The parsed value has to
    // equal the path byte for byte.
    Services.ProjectFile = "/home/a\\b/\"Daten\"/Firma \xC3\xA4.kv";
    TStringList headers;
    std::string reply = AjaxGetData(R"({"option":"databasefolder"})", headers);
    EXPECT_EQ(json::parse(reply)["databasefolderfilename"], Services.ProjectFile);
}

TEST_F(DataLookups, UnknownOptionsAnswerNothing) {
    // "getUnits" differs from the real option only in one capital letter, which pins down the
    // exact-case match.
    for (const char* body : {"", "{}", R"({"option":"getUnits"})", R"({"option":"nonsense"})"}) {
        TStringList headers;
        EXPECT_EQ(AjaxGetData(body, headers), "") << body;
        EXPECT_EQ(headers.Count(), 0) << body;
    }
    TStringList headers;
    // Broken JSON is told apart from an unknown option: it throws instead of answering an empty
    // string.
    EXPECT_THROW(AjaxGetData("{not json", headers), base::EConvertError);
}

TEST_F(DataLookups, DocumentNumberChange) {
    struct Case {
        const char* query;
        const char* reply;
        const char* numberOfDocument1;
    } cases[] = {
        {"id=1&newDocumentNumber=A1", R"({"RESULT": "0"})", "R1"},  // another document's number
        {"id=1&newDocumentNumber=R1", R"({"RESULT": "0"})", "R1"},  // its own
        {"id=1&newDocumentNumber=%20%20", R"({"RESULT": "0"})", "R1"},
        {"newDocumentNumber=R9", R"({"RESULT": "0"})", "R1"},
        {"id=x&newDocumentNumber=R9", R"({"RESULT": "0"})", "R1"},
        {"id=1&newDocumentNumber=%20R-2025-9%09", R"({"RESULT": "1"})", "R-2025-9"},
    };
    // The only change that succeeds comes last, so all the refused cases before it can expect the
    // number R1 to be still there.
    for (const auto& c : cases) {
        // The number goes through the URL, so %20 and %09 have to arrive as a blank and a tab
        // before the trimming can be tested.
        test::TTestRequest request(std::string("https://kalvora.ui/ajaxchangedocumentnumber.php?") + c.query);
        EXPECT_FALSE(ChangeDocumentNumberRoute(request.Request));
        EXPECT_EQ(request.Body, c.reply) << c.query;
        EXPECT_EQ(request.Header("Content-Type"), "application/json; charset=UTF-8");
        EXPECT_EQ(Sql("SELECT DocumentNumber FROM Documents WHERE ID=1"), c.numberOfDocument1) << c.query;
    }
}

}  // namespace
}  // namespace kv::appdata
