// Tests of the page-template engine: the UI folder's pages with their fragments, sidebar and placeholders.
#include "appdata/page_template.h"

#include <gtest/gtest.h>

#include "appdata/test_main_services.h"
#include "tests/support/temp_dir.h"

namespace kv::appdata {
namespace {

using base::TStringList;

// Runs the page engine against a temporary UI folder and compares the resulting HTML and
// JavaScript text. The fixture writes a dashboard, which supplies the sidebar, and one small
// fragment before each test; Expand then passes page text straight to ExpandPageTemplate, while
// LoadAndExpandPage is used where the page itself comes from the folder. Most inputs carry the
// title Dashboard, which keeps the sidebar step from loading another page. Many expectations are
// exact strings, so a change in the generated script's spacing or order shows up here.
class PageTemplate : public ::testing::Test {
protected:
    PageTemplate() : services(dir.Path()) {
        kv::test::WriteWholeFile(
            dir / "dashboard.html",
            "<html><head><title>Dashboard</title></head><body><sidebar><a>Menu</a></sidebar>"
            "</body></html>");
        kv::test::WriteWholeFile(dir / "frag.html", "[@PRODUCTNAME]");
    }
    std::string Expand(const std::string& page, const TStringList* values = nullptr,
                       const TSelectorKinds& kinds = {"name"}, const std::string& message = "", int kind = 0,
                       const TStringValueArray& extra = {}) {
        return ExpandPageTemplate(kinds, values, page, message, kind, extra);
    }
    // Members are built in declaration order, so dir must stay above services, which takes its
    // path. Destruction runs in reverse, so the folder outlives the services.
    kv::test::TTempDir dir;
    test::TTestMainServices services;
};

TEST_F(PageTemplate, SidebarComesFromTheDashboard) {
    // The dashboard keeps its sidebar content and loses only the tags.
    EXPECT_EQ(LoadAndExpandPage({"name"}, nullptr, "dashboard.html", "", 0),
              "<html><head><title>Dashboard</title></head><body><a>Menu</a></body></html>");
    EXPECT_EQ(Expand("<title>List</title><sidebar></sidebar><p>x</p>"),
              "<title>List</title><a>Menu</a><p>x</p>");
    // The title and its tags are matched without regard to case, and content already in the
    // sidebar block gives way to the dashboard's.
    EXPECT_EQ(Expand("<TITLE>List</TITLE><sidebar>own</sidebar>"), "<TITLE>List</TITLE><a>Menu</a>");
}

TEST_F(PageTemplate, FragmentsAndPlaceholders) {
    // The same block appears twice and both are filled. The fragment holds @PRODUCTNAME, so the
    // result also shows that placeholders are replaced after fragments are inserted.
    EXPECT_EQ(Expand("<title>Dashboard</title><insert src=\"frag.html\"></insert>|<insert "
                     "src=\"frag.html\"></insert>"),
              "<title>Dashboard</title>[Kalvora]|[Kalvora]");
    EXPECT_EQ(Expand("<title>Dashboard</title>@FULLPRODUCTNAME @PRODUCTVERSION"),
              "<title>Dashboard</title>Kalvora 1.21 " + GetProductVersionText());
    EXPECT_THROW(Expand("<title>Dashboard</title><insert src=\"missing.html\"></insert>"), base::EFOpenError);
    // A block without src raises the same exception type as a missing file, so callers need only
    // one handler.
    EXPECT_THROW(Expand("<title>Dashboard</title><insert nosrc></insert>"), base::EFOpenError);
}

TEST_F(PageTemplate, VersionText) {
    EXPECT_EQ(FormatProductVersionText(1, 21, 3, 45), "x64 1.21 [1.21.3.0045]");
    // Minor 5 is padded to 05, while a build number wider than four digits is not cut.
    EXPECT_EQ(FormatProductVersionText(2, 5, 0, 12345), "x64 2.05 [2.05.0.12345]");
}

TEST_F(PageTemplate, RestoreScriptStatements) {
    // Each entry stands for one rule: entity text, a bracketed name, a message name, a JSON
    // column, a true flag in capitals and a false flag. The second, third and last must leave no
    // statement behind.
    TStringList values{
        "BuyerName=M&uuml;ller &amp; Co", "a[b]=x",       "@SuccessText=y", "DocumentPositions=[{\"a\":1}]",
        "BuyerActive=(bool)TRUE",         "Other=(bool)0"};
    std::string page = Expand("<title>Dashboard</title><body></body>", &values);
    EXPECT_EQ(
        page,
        "<title>Dashboard</title><body><script>function RestoreSavedData(){"
        "$(\"[name=\\\"BuyerName\\\"]\").val( HTMLEntityDecode(\"M&uuml;ller &amp; Co\") );"
        "$(\"[name=\\\"DocumentPositions\\\"]\").val( \"[{\\\"a\\\":1}]\" );"
        "$(\"input:checkbox[name=\\\"BuyerActive\\\"]\").prop(\"checked\", true);"
        "$(\"input:radio[name=\\\"BuyerActive\\\"]\").prop(\"checked\", true);"
        "$(document).trigger(\"change\"); if(typeof UpdateData === \"function\") UpdateData(); }</script>"
        "<script>$(document).ready(function() { RestoreSavedData(); });</script></body>");
}

TEST_F(PageTemplate, SelectorKinds) {
    TStringList values{"Name=v"};
    std::string page = Expand("<title>Dashboard</title></body>", &values, {"name", "#", "."});
    // The value v yields two statements: one for the field by name with decoding, and one html()
    // call shared by id and class.
    EXPECT_NE(
        page.find(
            "$(\"[name=\\\"Name\\\"]\").val( HTMLEntityDecode(\"v\") );$(\"#Name,.Name\").html( \"v\" );"),
        std::string::npos);
    page = Expand("<title>Dashboard</title></body>", &values, {"."});
    // The match starts at the function's opening brace, so it also proves that no statement by
    // name comes before the one by class.
    EXPECT_NE(page.find("function RestoreSavedData(){$(\".Name\").html( \"v\" );"), std::string::npos);
}

TEST_F(PageTemplate, StoredDataCannotEndTheScriptElement) {
    // Sanitised input can still carry "</script>" (an entity switches the encoding off).
    TStringList values{"BuyerName=&amp;</script><script>alert(1)</script>", "x\"]</script>=1"};
    // Feeds a closing script tag through four routes at once: a saved value, a saved name, the
    // message text and the search word.
    std::string page = Expand("<title>Dashboard</title><body></body>", &values, {"name"}, "</script>boom", 4,
                              {TStringValue("SearchWord", "</script>")});
    EXPECT_EQ(page.find("</script><script>alert"), std::string::npos);
    std::size_t scripts = 0;
    for (std::size_t at = page.find("</script>"); at != std::string::npos;
         at = page.find("</script>", at + 1))
        ++scripts;
    // Exactly two closing tags are expected, one for the restore function and one for the ready
    // handler. A third would mean that some input had ended a script early.
    EXPECT_EQ(scripts, 2u) << page;
    EXPECT_NE(page.find("ShowMessagePopup(\"\\u003C/script>boom\", \"error\");"), std::string::npos);
}

TEST_F(PageTemplate, ReadyCodeAndBodies) {
    std::string page = Expand("<title>Dashboard</title>var showDocumentType;</body>|</body>", nullptr,
                              {"name"}, "Gespeichert", 3,
                              {TStringValue("SearchWord", "Mü"), TStringValue("showDocumentType", "Offer")});
    // Fixes the order inside the handler: search word, document type, then pop-up. The umlaut
    // passes through unescaped.
    std::string ready =
        "<script>$(document).ready(function() { SearchWord=\"Mü\";showDocumentType=\"Offer\";"
        "ShowMessagePopup(\"Gespeichert\", \"success\"); });</script></body>";
    // Both closing body tags receive the script, because the replacement covers each occurrence.
    EXPECT_EQ(page, "<title>Dashboard</title>var showDocumentType=\"Offer\";" + ready + "|" + ready);
    // Without a closing body tag there is no place for the script, so the message is dropped and
    // the page comes back unchanged.
    EXPECT_EQ(Expand("<title>Dashboard</title>no body", nullptr, {"name"}, "msg", 4),
              "<title>Dashboard</title>no body");
    // Kind 4 alone produces nothing; it is the text that triggers the pop-up.
    EXPECT_EQ(Expand("<title>Dashboard</title></body>", nullptr, {"name"}, "", 4),
              "<title>Dashboard</title></body>");
}

TEST_F(PageTemplate, DocumentBackgrounds) {
    struct Case {
        const char* type;
        const char* state;
        // A null image means that no background code may appear. The Offer rows show that the type
        // matters for drafts but not for cancelled documents.
        const char* image;
    } cases[] = {{"Invoice", "Canceled", "canceled.png"},
                 {"Offer", "Canceled", "canceled.png"},
                 {"Invoice", "Draft", "pencil.png"},
                 {"CreditNote", "Draft", "pencil.png"},
                 {"Offer", "Draft", nullptr},
                 {"Invoice", "Open", nullptr}};
    for (const auto& c : cases) {
        TStringList values{std::string("DocumentType=") + c.type, std::string("DocumentState=") + c.state,
                           "showDocumentAsHTMLPDF=1"};
        std::string page = Expand("<title>Dashboard</title></body>", &values, {"name", "#", "."});
        if (c.image)
            EXPECT_NE(
                page.find(std::string("RestoreSavedData();$(\"body,din-5008,textfeld,.PositionsTable\").each("
                                      "function() {$(this).css(\"background-image\", \"url('images/") +
                          c.image + "')\") }); });"),
                std::string::npos)
                << c.type << c.state;
        else
            EXPECT_EQ(page.find("background-image"), std::string::npos) << c.type << c.state;
    }
}

TEST_F(PageTemplate, PageMessages) {
    // The info text is listed first, yet the failure text wins: priority comes from the fixed name
    // order, not from the position in the list.
    TStringList params{"@InfoText=i", "@FailureText=f"};
    EXPECT_EQ(GetPageMessage(params), "f");
    EXPECT_EQ(GetPageMessageKind(params), 4);
    // Adding a success text outranks both entries already there, and text and kind must change
    // together.
    params.SetValues("@SuccessText", "s");
    EXPECT_EQ(GetPageMessage(params), "s");
    EXPECT_EQ(GetPageMessageKind(params), 3);
    EXPECT_EQ(GetPageMessageKind(TStringList{}), 0);
}

}  // namespace
}  // namespace kv::appdata
