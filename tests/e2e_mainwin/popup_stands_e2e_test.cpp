// A pop-up of the program window stands over it while it is open, as a modal window of the program
// window does, on the laid-out UI folder (kv_web) in a real Chromium on a virtual screen with openbox:
// a click on the program window beside the pop-up leaves the pop-up on top and active, with what the
// user typed, and the page under it does not act on the click; closing the program window by its
// title bar brings the pop-up forward and ends nothing; once the pop-up has closed, the page takes
// clicks again. The clicks and keys on the screen are real input events (xdotool), so the window
// manager sees them as a user's.

#include "host/main_window/main_window.h"
#include "host/windows/popup_windows.h"
#include "host/browser/ui_origin.h"
#include "host/windows/x11_windows.h"
#include "tests/e2e_mainwin/mainwin_fixture.h"
#include "tests/e2e_mainwin/program_session.h"
#include "tests/e2e_mainwin/qt_suite_screen.h"
#include "tests/e2e_mainwin/steps_during_modal.h"
#include "tests/einvoice/einvoice_fixture.h"
#include "tests/support/page_question.h"
#include "tests/support/sqlite_file.h"

#include "base/shell_execute.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>

namespace kv::host {
namespace {

using kv::test::Pump;

// The browser window of a browser of the program; 0 while it has none.
std::uint32_t WindowOf(TEdgeBrowserWrapper& browser) {
    auto* environment = browser.EnvironmentInterface();
    return environment ? FindClientWindowOfProcess(environment->BrowserProcessId()) : 0;
}

struct TPoint {
    int X = 0, Y = 0;
};

bool Inside(const std::array<int, 4>& geometry, TPoint point) {
    return point.X >= geometry[0] && point.X < geometry[0] + geometry[2] && point.Y >= geometry[1] &&
           point.Y < geometry[1] + geometry[3];
}

// One pop-up of the program window: the page that offers it, its button there, and the pop-up it
// opens; field names the pop-up's field the user types into (none for a pop-up without one).
struct TPopupCase {
    std::string Page;
    std::string Button;
    std::function<TPopupBrowserWindow*()> Popup;
    std::string Field;
};

class PopupStands : public kv::test::TScreenSuite {
protected:
    void SetUp() override {
        ASSERT_FALSE(FQt->Display().empty()) << "no virtual screen (its error output says why)";
        FEnvironment = kv::test::UseUserFoldersIn(FDir.Path(), true);
        kv::base::SetDocumentOpener(kv::test::WriteOpenRecorder(FDir.Path(), FDir / "opened.txt").string());
        FProject = (FDir / "firma.kv").string();
        FFixture = kv::test::CreateEInvoiceFixture(FProject);
        kv::test::RememberRecentProject(FProject);
        FScreen = std::make_unique<kv::test::TScreen>(FQt->Display());
        TMainOptions options;
        options.UIRootFolder = std::string(KV_WEB_FOLDER) + "/";
        FMain = std::make_unique<TMain>(options);
        ASSERT_TRUE(FMain->FormShow());
        ASSERT_TRUE(kv::test::WaitForDashboard(*FMain)) << FMain->mainEdgeBrowser().LocationURL();
        ASSERT_TRUE(Pump([&] { return FMain->EditWindow() != nullptr; }));
    }
    void TearDown() override {
        FMain.reset();
        FScreen.reset();
        kv::base::SetDocumentOpener("xdg-open");
        FEnvironment.reset();
    }

    std::string Script(const std::string& javaScript) {
        return FMain->mainEdgeBrowser().ExecuteScript(javaScript, true);
    }
    std::string PopupScript(TPopupBrowserWindow* popup, const std::string& javaScript) {
        return popup && popup->Visible() && popup->Browser().WebViewCreated()
                   ? popup->Browser().ExecuteScript(javaScript, true)
                   : std::string();
    }
    bool PageReady(const std::string& path, const std::string& readyExpression) {
        return Pump([&] {
            return FMain->mainEdgeBrowser().LocationURL().find(path) != std::string::npos &&
                   Script("String(document.readyState === 'complete' && typeof jQuery === 'function' && "
                          "jQuery.active === 0 && (" +
                          readyExpression + "))") == "true";
        });
    }
    // Where the middle of the main page's element lies on the screen: the page's place on the
    // screen as a real mouse move over the window reports it, plus the element's place in the page.
    std::optional<TPoint> ScreenPointOf(const std::string& selector) {
        const std::uint32_t window = WindowOf(FMain->mainEdgeBrowser());
        if (window == 0) return std::nullopt;
        const std::string element = "document.querySelector(" + nlohmann::json(selector).dump() + ")";
        Script(element + ".scrollIntoView({block: 'center'}); window.kvTestOffset = '';"
                         "document.addEventListener('mousemove', function(e) {"
                         " window.kvTestOffset = (e.screenX - e.clientX) + ' ' + (e.screenY - e.clientY); }); 1");
        // The pointer may already stand where it is sent, or the window may still be on its way to
        // its place on a busy machine: the move is made again, a pixel apart each time, until the
        // page has seen one.
        int moves = 0;
        const auto moveOverWindow = [&] {
            const auto geometry = FScreen->Geometry(window);
            const std::string move = "DISPLAY=" + FQt->Display() + " xdotool mousemove " +
                                     std::to_string(geometry[0] + geometry[2] / 2 + moves % 2) + " " +
                                     std::to_string(geometry[1] + geometry[3] / 2);
            EXPECT_EQ(std::system(move.c_str()), 0) << move;
            ++moves;
        };
        moveOverWindow();
        std::string offset;
        int looks = 0;
        if (!Pump([&] {
                if (++looks % 50 == 0) moveOverWindow();
                return !(offset = Script("window.kvTestOffset")).empty();
            }))
            return std::nullopt;
        const auto middle = nlohmann::json::parse(
            Script("(function(){ var r = " + element +
                   ".getBoundingClientRect(); return JSON.stringify([Math.round(r.left + r.width / 2), "
                   "Math.round(r.top + r.height / 2)]); })()"));
        const std::size_t blank = offset.find(' ');
        return TPoint{std::stoi(offset.substr(0, blank)) + middle[0].get<int>(),
                      std::stoi(offset.substr(blank + 1)) + middle[1].get<int>()};
    }
    void ClickOnScreen(TPoint point) { kv::test::ClickAt(FQt->Display(), point.X, point.Y); }
    void TypeOnScreen(const std::string& text) {
        const std::string command = "DISPLAY=" + FQt->Display() + " xdotool type --delay 40 '" + text + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    bool InFront(std::uint32_t window) {
        return window != 0 && FScreen->TopWindow() == window && FScreen->ActiveWindow() == window;
    }

    // The user opens the pop-up with a real click on its button, types into it, clicks the
    // program window beside it, types on, closes the program window by its title bar, closes the
    // pop-up; then a click on the button opens it again.
    void ClickBesideAndCloseBehind(const TPopupCase& popupCase) {
        SCOPED_TRACE(popupCase.Button);
        ASSERT_TRUE(PageReady(popupCase.Page, "$('" + popupCase.Button + "').is(':visible')"));
        const std::optional<TPoint> button = ScreenPointOf(popupCase.Button);
        ASSERT_TRUE(button) << "the page's place on the screen";
        const std::uint32_t mainWindow = WindowOf(FMain->mainEdgeBrowser());
        auto popup = [&]() -> TPopupBrowserWindow* {
            TPopupBrowserWindow* shown = popupCase.Popup();
            return shown && shown->Visible() ? shown : nullptr;
        };
        const std::string typed = "Nordlicht GmbH";
        std::uint32_t popupWindow = 0, otherWindow = 0;
        std::string valueAfterClick, valueAfterKeys, valueAfterClose;
        bool topAfterClick = false, frontAfterClose = false, endingAfterClose = true, mainListedAfterClose = false;
        std::string buttonClicksWhileOpen, locationWhileOpen;
        auto fieldValue = [&] {
            return popupCase.Field.empty() ? std::string()
                                           : PopupScript(popup(), "$('" + popupCase.Field + "').val()");
        };
        std::vector<kv::test::TStepsDuringModal::TStep> steps{
            // The pop-up's page is there: the user drags the pop-up off the button, so that the
            // button lies beside it on the program window.
            {[&] {
                 return PopupScript(popup(), "String(document.readyState === 'complete' && !!document.body && "
                                             "document.body.innerText.length > 0)") == "true" &&
                        (popupWindow = WindowOf(popup()->Browser())) != 0;
             },
             [&] {
                 const int width = FScreen->Geometry(popupWindow)[2];
                 FScreen->Move(popupWindow, button->X < 800 ? 1600 - width - 20 : 10, 10);
             }},
            {[&] { return !Inside(FScreen->Geometry(popupWindow), *button) && InFront(popupWindow); },
             [&] {
                 if (!popupCase.Field.empty()) {
                     EXPECT_TRUE(kv::test::TypeInto(popup()->Browser(), popupCase.Field, typed));
                 }
                 // What the main page does with the clicks it gets from now on.
                 Script("window.kvTestDowns = 0; window.kvTestClicks = 0;"
                        "window.addEventListener('mousedown', function() { window.kvTestDowns++; }, true);"
                        "document.querySelector(" + nlohmann::json(popupCase.Button).dump() +
                        ").addEventListener('click', function() { window.kvTestClicks++; }, true); 1");
             }},
            {[&] { return popupCase.Field.empty() || fieldValue() == typed; },
             [&] { ClickOnScreen(*button); }},
            // The click has reached the program window's page.
            {[&] { return Script("String(window.kvTestDowns)") == "1"; },
             [&] {
                 topAfterClick = InFront(popupWindow);
                 buttonClicksWhileOpen = Script("String(window.kvTestClicks)");
                 locationWhileOpen = FMain->mainEdgeBrowser().LocationURL();
                 valueAfterClick = fieldValue();
                 if (!popupCase.Field.empty()) TypeOnScreen(" Nord");
             }},
            {[&] { return popupCase.Field.empty() || fieldValue() == typed + " Nord"; },
             [&] {
                 valueAfterKeys = fieldValue();
                 // Another program's window comes in front; then the user closes the program window
                 // by its title bar.
                 otherWindow = FScreen->OpenOtherWindow("Anderes Programm");
             }},
            {[&] { return FScreen->ActiveWindow() == otherWindow; }, [&] { FScreen->Close(mainWindow); }},
            {[&] { return InFront(popupWindow); },
             [&] {
                 frontAfterClose = true;
                 endingAfterClose = FMain->ProgramEnding();
                 mainListedAfterClose = IsClientWindow(mainWindow);
                 valueAfterClose = fieldValue();
                 FScreen->Destroy(otherWindow);
                 EXPECT_TRUE(RequestWindowClose(popupWindow));
             }},
        };
        // What was typed is let go when the pop-up asks.
        if (!popupCase.Field.empty())
            steps.push_back({[&] {
                                 return PopupScript(popup(), std::string("String(") + kv::test::kQuestionTakesInput +
                                                                 ")") == "true";
                             },
                             [&] {
                                 EXPECT_TRUE(kv::test::MouseClick(popup()->Browser(), ".leavedialog button.discard"));
                             }});
        kv::test::TStepsDuringModal duringPopup(popup, std::move(steps));
        ClickOnScreen(*button);
        ASSERT_TRUE(Pump([&] { return duringPopup.StepsDone() > 0 && !popup(); }))
            << "steps done: " << duringPopup.StepsDone();
        ASSERT_TRUE(duringPopup.Done()) << "steps done: " << duringPopup.StepsDone();
        EXPECT_TRUE(topAfterClick) << "the pop-up stays on top and active after the click beside it";
        EXPECT_EQ(buttonClicksWhileOpen, "0") << "the page under the pop-up followed the click";
        EXPECT_NE(locationWhileOpen.find(popupCase.Page), std::string::npos) << locationWhileOpen;
        EXPECT_EQ(valueAfterClick, popupCase.Field.empty() ? "" : typed);
        EXPECT_EQ(valueAfterKeys, popupCase.Field.empty() ? "" : typed + " Nord");
        EXPECT_TRUE(frontAfterClose) << "closing the program window brought the pop-up forward";
        EXPECT_FALSE(endingAfterClose) << "closing the program window ended the program under the pop-up";
        EXPECT_TRUE(mainListedAfterClose) << "the program window is gone";
        EXPECT_EQ(valueAfterClose, valueAfterKeys);
        EXPECT_FALSE(FMain->ProgramEnding());

        // The pop-up is gone: the page takes the click on its button again, and the pop-up comes.
        kv::test::TStepsDuringModal again(
            popup, {{[&] {
                         return PopupScript(popup(), "document.readyState") == "complete" &&
                                WindowOf(popup()->Browser()) != 0;
                     },
                     [&] { EXPECT_TRUE(RequestWindowClose(WindowOf(popup()->Browser()))); }}});
        ClickOnScreen(*button);
        EXPECT_TRUE(Pump([&] { return again.Done() && !popup(); })) << "the button opens the pop-up again";
        EXPECT_EQ(Script("String(window.kvTestClicks)"), "1");
    }

    kv::test::TTempDir FDir;
    std::unique_ptr<kv::test::TScopedEnvironment> FEnvironment;
    std::unique_ptr<TMain> FMain;
    std::unique_ptr<kv::test::TScreen> FScreen;
    std::string FProject;
    kv::test::TEInvoiceFixture FFixture;
};

// "+ Neue Rechnung", "Neuer Kunde": the edit pop-up, with the buyer's name typed into it.
TEST_F(PopupStands, TheEditPopUpStaysAboveTheProgramWindowWhateverTheUserClicks) {
    ASSERT_TRUE(kv::test::MouseClick(FMain->mainEdgeBrowser(), "nav.sidebar a.new"));
    ClickBesideAndCloseBehind({"/new.php", "#newBuyer", [&]() -> TPopupBrowserWindow* { return FMain->EditWindow(); },
                               "#BuyerName"});
}

// A draft's editor, "Vorschau": the one-use pop-up.
TEST_F(PopupStands, TheOneUsePopUpStaysAboveTheProgramWindowWhateverTheUserClicks) {
    const std::string draft = std::to_string(FFixture.Documents.at("offer"));
    kv::test::ExecSql(FProject, "UPDATE Documents SET DocumentState='Draft' WHERE ID=" + draft);
    const std::string editor = "/documentedit.php?ID=" + draft;
    FMain->mainEdgeBrowser().Navigate(std::string(UIOrigin) + editor);
    ClickBesideAndCloseBehind({editor, "#preview", [&]() -> TPopupBrowserWindow* { return FMain->OpenPopup(); }, ""});
}

}  // namespace
}  // namespace kv::host
