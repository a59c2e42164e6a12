// Tests of the document editor's search boxes and the host's look-up of one buyer or product.
#include "appdata/document_search.h"

#include <gtest/gtest.h>

#include "appdata/document_test_project.h"
#include "base/message_box.h"

namespace kv::appdata {
namespace {

using base::TStringList;

// Checks the buyer and product searches against a small project that the constructor fills anew
// for each test: three active buyers with differing address parts, an inactive one and two
// products with different taxes. The ids it keeps serve the look-ups by id. Tests pass a parameter
// list and a header list straight to SearchBuyers or SearchProducts and read both the reply and
// the headers; the last one takes the way through the request paths instead.
class DocumentSearch : public ::testing::Test {
protected:
    DocumentSearch() {
        // The city is given as UTF-8 bytes. A hex escape runs on as long as hex digits follow, and
        // the l ends it here.
        anna = project.AddBuyer("Anna Berg", "Lindenweg 3", "50667", "K\xC3\xB6ln");
        onlyCity = project.AddBuyer("Carl Dorn", "", "", "Hamburg");
        onlyName = project.AddBuyer("Eva Fink", "", "", "");
        // The closing false makes this buyer inactive. His name holds "Hamm", so a search for that
        // term shows that the filter on active buyers works together with the term.
        project.AddBuyer("Gustav Hamm", "Ring 1", "10115", "Berlin", "30", false);
        screws = project.AddProduct("P-100", "Schrauben", "12.50", "VAT19");
        paper = project.AddProduct("P-200", "Papier", "8.90", "VAT7");
    }
    TStringList Query(std::initializer_list<std::string> params) { return TStringList(params); }

    test::TDocumentTestProject project;
    std::int64_t anna = 0, onlyCity = 0, onlyName = 0, screws = 0, paper = 0;
};

// The "text" of each row in reply order. An empty reply gives an empty list, since parsing it
// would throw; a search that was not run and one without a match therefore look alike here.
std::vector<std::string> Texts(const std::string& reply) {
    std::vector<std::string> texts;
    if (reply.empty()) return texts;
    const nlohmann::json parsed = nlohmann::json::parse(reply);
    for (const auto& row : parsed.at("data")) texts.push_back(row.at("text"));
    return texts;
}

TEST_F(DocumentSearch, BuyerSearchModes) {
    struct TCase {
        std::vector<std::string> params;
        std::vector<std::string> texts;
    };
    // The expected texts hold the escape itself, a backslash followed by u00f6, because the loop
    // compares the ASCII form of the JSON. The first two cases have neither a term nor
    // _type=query, so no statement is run for them.
    const std::vector<TCase> cases = {
        {{}, {}},
        {{"_type=other"}, {}},
        // Inactive buyers are never offered; empty address parts leave no commas.
        {{"_type=query"}, {"Anna Berg,Lindenweg 3,50667,K\\u00f6ln", "Carl Dorn,Hamburg", "Eva Fink"}},
        {{"term=hAMb"}, {"Carl Dorn,Hamburg"}},
        {{"term=50667"}, {"Anna Berg,Lindenweg 3,50667,K\\u00f6ln"}},
        {{"term=Hamm"}, {}},
        // Umlauts count without regard to case as well.
        {{"term=K\xC3\x96LN"}, {"Anna Berg,Lindenweg 3,50667,K\\u00f6ln"}},
        // The term is a bound value: quotes and LIKE syntax in it do not change the statement.
        {{"term=' OR 1=1 --"}, {}},
    };
    for (const auto& c : cases) {
        // Fresh lists for each case, so a Content-Type left by an earlier case cannot satisfy the
        // check below.
        TStringList params, headers;
        for (const auto& p : c.params) params.Add(p);
        std::string reply = SearchBuyers(params, headers);
        std::vector<std::string> texts;
        if (!reply.empty()) {
            // The reply is plain ASCII; compare the texts in their escaped form.
            EXPECT_EQ(reply.find_first_of("\x80\xC3"), std::string::npos) << reply;
            const nlohmann::json parsed = nlohmann::json::parse(reply);
            // Dumping a text again with ASCII output restores the escapes that parsing has
            // resolved, but also puts quotes around it.
            for (const auto& row : parsed.at("data"))
                texts.push_back(nlohmann::json(row.at("text")).dump(-1, ' ', true));
            // Drops those quotes: the 10 characters of "Eva Fink" with quotes become the 8 of the
            // name.
            for (auto& t : texts) t = t.substr(1, t.size() - 2);
            EXPECT_EQ(headers.Values("Content-Type"), "application/json; charset=UTF-8");
        }
        // Vectors compare in order, so the rows must come in the order the buyers were added.
        EXPECT_EQ(texts, c.texts) << params.CommaText();
    }
}

// Look-up mode answers with the bare text instead of JSON and repeats it in the header "text".
TEST_F(DocumentSearch, BuyerLookUpByIdAnswersTheTextAndTheHeader) {
    TStringList headers;
    std::string reply =
        SearchBuyers(Query({"term=" + std::to_string(onlyCity), "putinResponseHeaders=1"}), headers);
    EXPECT_EQ(reply, "Carl Dorn,Hamburg");
    EXPECT_EQ(headers.Values("text"), "Carl Dorn,Hamburg");

    // A list of its own, because the "text" header of the first look-up would still stand in the
    // other one. With no match the reply is empty and SetReplyHeaders leaves before it sets
    // anything.
    TStringList none;
    EXPECT_EQ(SearchBuyers(Query({"term=999", "putinResponseHeaders=1"}), none), "");
    EXPECT_EQ(none.Count(), 0);

    // ID=find matches by id as well but keeps the JSON list, which is why Texts can read this
    // reply.
    TStringList list;
    EXPECT_EQ(Texts(SearchBuyers(Query({"term=" + std::to_string(onlyName), "ID=find"}), list)),
              std::vector<std::string>{"Eva Fink"});
}

// The buyer's line joins the address parts he has, each once, after his name; a missing part leaves
// neither a comma nor a name run together with the next part. The name rides along whole, also
// where it holds commas of its own.
TEST_F(DocumentSearch, TheBuyersLineJoinsThePartsHeHas) {
    struct TCase {
        std::string Name, Street, Postcode, City;
        std::string Line;
    };
    // Each buyer a name of his own: the customer numbers the project gives are made from the names.
    const std::string schuetz = "\xC3\x96kohof B\xC3\xA4rbel Sch\xC3\xBCtz", mueller = "M\xC3\xBCller, Hans GmbH";
    const std::vector<TCase> cases = {
        {schuetz, "", "01067", "Dresden", schuetz + ",01067,Dresden"},
        {"Baumschule Eck", "Am Elbufer 4", "", "Dresden", "Baumschule Eck,Am Elbufer 4,Dresden"},
        {"Café Lind", "Am Elbufer 4", "01067", "", "Café Lind,Am Elbufer 4,01067"},
        {"Dachdecker Ott", "", "", "Dresden", "Dachdecker Ott,Dresden"},
        {"Elektro Paul", "", "01067", "", "Elektro Paul,01067"},
        {"Fahrschule Quast", "Am Elbufer 4", "", "", "Fahrschule Quast,Am Elbufer 4"},
        {"Glaserei Roth", "", "", "", "Glaserei Roth"},
        {"Hofladen Sauer", "Am Elbufer 4", "01067", "Dresden", "Hofladen Sauer,Am Elbufer 4,01067,Dresden"},
        {mueller, "", "01067", "Dresden", mueller + ",01067,Dresden"},
        {"Bau,,Ger\xC3\xBCst", "", "", "Leipzig", "Bau,,Ger\xC3\xBCst,Leipzig"},
    };
    // Each buyer is read in both id modes, which must agree on the line. The term is compared with
    // the ID column alone, so an id that also occurs as digits in a postcode brings no second row.
    for (const TCase& c : cases) {
        const std::string id = std::to_string(project.AddBuyer(c.Name, c.Street, c.Postcode, c.City));
        SCOPED_TRACE(c.Line);
        TStringList headers;
        EXPECT_EQ(SearchBuyers(Query({"term=" + id, "putinResponseHeaders=1"}), headers), c.Line);
        EXPECT_EQ(headers.Values("text"), c.Line);
        const nlohmann::json rows = nlohmann::json::parse(SearchBuyers(Query({"term=" + id, "ID=find"}), headers)).at("data");
        // Stops the test here unless there is exactly one row, since the next lines read rows[0].
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].at("text"), c.Line);
        // The name stays whole where the line cannot be split safely: "Bau,,Gerüst,Leipzig" does
        // not show by its commas where the name ends.
        EXPECT_EQ(rows[0].at("name"), c.Name);
    }
    // Parts read from elsewhere may be missing altogether rather than empty.
    const std::int64_t withoutParts = project.AddBuyer("Ilse Jung", "", "", "");
    // In SQL a NULL compared with '' is not true, so the CASE takes its ELSE branch and adds
    // neither a comma nor a part. Only the postcode is left to follow the name.
    project.Exec("UPDATE Buyers SET BuyerStreet = NULL, BuyerPostcode = '04109', BuyerCity = NULL WHERE ID = " +
                 std::to_string(withoutParts));
    TStringList headers;
    EXPECT_EQ(SearchBuyers(Query({"term=" + std::to_string(withoutParts), "putinResponseHeaders=1"}), headers),
              "Ilse Jung,04109");
}

// The tax columns come from the join on the tax name, so the one product row carries them next to
// its own.
TEST_F(DocumentSearch, ProductRowsCarryTheirTax) {
    TStringList headers;
    auto rows =
        nlohmann::json::parse(SearchProducts(Query({"term=" + std::to_string(paper), "ID=find"}), headers))
            .at("data");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].at("id"), std::to_string(paper));
    EXPECT_EQ(rows[0].at("text"), "Papier");
    // Stored as "8.90", the price comes back as the text of a number, without the closing zero.
    EXPECT_EQ(rows[0].at("ProductPrice"), "8.9");
    EXPECT_EQ(rows[0].at("TaxName"), "VAT7");
    EXPECT_EQ(rows[0].at("TaxCategory"), "S");
    EXPECT_EQ(rows[0].at("TaxRate"), "7");
    // The statement leaves out the first column of each table and gives the product's id as "id".
    // Keys are case-sensitive, so an "ID" here would be a second one.
    EXPECT_EQ(rows[0].count("ID"), 0u);
}

TEST_F(DocumentSearch, ProductTextSearchLooksOnlyAtProductColumns) {
    TStringList headers;
    // Found by the product number P-200, although the text in the reply is the name.
    EXPECT_EQ(Texts(SearchProducts(Query({"term=P-2"}), headers)), std::vector<std::string>{"Papier"});
    EXPECT_EQ(Texts(SearchProducts(Query({"term=12.5"}), headers)), std::vector<std::string>{"Schrauben"});
    // "7.0" is the tax rate of paper's tax, a joined column that is not searched.
    EXPECT_EQ(Texts(SearchProducts(Query({"term=7.0"}), headers)), std::vector<std::string>{});
    EXPECT_EQ(Texts(SearchProducts(Query({"_type=query"}), headers)),
              (std::vector<std::string>{"Schrauben", "Papier"}));
}

// SearchProducts opens a message box only when the query raises. The presenter collects the boxes,
// so an empty list shows that an unknown id went the ordinary way with no row.
TEST_F(DocumentSearch, UnknownProductIdIsAnEmptyAnswerWithoutMessageBox) {
    std::vector<std::string> boxes;
    base::SetMsgBoxPresenter([&boxes](const base::TMsgBoxRequest& box) {
        boxes.push_back(box.PlainText);
        return base::idOK;
    });
    TStringList headers;
    EXPECT_EQ(SearchProducts(Query({"term=4711", "putinResponseHeaders=1"}), headers), "");
    EXPECT_EQ(headers.Count(), 0);
    // The presenter holds a reference to the local boxes, so it must be gone before the test ends.
    base::SetMsgBoxPresenter(nullptr);
    EXPECT_TRUE(boxes.empty());

    EXPECT_EQ(SearchProducts(Query({"term=" + std::to_string(screws), "putinResponseHeaders=1"}), headers),
              "Schrauben");
    EXPECT_EQ(headers.Values("text"), "Schrauben");
}

// The search compares the term with the encoded text as stored, and decoding happens only in the
// reply. The terms used here hold no character that is encoded.
TEST_F(DocumentSearch, RepliesCarryTheTextTheUserTyped) {
    // Stored as the forms store it.
    const std::int64_t advice = project.AddProduct("P-300", "Beratung &amp; Planung &lt;b&gt;", "90", "VAT19");
    const std::int64_t buyer = project.AddBuyer("M&amp;M &quot;Nord&quot;", "", "", "");
    TStringList headers;
    const nlohmann::json products =
        nlohmann::json::parse(SearchProducts(Query({"term=Beratung"}), headers)).at("data");
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].at("text"), "Beratung & Planung <b>");
    // Every string of a row is decoded, not just the display text.
    EXPECT_EQ(products[0].at("ProductName"), "Beratung & Planung <b>");
    EXPECT_EQ(products[0].at("id"), std::to_string(advice));
    EXPECT_EQ(Texts(SearchBuyers(Query({"term=Nord"}), headers)), std::vector<std::string>{"M&M \"Nord\""});
    // Look-up mode decodes on a path of its own in ReplyOf, so it is checked apart from the list.
    EXPECT_EQ(SearchBuyers(Query({"term=" + std::to_string(buyer), "putinResponseHeaders=1"}), headers),
              "M&M \"Nord\"");
}

// Both routes return false, which lets later routes run, so this also shows that the body and the
// headers reach the caller unchanged.
TEST_F(DocumentSearch, RoutesAnswerThroughTheRequestHandler) {
    auto reply = project.Get("/ajaxsearchbuyer.php?term=Eva");
    EXPECT_EQ(Texts(reply.Body), std::vector<std::string>{"Eva Fink"});
    reply = project.Get("/ajaxsearchproduct.php?term=Schr");
    EXPECT_EQ(Texts(reply.Body), std::vector<std::string>{"Schrauben"});
    EXPECT_EQ(reply.Headers.Values("Content-Type"), "application/json; charset=UTF-8");
}

}  // namespace
}  // namespace kv::appdata
