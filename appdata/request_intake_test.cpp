// Tests of the single entry of the pages' ".php" requests: parsing them and handing them to their routes.
#include "appdata/request_intake.h"

#include <gtest/gtest.h>

#include "appdata/dispatcher.h"
#include "appdata/test_main_services.h"
#include "appdata/test_param_tree.h"
#include "tests/support/temp_dir.h"

namespace kv::appdata {
namespace {

using base::TStringList;

// Runs requests against small HTML files in a temporary directory. The pages hold little more than
// the places the replies fill: a title to recognise them by, a sidebar tag and a body end.
class RequestIntake : public ::testing::Test {
protected:
    RequestIntake() : services(dir.Path()) {
        // The "S" inside this sidebar is what the list pages must show in place of their own empty
        // sidebar tag.
        kv::test::WriteWholeFile(dir / "dashboard.html", "<title>Dashboard</title><sidebar>S</sidebar>");
        // The page that script replies are built on; the line break before the body end shows up
        // in the expected text.
        kv::test::WriteWholeFile(dir / "blank.html", "<html><body>\n</body></html>");
        // Each title repeats the file name, so a test can tell from the reply which page answered.
        for (const char* page : {"buyerslist.html", "productslist.html", "list.html"})
            kv::test::WriteWholeFile(dir / page,
                                     std::string("<title>") + page + "</title><sidebar></sidebar></body>");
    }

    // Parses only and returns the parameter tree.
    std::string Parse(const std::string& method, const std::string& url, const std::string& contentType,
                      const std::string& body) {
        // "parsed" is passed as the response headers, because parse-only mode appends the
        // parameters there.
        TStringList headers{"Content-Type=" + contentType}, parsed;
        base::TMemoryStream stream(body);
        std::string reply;
        ProcessRequest(reply, url, method, &headers, &stream, parsed, true);
        // The body must stay empty here: with a reply in it, Expires and Content-Type would be
        // added to the same list and appear in the tree.
        EXPECT_EQ(reply, "");
        return test::DumpParams(parsed);
    }

    // Sends a GET without request headers or body stream, both of which may be null. A caller that
    // wants to check the response headers passes its own list.
    std::string Get(const std::string& url, TStringList* headers = nullptr) {
        TStringList own;
        std::string reply;
        ProcessRequest(reply, url, "GET", nullptr, nullptr, headers ? *headers : own, false);
        return reply;
    }

    // Must stay before services: members are built in the order of declaration, and services is
    // given the path of this directory.
    kv::test::TTempDir dir;
    test::TTestMainServices services;
};

TEST_F(RequestIntake, MethodsAndContentTypes) {
    const std::string marker = "Kalvora=Kalvora 1.21\n";
    // tree is the expected dump, one "name=value" line per entry, with nested entries indented by
    // two spaces. A group holds its own name as its value, so "y[]=2" gives "y[]=y[]" with the
    // entry "=2" below it.
    struct Case {
        const char* method;
        const char* url;
        const char* contentType;
        const char* body;
        std::string tree;
    } cases[] = {
        {"GET", "https://kalvora.ui/a.php?x=1&y[]=2#frag", "", "", "x=1\ny[]=y[]\n  =2\n"},
        {"GET", "https://kalvora.ui/a.php", "", "", ""},
        {"POST", "https://kalvora.ui/a.php", "application/x-www-form-urlencoded", "a=1&b=%3Cb%3E",
         "a=1\nb=&lt;b&gt;\n"},
        {"POST", "https://kalvora.ui/a.php?q=1", "application/x-www-form-urlencoded", "a=1", "a=1\n"},
        {"POST", "https://kalvora.ui/a.php", "Application/X-WWW-Form-Urlencoded", "a=1", "a=1\n"},
        {"POST", "https://kalvora.ui/a.php", "application/x-www-form-urlencoded; charset=UTF-8", "a=1",
         marker},
        {"POST", "https://kalvora.ui/a.php", "application/x-www-form-urlencoded", "", marker},
        {"POST", "https://kalvora.ui/a.php", "application/json; charset=UTF-8", "{\"a\":1}", marker},
        {"PUT", "https://kalvora.ui/a.php?x=1", "", "", ""},
    };
    // The marker is expected for a POST that stores no form value: an empty body, JSON, or a form
    // type with a charset suffix, which does not equal the plain type. A GET or PUT without
    // parameters gives an empty tree, and the "q=1" in the URL of a POST is ignored.
    for (const auto& c : cases)
        EXPECT_EQ(Parse(c.method, c.url, c.contentType, c.body), c.tree) << c.method << c.url;
}

TEST_F(RequestIntake, MultipartIsNotServed) {
    TStringList headers{"Content-Type=multipart/form-data; boundary=x"}, replyHeaders;
    base::TMemoryStream stream("--x--");
    // Text from before the call shows that ProcessRequest clears the body even when it gives no
    // answer.
    std::string reply = "stale";
    ProcessRequest(reply, "https://kalvora.ui/init.php", "POST", &headers, &stream, replyHeaders, false);
    EXPECT_EQ(reply, "");
    EXPECT_EQ(replyHeaders.Count(), 0);
}

TEST_F(RequestIntake, HeadersOnlyForAnAnswer) {
    // The preset Expires must be replaced, whereas Content-Type is missing and gets the default.
    TStringList headers{"Expires=never"};
    EXPECT_EQ(Get("https://kalvora.ui/init.php", &headers), "<html><head><body></body></html>");
    EXPECT_EQ(headers.Values("Expires"), "Mon, 26 Jul 1997 05:00:00 GMT");
    EXPECT_EQ(headers.Values("Content-Type"), "text/html; charset=UTF-8");

    TStringList none;
    // No route answers this URL, so the body stays empty and no header may be added.
    EXPECT_EQ(Get("https://kalvora.ui/unknown.php", &none), "");
    EXPECT_EQ(none.Count(), 0);
}

TEST_F(RequestIntake, RoutesMatchAnywhereInTheUrlInTableOrder) {
    EXPECT_EQ(Get("https://kalvora.ui/init.php?x=/showdocument.php"), "<html><head><body></body></html>");
    // The path names the buyers list, yet the "/init.php" in the query also matches and its reply
    // is the one that remains.
    EXPECT_EQ(Get("https://kalvora.ui/buyerslist.php?next=/init.php"), "<html><head><body></body></html>");
    // Route 14 comes after route 6, so its page replaces the products list.
    EXPECT_NE(Get("https://kalvora.ui/productslist.php?x=/list.php").find("<title>list.html"),
              std::string::npos);
    EXPECT_EQ(Get("https://kalvora.ui/Settings.php"), "");
    // Routes are compared with the URL as sent. "%2Finit.php" is not decoded first, so it does not
    // match "/init.php".
    EXPECT_EQ(Get("https://kalvora.ui/x.php?to=%2Finit.php"), "");
}

TEST_F(RequestIntake, ListPagesPresetFieldsAndSearchWord) {
    // Three uses of the query: SearchWord becomes a script variable, a field name such as
    // BuyerCity presets that field, and @SuccessText opens a message popup.
    std::string page = Get(
        "https://kalvora.ui/buyerslist.php?SearchWord=M%C3%BCller&BuyerCity=Bonn&@SuccessText=Gespeichert");
    EXPECT_NE(page.find("<title>buyerslist.html</title>S"), std::string::npos);
    EXPECT_NE(page.find("$(\"[name=\\\"BuyerCity\\\"]\").val( HTMLEntityDecode(\"Bonn\") );"),
              std::string::npos);
    EXPECT_NE(page.find("SearchWord=\"Müller\";"), std::string::npos);
    EXPECT_NE(page.find("ShowMessagePopup(\"Gespeichert\", \"success\");"), std::string::npos);

    page = Get("https://kalvora.ui/list.php?showDocumentType=Offer&SearchWord=%3C%2Fscript%3E");
    EXPECT_NE(page.find("showDocumentType=\"Offer\";"), std::string::npos);
    // The search word decodes to "</script>". The sanitiser deletes "</script" and encodes the
    // remaining ">", so the raw tag must not appear inside the script string.
    EXPECT_EQ(page.find("</script>\";"), std::string::npos);
}

TEST_F(RequestIntake, UndecodableUrlGetsAFailureReply) {
    // The position in the message counts from 1 within the decoded piece, not within the URL: the
    // value "%zz" is decoded on its own, so its "%" is at 1. "%4" fails because the second digit
    // is missing.
    const std::pair<const char*, const char*> cases[] = {
        {"https://kalvora.ui/buyerslist.php?a=%zz",
         "Die Anfrage konnte nicht gelesen werden: Ungültige Prozent-Kodierung an Stelle 1: \"%zz\" (auf \"%\" "
         "müssen zwei Hexadezimalziffern folgen)."},
        {"https://kalvora.ui/buyerslist.php?a=%4",
         "Die Anfrage konnte nicht gelesen werden: Ungültige Prozent-Kodierung an Stelle 1: \"%4\" (auf \"%\" "
         "müssen zwei Hexadezimalziffern folgen)."}};
    for (const auto& [url, text] : cases) {
        TStringList headers;
        EXPECT_EQ(Get(url, &headers), text);
        // The content type set with the failure text must survive the completion of the headers,
        // which would otherwise choose HTML.
        EXPECT_EQ(headers.Values("Content-Type"), "text/plain; charset=UTF-8");
    }
}

TEST_F(RequestIntake, OversizedParameterSetsGetTheFailureReplyAtOnce) {
    // Grows to 60001 bytes: "a" and 20000 groups of "[x]", where three are allowed.
    std::string deepName = "a", manyNames;
    while (deepName.size() < 60000) deepName += "[x]";
    // Fills 1 MiB with distinct names, more than 100,000 pairs against a limit of 5000.
    for (int i = 0; manyNames.size() < (1u << 20); ++i) manyNames += "n" + std::to_string(i) + "=1&";
    // The middle form is only just too deep, with four bracket groups.
    for (const std::string& form : std::vector<std::string>{deepName + "=1", "columns[0][search][value][x]=1", manyNames}) {
        TStringList requestHeaders{"Content-Type=application/x-www-form-urlencoded"}, headers;
        base::TMemoryStream stream(form);
        std::string reply;
        ProcessRequest(reply, "https://kalvora.ui/buyerslist.php", "POST", &requestHeaders, &stream, headers);
        // Only the common start is compared, because the rest names the limit that was exceeded.
        // The cut to 80 characters keeps a failed test readable, as a reply may be long.
        EXPECT_TRUE(reply.starts_with("Die Anfrage konnte nicht gelesen werden")) << reply.substr(0, 80);
        EXPECT_EQ(headers.Values("Content-Type"), "text/plain; charset=UTF-8");
    }
}

TEST_F(RequestIntake, RedirectTargets) {
    // The message is appended with "?" or, when the URL already has a query, with "&". It is
    // URL-encoded, so a space becomes "+" and the "&" in "a&b" becomes "%26" instead of starting a
    // new parameter.
    EXPECT_EQ(RedirectURL("https://kalvora.ui/buyeredit.php", true, "Gespeichert ä"),
              "https://kalvora.ui/buyeredit.php?@SuccessText=Gespeichert+%C3%A4");
    EXPECT_EQ(RedirectURL("https://kalvora.ui/buyeredit.php?ID=3", false, "a&b"),
              "https://kalvora.ui/buyeredit.php?ID=3&@FailureText=a%26b");
    EXPECT_EQ(RedirectURLToPath("/settings.php", false, "x"),
              "https://kalvora.ui/settings.php?@FailureText=x");
}

TEST_F(RequestIntake, RedirectAnswersTheTargetPage) {
    std::string body;
    TStringList query, form, headers;
    std::string url = "https://kalvora.ui/x.php", raw;
    TRequest request{body, url, query, form, raw, headers};
    // The request itself is for x.php. Redirect puts the finished target page, popup included,
    // straight into the body.
    Redirect(request, RedirectURLToPath("/buyerslist.php", true, "Kunde gespeichert"));
    EXPECT_NE(body.find("ShowMessagePopup(\"Kunde gespeichert\", \"success\");"), std::string::npos);
}

TEST_F(RequestIntake, ScriptRepliesGoBeforeTheFirstBodyEnd) {
    std::string body;
    TStringList query, form, headers;
    std::string url = "https://kalvora.ui/buyeredit.php", raw;
    TRequest request{body, url, query, form, raw, headers};
    ScriptReply(request, "_fromNewBuyer:12");
    EXPECT_EQ(body,
              "<html><body>\n<script>window.chrome.webview.postMessage(\"_fromNewBuyer:12\");</script></"
              "body></html>");

    ErrorScriptReply(request, "Fehler \"x\"</script><script>alert(1)");
    EXPECT_NE(body.find("postMessage(\"ClosenewWindowAndShowErrorMessage: Fehler "
                        "\\\"x\\\"\\u003C/script>\\u003Cscript>alert(1)\");"),
              std::string::npos)
        << body;

    // The page is replaced between two replies, so the next one must read the file anew. Without a
    // body end the script goes before the whole text.
    kv::test::WriteWholeFile(dir / "blank.html", "no end");
    ScriptReply(request, "m");
    EXPECT_EQ(body, "<script>window.chrome.webview.postMessage(\"m\");</script>no end");
}

}  // namespace
}  // namespace kv::appdata
