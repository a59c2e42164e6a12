// The windows a page opens reach the program before the browser makes one: with what the browser
// itself reports of them, and made by the browser only when the program leaves them to it.
#include "webview/webview_test_page.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace kv::platform {
namespace {

using test::kOrigin;
using test::WebViewPage;

std::string Describe(const TNewWindowRequestedArgs& args) {
    const TWindowFeatures& f = args.WindowFeatures;
    return args.Uri + (args.IsUserInitiated ? " by the user" : " by a script") + " position " +
           (f.HasPosition ? "" : "not ") + "given " + std::to_string(f.Left) + "," + std::to_string(f.Top) +
           " size " + (f.HasSize ? "" : "not ") + "given " + std::to_string(f.Width) + "x" +
           std::to_string(f.Height);
}

class WindowOpening : public WebViewPage {
protected:
    // Every request is recorded; the program takes each over unless told to leave them.
    void Record() {
        View().NewWindowRequested.Add([this](TNewWindowRequestedArgs& args) {
            FRequested.push_back(Describe(args));
            args.Handled = FTakeOver;
        });
    }
    // The one request that the script raised.
    std::string RequestOf(const std::string& script) {
        FRequested.clear();
        Evaluate(script);
        EXPECT_TRUE(Pump([&] { return !FRequested.empty(); })) << script;
        return FRequested.empty() ? std::string() : FRequested.front();
    }
    // The pages the browser holds (targets of type "page"), by address.
    std::vector<std::string> Pages() {
        std::vector<std::string> pages;
        bool answered = false;
        FEnvironment->Cdp().Send("Target.getTargets", json::object(), {}, [&](const json& result, const std::string&) {
            for (const auto& info : result.value("targetInfos", json::array()))
                if (info.value("type", std::string()) == "page") pages.push_back(info.value("url", std::string()));
            answered = true;
        });
        EXPECT_TRUE(Pump([&] { return answered; }));
        return pages;
    }

    std::vector<std::string> FRequested;
    bool FTakeOver = true;
};

// Each call of the page's window.open reaches the program as the same request that the browser
// reports for that call when it opens the window itself: the address resolved against the page,
// the place and size read from the features text, and whether the user asked for it.
TEST_F(WindowOpening, APagesWindowOpenReachesTheProgramAsTheBrowserReportsIt) {
    FPages["/forms/opener.html"] =
        "<title>Opener</title><button id=handed style='width:200px;height:40px'"
        " onclick=\"window.open('buyeredit.php?referer=_fromNew', '_blank', 'left=50,top=60,width=610,height=430')\">"
        "Neuer Kunde</button><button id=native style='width:200px;height:40px'"
        " onclick=\"__kvOpenNatively('buyeredit.php?referer=_fromNew', '_blank', 'left=50,top=60,width=610,height=430')\">"
        "Neuer Kunde</button>";
    Start();
    Record();
    Load("/forms/opener.html");

    struct TCase {
        const char* Url;
        const char* Features;
    } cases[] = {
        {"x.html", "left=30,top=40,width=520,height=390"},
        {"../a/b.php?c=1&d=%C3%BC e#f", "  LEFT = -20 ,\tTop\n=\r0 "},
        {"", "screenX=5,screenY=6,innerWidth=700,innerHeight=500"},
        {"//other.invalid/p", "width=520px,height=+390.7"},
        {"https://app.kvtest.invalid/abs?\xC3\xBC", "width=abc,height=99999999999"},
        {"?q", "width 600 height 400"},
        {"#only", "width==600,,height=,400"},
        {"data:text/html,x", "left=-,top=--4,width=0x20,height=1e3"},
        {"mailto:a@b.invalid", "width=yes height=TRUE popup noopener"},
        {"x.html", ""},
    };
    for (const auto& c : cases) {
        const std::string url = json(c.Url).dump(), features = json(c.Features).dump();
        SCOPED_TRACE(url + " " + features);
        FRequested.clear();
        // The page gets no window to reach: the program's window is none of its own.
        EXPECT_EQ(Evaluate("String(window.open(" + url + ", '_blank', " + features + "))"), "\"null\"");
        ASSERT_EQ(FRequested.size(), 1u);
        const std::string handed = FRequested.front();
        EXPECT_EQ(handed, RequestOf("__kvOpenNatively(" + url + ", '_blank', " + features + ")"));
    }
    // Without a target, an empty one or "_blank" in any case, it is the same new window.
    for (const std::string target : {"", ", ''", ", '_BLANK'", ", undefined"}) {
        SCOPED_TRACE(target);
        FRequested.clear();
        EXPECT_EQ(Evaluate("String(window.open('y.html'" + target + "))"), "\"null\"");
        ASSERT_EQ(FRequested.size(), 1u);
        EXPECT_EQ(FRequested.front(), std::string(kOrigin) + "/forms/y.html by a script position not given 0,0 size not given 0x0");
    }

    // A person's click on the page's button: the request says so, on both roads.
    FRequested.clear();
    MouseClick("#handed");
    ASSERT_TRUE(Pump([&] { return FRequested.size() == 1; }));
    MouseClick("#native");
    ASSERT_TRUE(Pump([&] { return FRequested.size() == 2; }));
    EXPECT_EQ(FRequested[0], std::string(kOrigin) +
                                 "/forms/buyeredit.php?referer=_fromNew by the user position given 50,60 size given 610x430");
    EXPECT_EQ(FRequested[1], FRequested[0]);
}

// A link into a new window, clicked by a person, reaches the program as the browser reports it for
// the same link in a page that is not the program's (which the browser still opens itself); a link
// into the page's own frame, one with a key held and one to download stay the browser's.
TEST_F(WindowOpening, ALinkIntoANewWindowReachesTheProgramAsTheBrowserReportsIt) {
    const std::string links =
        "<a id=blank href='" + std::string(kOrigin) + "/forms/popup.html?windowCaption=Vorschau' target=_blank"
        " style='display:block;height:40px'>Vorschau</a>"
        "<a id=self href='#here' style='display:block;height:40px'>Hier</a>";
    FPages["/forms/links.html"] = "<title>Links</title>" + links;
    FPages["/forms/based.html"] =
        "<title>Base</title><base target=_BLANK><a id=based href='popup.html' style='display:block;height:40px'>Vorschau</a>";
    Start();
    Record();
    Load("/forms/links.html");
    MouseClick("#blank");
    ASSERT_TRUE(Pump([&] { return FRequested.size() == 1; }));
    const std::string handed = FRequested.front();
    EXPECT_EQ(handed, std::string(kOrigin) +
                          "/forms/popup.html?windowCaption=Vorschau by the user position not given 0,0 size not given 0x0");
    // The page itself stays where it was.
    EXPECT_EQ(Evaluate("location.pathname"), "\"/forms/links.html\"");
    MouseClick("#self");
    ASSERT_TRUE(Pump([&] { return Evaluate("location.hash") == "\"#here\""; }));

    // A document's base target counts as the link's own.
    Load("/forms/based.html");
    FRequested.clear();
    MouseClick("#based");
    ASSERT_TRUE(Pump([&] { return FRequested.size() == 1; }));
    EXPECT_EQ(FRequested.front(), std::string(kOrigin) + "/forms/popup.html by the user position not given 0,0 size not given 0x0");
    EXPECT_EQ(Pages().size(), 1u) << "the browser made a page for a window the program took over";

    LoadString("<title>Fremd</title>" + links);
    FRequested.clear();
    MouseClick("#blank");
    ASSERT_TRUE(Pump([&] { return FRequested.size() == 1; }));
    EXPECT_EQ(FRequested.front(), handed);
}

// A request the program leaves to the browser is raised once, and the browser opens it itself, in a
// window of its own that shows the page asked for.
TEST_F(WindowOpening, ARequestTheProgramLeavesIsOpenedByTheBrowserItself) {
    FPages["/forms/opener.html"] = "<title>Opener</title>";
    FPages["/forms/left.html"] = "<title>Left</title>";
    Start();
    Record();
    FTakeOver = false;
    Load("/forms/opener.html");
    EXPECT_EQ(RequestOf("window.open('left.html', '', 'width=300,height=200'), 1"),
              std::string(kOrigin) + "/forms/left.html by a script position not given 0,0 size given 300x200");
    const std::string left = std::string(kOrigin) + "/forms/left.html";
    ASSERT_TRUE(Pump([&] {
        const std::vector<std::string> pages = Pages();
        return std::find(pages.begin(), pages.end(), left) != pages.end();
    }));
    EXPECT_EQ(FRequested.size(), 1u) << "the browser's report of the window it opened was raised again";
}

}  // namespace
}  // namespace kv::platform
