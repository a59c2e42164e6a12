// A pop-up of the program window stands over it while it is open, as a modal window of the program
// window does, on the laid-out UI folder (kv_web) in a real Chromium on a virtual screen with openbox:
// a click on the program window beside the pop-up leaves the pop-up on top and active, with what the
// user typed, and the page under it does not act on the click; closing the program window by its
// title bar brings the pop-up forward and ends nothing; once the pop-up has closed, the page takes
// clicks again. A pop-up over a pop-up keeps both windows below it from the user in the same way,
// until it closes, also when the user clicks the window below the moment the pop-up over it was asked
// for. A drop-down of the program window's page opens its list on the first click, also after another
// program moved the window. The clicks and keys on the screen are real input events (xdotool), so the
// window manager sees them as a user's.

#include "host/main_window/main_window.h"
#include "host/windows/popup_cover_script.h"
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

#include "base/registry_ini_file.h"
#include "base/shell_execute.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <QGuiApplication>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace kv::host {
namespace {

using kv::test::ProgramWindowHolding;
using kv::test::Pump;

// A page that has loaded and shows text.
const std::string kPageLoadedWithText =
    "document.readyState === 'complete' && !!document.body && document.body.innerText.length > 0";
const std::string kPageShown = "String(" + kPageLoadedWithText + ")";
// ... and has been drawn on the screen once. The browser drops the keys that come before a new page
// is first drawn, as the user cannot see where they go: a test that types waits for this.
const std::string kPageDrawn =
    "String(" + kPageLoadedWithText + " && performance.getEntriesByType('paint').length > 0)";

struct TPoint {
    int X = 0, Y = 0;
};

bool Inside(const std::array<int, 4>& geometry, TPoint point) {
    return point.X >= geometry[0] && point.X < geometry[0] + geometry[2] && point.Y >= geometry[1] &&
           point.Y < geometry[1] + geometry[3];
}

// Clicks at a point of the screen the moment a new window of a program's (a window that holds
// another one, as the program's windows hold their browsers') is listed by the window manager,
// other than the ones named: a watch of its own on the screen, looking every 2 ms, so the click
// comes while the program may still be busy with the window.
class TClickAsAWindowShows {
public:
    TClickAsAWindowShows(std::string display, std::vector<xcb_window_t> known, TPoint point)
        : FThread([this, display = std::move(display), known = std::move(known), point] {
              kv::test::TScreen screen(display);
              const auto end = std::chrono::steady_clock::now() + kv::test::WaitLimit;
              while (!FStop && std::chrono::steady_clock::now() < end) {
                  for (xcb_window_t window : screen.FindWindows(""))
                      if (std::find(known.begin(), known.end(), window) == known.end() &&
                          screen.HeldProcessOf(window) != 0) {
                          kv::test::ClickAt(display, point.X, point.Y);
                          FClicked = true;
                          return;
                      }
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          }) {}
    ~TClickAsAWindowShows() {
        FStop = true;
        FThread.join();
    }
    bool Clicked() const { return FClicked; }

private:
    std::atomic<bool> FStop{false}, FClicked{false};
    std::thread FThread;
};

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
        if (FOtherWindow) FScreen->Destroy(FOtherWindow);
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
        return ScreenPointIn(FMain->mainEdgeBrowser(), selector);
    }
    std::optional<TPoint> ScreenPointIn(TEdgeBrowserWrapper& browser, const std::string& selector) {
        const std::optional<TPoint> origin = PageOrigin(browser);
        return origin ? std::optional<TPoint>(PlaceIn(browser, *origin, selector)) : std::nullopt;
    }
    // Where the top left corner of the browser's page lies on the screen, as a real mouse move over
    // the browser's window reports it to the page.
    std::optional<TPoint> PageOrigin(TEdgeBrowserWrapper& browser) {
        const std::uint32_t window = ProgramWindowHolding(browser);
        if (window == 0) return std::nullopt;
        browser.ExecuteScript("window.kvTestOffset = '';"
                              "document.addEventListener('mousemove', function(e) {"
                              " window.kvTestOffset = (e.screenX - e.clientX) + ' ' + (e.screenY - e.clientY); }); 1",
                              true);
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
                return !(offset = browser.ExecuteScript("window.kvTestOffset", true)).empty();
            }))
            return std::nullopt;
        const std::size_t blank = offset.find(' ');
        return TPoint{std::stoi(offset.substr(0, blank)), std::stoi(offset.substr(blank + 1))};
    }
    // The middle of the page's element on the screen, brought into view first unless the page is to
    // stay as it is; origin: the page's place on the screen.
    TPoint PlaceIn(TEdgeBrowserWrapper& browser, TPoint origin, const std::string& selector,
                   bool bringIntoView = true) {
        const std::string element = "document.querySelector(" + nlohmann::json(selector).dump() + ")";
        const auto middle = nlohmann::json::parse(
            browser.ExecuteScript("(function(){ var e = " + element + "; " +
                                      (bringIntoView ? "e.scrollIntoView({block: 'center'}); " : "") +
                                      "var r = e.getBoundingClientRect(); "
                                      "return JSON.stringify([Math.round(r.left + r.width / 2), "
                                      "Math.round(r.top + r.height / 2)]); })()",
                                  true));
        return TPoint{origin.X + middle[0].get<int>(), origin.Y + middle[1].get<int>()};
    }
    void ClickOnScreen(TPoint point) { kv::test::ClickAt(FQt->Display(), point.X, point.Y); }
    void TypeOnScreen(const std::string& text) {
        const std::string command = "DISPLAY=" + FQt->Display() + " xdotool type --delay 40 '" + text + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    // The keyboard focus is put on window past the window manager (as a tool or a browser that
    // takes it on a click does) and the keys are typed at once after it. The program's main thread
    // waits meanwhile, so the keys come before the program can hand the focus on.
    void TypeWithFocusOn(std::uint32_t window, const std::string& text) {
        const std::string command = "DISPLAY=" + FQt->Display() + " xdotool windowfocus " + std::to_string(window) +
                                    " type --delay 40 '" + text + "'";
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
        const std::uint32_t mainWindow = ProgramWindowHolding(FMain->mainEdgeBrowser());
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
                 return PopupScript(popup(), kPageShown) == "true" &&
                        (popupWindow = ProgramWindowHolding(popup()->Browser())) != 0;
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
            // The user closes the program window before its page is covered, as while the page is
            // still loading when the pop-up comes.
            {[&] { return FScreen->ActiveWindow() == otherWindow; },
             [&] {
                 Script(PopupCoverScript(false));
                 FScreen->Close(mainWindow);
             }},
            {[&] { return InFront(popupWindow); },
             [&] {
                 Script(PopupCoverScript(true));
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
        duringPopup.GiveUpWhen([&] { return std::string(FMain->ProgramEnding() ? "the program ends" : ""); });
        ClickOnScreen(*button);
        ASSERT_TRUE(Pump([&] { return duringPopup.StepsDone() > 0 && !popup(); }))
            << "steps done: " << duringPopup.StepsDone();
        ASSERT_TRUE(duringPopup.Done()) << "steps done: " << duringPopup.StepsDone() << ", " << duringPopup.GaveUp();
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
                                ProgramWindowHolding(popup()->Browser()) != 0;
                     },
                     [&] { EXPECT_TRUE(RequestWindowClose(ProgramWindowHolding(popup()->Browser()))); }}});
        ClickOnScreen(*button);
        EXPECT_TRUE(Pump([&] { return again.Done() && !popup(); })) << "the button opens the pop-up again";
        EXPECT_EQ(Script("String(window.kvTestClicks)"), "1");
    }

    // The user clicks "Vorschau" in the edit pop-up (showing a draft's editor) and then into a field
    // of the edit pop-up beside where "Vorschau" comes: at once (before "Vorschau" is there), or the
    // moment its window shows, from a watch of the screen of its own that clicks while the program
    // may still be busy. "Vorschau" comes over the edit pop-up, which stands over the program
    // window, and stands there in the window manager's order from its first moment; it takes the
    // keys, and closing the edit pop-up or the program window by its title bar while another
    // program is in front brings it forward over both.
    void ClickBelowAsThePopUpComes(bool asItShows) {
        SCOPED_TRACE(asItShows ? "the click as Vorschau shows" : "the click at once");
        ASSERT_TRUE(PageReady("/new.php", "$('#newBuyer').is(':visible')"));
        const std::optional<TPoint> button = ScreenPointOf("#newBuyer");
        ASSERT_TRUE(button) << "the page's place on the screen";
        const std::uint32_t mainWindow = ProgramWindowHolding(FMain->mainEdgeBrowser());
        Script("window.kvTestKeys = 0; window.addEventListener('keydown', function() { window.kvTestKeys++; }, true); 1");
        // The edit pop-up keeps to the top of the side away from the button, "Vorschau" opens at the
        // bottom of the other side, where it stood last time: the edit pop-up's field lies beside it.
        const bool right = button->X < 800;
        {
            kv::base::TTheRegIniFile registry;
            registry.SetArea(SProgramRegistryKey);
            registry.SetSection("newWindowWndWindowPosition");
            registry.WInt("Left", right ? 20 : 1600 - 700 - 20);
            registry.WInt("Top", 1000 - 480 - 20);
            registry.WInt("Width", 700);
            registry.WInt("Height", 480);
        }
        const std::string draft = std::to_string(FFixture.Documents.at("offer"));
        const std::string editor = "/documentedit.php?ID=" + draft;
        auto edit = [this] { return Shown(FMain->EditWindow()); };
        auto preview = [this] { return Shown(FMain->OpenPopup()); };
        auto editScript = [&](const std::string& javaScript) { return PopupScript(edit(), javaScript); };
        // The keys each window has been given: "Vorschau", the edit pop-up, the program window.
        auto keysGiven = [&] {
            return PopupScript(preview(), "String(window.kvTestKeys)") + " " + editScript("String(window.kvTestKeys)") +
                   " " + Script("String(window.kvTestKeys)");
        };
        const std::string field = "#DocumentNumber";
        std::uint32_t editWindow = 0, previewWindow = 0;
        std::array<int, 2> editPlace{};
        TPoint fieldPoint;
        std::unique_ptr<TClickAsAWindowShows> clickAsItShows;

        bool orderWhenShown = false, fieldBesidePreview = false, orderAfterEditClose = false,
             orderAfterMainClose = false, editShownAfterItsClose = false, mainShownAfterItsClose = false,
             endingAfterCloses = true;
        std::string keysAfterClick;
        kv::test::TStepsDuringModal duringPreview(
            preview,
            {
                // "Vorschau" shows its page, the click into the field has reached the edit pop-up's
                // page, and "Vorschau" is in front with the keyboard's focus: the user types.
                {[&] {
                     return PopupScript(preview(), kPageDrawn) == "true" &&
                            (previewWindow = ProgramWindowHolding(preview()->Browser())) != 0 &&
                            editScript("String(window.kvTestDowns)") == "2" && InFront(previewWindow) &&
                            FScreen->InputFocus() == previewWindow;
                 },
                 [&] {
                     orderWhenShown = StackedInOrder({mainWindow, editWindow, previewWindow});
                     fieldBesidePreview = !Inside(FScreen->Geometry(previewWindow), fieldPoint);
                     PopupScript(preview(), "window.kvTestKeys = 0; window.addEventListener('keydown', function() {"
                                            " window.kvTestKeys++; }, true); 1");
                     TypeOnScreen("abc");
                 }},
                // Every key has reached a window.
                {[&] {
                     std::istringstream given(keysGiven());
                     int sum = 0, count = 0;
                     while (given >> count) sum += count;
                     return sum == 3;
                 },
                 [&] {
                     keysAfterClick = keysGiven();
                     OtherWindowInFront();
                 }},
                // The user closes the edit pop-up by its title bar, then the program window.
                {[&] { return FScreen->ActiveWindow() == FOtherWindow; }, [&] { FScreen->Close(editWindow); }},
                {[&] { return InFront(previewWindow); },
                 [&] {
                     orderAfterEditClose = StackedInOrder({mainWindow, editWindow, previewWindow});
                     editShownAfterItsClose = edit() != nullptr && IsClientWindow(editWindow);
                     OtherWindowInFront();
                 }},
                {[&] { return FScreen->ActiveWindow() == FOtherWindow; }, [&] { FScreen->Close(mainWindow); }},
                {[&] { return InFront(previewWindow); },
                 [&] {
                     orderAfterMainClose = StackedInOrder({mainWindow, editWindow, previewWindow});
                     mainShownAfterItsClose = IsClientWindow(mainWindow);
                     endingAfterCloses = FMain->ProgramEnding();
                     FScreen->Destroy(FOtherWindow);
                     FOtherWindow = 0;
                     EXPECT_TRUE(RequestWindowClose(previewWindow));
                 }},
            });
        // From the moment "Vorschau" is on the screen, the edit pop-up never stands over it.
        duringPreview.GiveUpWhen([&]() -> std::string {
            if (FMain->ProgramEnding()) return "the program ends";
            const std::uint32_t shown = preview() ? ProgramWindowHolding(preview()->Browser()) : 0;
            if (shown == 0 || editWindow == 0) return "";
            const std::vector<xcb_window_t> stacking = FScreen->Stacking();
            const auto previewAt = std::find(stacking.begin(), stacking.end(), shown);
            const auto editAt = std::find(stacking.begin(), stacking.end(), editWindow);
            return previewAt != stacking.end() && editAt != stacking.end() && editAt > previewAt
                       ? "the edit pop-up stood over Vorschau; keys given: " + keysGiven()
                       : "";
        });

        kv::test::TStepsDuringModal duringEdit(
            edit,
            {
                PlaceEditPopUpAndOpen(edit, right, editor, editWindow, editPlace),
                {[&] {
                     const auto geometry = FScreen->Geometry(editWindow);
                     return geometry[0] == editPlace[0] && geometry[1] == editPlace[1] && InFront(editWindow) &&
                            edit()->Browser().LocationURL().find(editor) != std::string::npos &&
                            editScript("String(document.readyState === 'complete' && typeof jQuery === 'function' "
                                       "&& jQuery.active === 0 && $('#preview').is(':visible'))") == "true";
                 },
                 [&] {
                     const std::optional<TPoint> origin = PageOrigin(edit()->Browser());
                     ASSERT_TRUE(origin) << "the edit pop-up's page on the screen";
                     const TPoint previewButton = PlaceIn(edit()->Browser(), *origin, "#preview");
                     // Both clicks go to the page as it stands now.
                     fieldPoint = PlaceIn(edit()->Browser(), *origin, field, false);
                     ASSERT_TRUE(Inside(FScreen->Geometry(editWindow), fieldPoint)) << "the field lies out of view";
                     editScript("window.kvTestDowns = 0; window.kvTestKeys = 0;"
                                "window.addEventListener('mousedown', function() { window.kvTestDowns++; }, true);"
                                "window.addEventListener('keydown', function() { window.kvTestKeys++; }, true); 1");
                     if (asItShows)
                         clickAsItShows = std::make_unique<TClickAsAWindowShows>(
                             FQt->Display(), std::vector<xcb_window_t>{mainWindow, editWindow}, fieldPoint);
                     ClickOnScreen(previewButton);
                     if (!asItShows) ClickOnScreen(fieldPoint);
                 }},
                {[&] { return duringPreview.Done() && !preview() && InFront(editWindow); },
                 [&] { EXPECT_TRUE(RequestWindowClose(editWindow)); }},
            });
        duringEdit.GiveUpWhen([&] { return std::string(FMain->ProgramEnding() ? "the program ends" : ""); });
        ClickOnScreen(*button);
        ASSERT_TRUE(Pump([&] { return duringEdit.StepsDone() > 0 && !edit(); }))
            << "steps done: " << duringEdit.StepsDone();
        if (clickAsItShows) {
            EXPECT_TRUE(clickAsItShows->Clicked()) << "no window came";
        }
        clickAsItShows.reset();
        ASSERT_TRUE(duringPreview.Done()) << "steps done under Vorschau: " << duringPreview.StepsDone() << ", "
                                          << duringPreview.GaveUp() << "; active: \""
                                          << FScreen->Title(FScreen->ActiveWindow()) << "\"";
        ASSERT_TRUE(duringEdit.Done()) << "steps done under the edit pop-up: " << duringEdit.StepsDone() << ", "
                                       << duringEdit.GaveUp();

        EXPECT_TRUE(orderWhenShown) << "Vorschau over the edit pop-up over the program window";
        EXPECT_TRUE(fieldBesidePreview) << "the field lies under Vorschau";
        EXPECT_EQ(keysAfterClick, "3 0 0") << "keys given to Vorschau, the edit pop-up and the program window";
        EXPECT_TRUE(orderAfterEditClose) << "closing the edit pop-up under Vorschau left Vorschau below it";
        EXPECT_TRUE(editShownAfterItsClose) << "closing the edit pop-up under Vorschau closed it";
        EXPECT_TRUE(orderAfterMainClose) << "closing the program window under Vorschau left Vorschau below it";
        EXPECT_TRUE(mainShownAfterItsClose) << "closing the program window under Vorschau closed it";
        EXPECT_FALSE(endingAfterCloses) << "closing the program window under Vorschau ended the program";
        EXPECT_FALSE(FMain->ProgramEnding());
    }

    // The pop-up while it is on the screen, else null.
    static TPopupBrowserWindow* Shown(TPopupBrowserWindow* popup) { return popup && popup->Visible() ? popup : nullptr; }

    // The edit pop-up's first step: once its page shows, the pop-up goes to the top of the screen's
    // side given (its title bar on the screen, as the program keeps it) and shows the editor at
    // address, as its menu leads there; editWindow and editPlace get its window and place.
    kv::test::TStepsDuringModal::TStep PlaceEditPopUpAndOpen(std::function<TPopupBrowserWindow*()> edit, bool right,
                                                             const std::string& address, std::uint32_t& editWindow,
                                                             std::array<int, 2>& editPlace) {
        return {[this, edit, &editWindow] {
                    return PopupScript(edit(), kPageShown) == "true" &&
                           (editWindow = ProgramWindowHolding(edit()->Browser())) != 0;
                },
                [this, edit, right, address, &editWindow, &editPlace] {
                    const auto geometry = FScreen->Geometry(editWindow);
                    const std::vector<std::uint32_t> extents = FScreen->FrameExtents(editWindow);
                    const int titleBar = extents.size() == 4 ? static_cast<int>(extents[2]) : 0;
                    editPlace = {right ? 1600 - geometry[2] - 20 : 20, titleBar + 10};
                    FScreen->Move(editWindow, editPlace[0], editPlace[1]);
                    edit()->Browser().Navigate(std::string(UIOrigin) + address);
                }};
    }

    // Whether the window manager stacks the windows in this order, the last on top of all.
    bool StackedInOrder(const std::vector<std::uint32_t>& lowestFirst) {
        std::vector<std::uint32_t> ours;
        const std::vector<xcb_window_t> stacking = FScreen->Stacking();
        for (xcb_window_t window : stacking)
            if (std::find(lowestFirst.begin(), lowestFirst.end(), window) != lowestFirst.end()) ours.push_back(window);
        return ours == lowestFirst && !stacking.empty() && stacking.back() == lowestFirst.back();
    }
    // The user brings another program's window in front, as a click on its task bar entry does.
    void OtherWindowInFront() {
        if (FOtherWindow == 0) FOtherWindow = FScreen->OpenOtherWindow("Anderes Programm");
        else EXPECT_TRUE(RequestWindowActivation(FOtherWindow));
    }

    kv::test::TTempDir FDir;
    std::unique_ptr<kv::test::TScopedEnvironment> FEnvironment;
    std::unique_ptr<TMain> FMain;
    std::unique_ptr<kv::test::TScreen> FScreen;
    std::string FProject;
    kv::test::TEInvoiceFixture FFixture;
    std::uint32_t FOtherWindow = 0;
};

// "+ Neue Rechnung", "Neuer Kunde": the edit pop-up, with the buyer's name typed into it.
TEST_F(PopupStands, TheEditPopUpStaysAboveTheProgramWindowWhateverTheUserClicks) {
    ASSERT_TRUE(kv::test::MouseClick(FMain->mainEdgeBrowser(), "nav.sidebar a.new"));
    ClickBesideAndCloseBehind({"/new.php", "#newBuyer", [&]() -> TPopupBrowserWindow* { return FMain->EditWindow(); },
                               "#BuyerName"});
}

// The edit pop-up shows the caption its address gives it and nothing else: not the title a page
// gives itself, not the address the browser names a page by while it loads. Every change of the
// pop-up window's title that the X server reports counts, one by one as they come, through a hundred
// pages the user opens from the pop-up's menu with real clicks. The pop-up, and the browser's window
// it holds from the moment it is made, carry the program's class and icon, never the browser's.
TEST_F(PopupStands, ThePagesOwnTitlesNeverReachTheEditPopUp) {
    // The changes are taken all along, from before the pop-up's window is made.
    kv::test::TTitleChanges changes(FQt->Display());
    ASSERT_TRUE(kv::test::MouseClick(FMain->mainEdgeBrowser(), "nav.sidebar a.new"));
    ASSERT_TRUE(PageReady("/new.php", "$('#newBuyer').is(':visible')"));
    auto edit = [this] { return Shown(FMain->EditWindow()); };
    // The pop-up's page is there, with the menu entry the user clicks next.
    auto pageReady = [&](const std::string& path, const std::string& next) {
        return edit() && edit()->Browser().LocationURL().find(path) != std::string::npos &&
               PopupScript(edit(),
                           "String(document.readyState === 'complete' && !(window.jQuery && jQuery.active "
                           "> 0) && !!document.querySelector(\"nav.sidebar a[href='" +
                               next + "']\"))") == "true";
    };
    const char* const menu[] = {"list.php?showDocumentType=Invoice",
                                "list.php?showDocumentType=Offer",
                                "list.php?showDocumentType=CreditNote",
                                "buyerslist.php",
                                "productslist.php",
                                "dashboard.html"};
    constexpr int kPages = 100;
    std::uint32_t window = 0;
    std::string caption, shownPage, windowClass, heldClass;
    std::vector<std::uint32_t> icon, heldIcon;
    std::vector<kv::test::TStepsDuringModal::TStep> steps;
    // The pop-up's window, holding the browser's window, names the caption.
    steps.push_back({[&] {
                         if (!edit() || !edit()->Browser().WebViewCreated()) return false;
                         window = ProgramWindowHolding(edit()->Browser());
                         return window != 0 && changes.HeldBy(window).size() == 1 &&
                                FScreen->Title(window) == edit()->Caption && pageReady("buyeredit", menu[0]);
                     },
                     [&] { caption = edit()->Caption; }});
    for (int page = 0; page < kPages; ++page) {
        const std::string link = menu[page % std::size(menu)];
        const std::string shownBefore =
            page == 0 ? "buyeredit" : "/" + std::string(menu[(page - 1) % std::size(menu)]);
        steps.push_back(
            {[&, shownBefore, link] { return pageReady(shownBefore, link); },
             [&, link, page] {
                 if (!kv::test::MouseClick(edit()->Browser(), "nav.sidebar a[href='" + link + "']"))
                     ADD_FAILURE() << "no click on " << link << " on page " << page;
             }});
    }
    const std::string last = "/" + std::string(menu[(kPages - 1) % std::size(menu)]);
    // The browser gives its window a page's icon whenever that page's icon has come, which may be
    // after the page has loaded, and the program gives it its own back as soon as it hears of it:
    // the icons are taken at a moment the held window carries the pop-up's, as the user would see
    // them then (read once more later, the next page icon could have come in between).
    auto heldCarriesThePopUpsIcon = [&] {
        const std::vector<xcb_window_t> held = changes.HeldBy(window);
        if (held.empty()) return false;
        icon = FScreen->Icon(window);
        heldIcon = FScreen->Icon(held.front());
        return heldIcon == icon;
    };
    steps.push_back({[&] { return pageReady(last, menu[0]) && heldCarriesThePopUpsIcon(); },
                     [&] {
                         shownPage = edit()->Browser().LocationURL();
                         windowClass = FScreen->WindowClass(window);
                         const std::vector<xcb_window_t> held = changes.HeldBy(window);
                         if (!held.empty()) heldClass = FScreen->WindowClass(held.front());
                         edit()->Close();
                     }});
    kv::test::TStepsDuringModal during(edit, std::move(steps));
    ASSERT_TRUE(kv::test::MouseClick(FMain->mainEdgeBrowser(), "#newBuyer"));
    ASSERT_TRUE(Pump([&] { return !edit() && (during.Done() || during.StepsDone() > 0); }));
    ASSERT_TRUE(during.Done()) << "steps done: " << during.StepsDone() << ", the pop-up shows " << shownPage;
    EXPECT_TRUE(shownPage.ends_with(last)) << shownPage;

    const std::vector<kv::test::TTitleChanges::TChange> seen = changes.Of(window);
    std::string shown;
    for (const auto& change : seen) shown += "\n  " + change.Property + " \"" + change.Value + "\"";
    const auto named =
        std::count_if(seen.begin(), seen.end(), [&](const auto& change) { return change.Value == caption; });
    EXPECT_EQ(named, static_cast<std::ptrdiff_t>(seen.size())) << "the pop-up's title changes:" << shown;
    EXPECT_LE(named, 2) << "the pop-up was named once, in both properties:" << shown;

    // The program's class and its 64 x 64 icon, on the pop-up and on the browser's window inside.
    const std::string programClass("kalvora\0Kalvora\0", 16);
    EXPECT_EQ(windowClass, programClass);
    EXPECT_EQ(heldClass, programClass);
    ASSERT_GE(icon.size(), 2u);
    EXPECT_EQ(icon[0], 64u);
    EXPECT_EQ(icon[1], 64u);
    EXPECT_EQ(icon.size(), 2u + 64u * 64u);
    EXPECT_EQ(heldIcon, icon);
}

// A draft's editor, "Vorschau": the one-use pop-up.
TEST_F(PopupStands, TheOneUsePopUpStaysAboveTheProgramWindowWhateverTheUserClicks) {
    const std::string draft = std::to_string(FFixture.Documents.at("offer"));
    kv::test::ExecSql(FProject, "UPDATE Documents SET DocumentState='Draft' WHERE ID=" + draft);
    const std::string editor = "/documentedit.php?ID=" + draft;
    FMain->mainEdgeBrowser().Navigate(std::string(UIOrigin) + editor);
    ClickBesideAndCloseBehind({editor, "#preview", [&]() -> TPopupBrowserWindow* { return FMain->OpenPopup(); }, ""});
}

// The browser asks to bring the covered program window in front late, from a click the user has
// long gone on from to another program: that program keeps the focus and stays in front. A close
// of the program window by its title bar still brings the pop-up forward.
TEST_F(PopupStands, TheBrowsersLateWishToComeInFrontLeavesAnotherProgramInFront) {
    ASSERT_TRUE(kv::test::MouseClick(FMain->mainEdgeBrowser(), "nav.sidebar a.new"));
    ASSERT_TRUE(PageReady("/new.php", "$('#newBuyer').is(':visible')"));
    const std::uint32_t mainWindow = ProgramWindowHolding(FMain->mainEdgeBrowser());
    const xcb_window_t held = FScreen->HeldWindow(mainWindow);
    ASSERT_NE(held, 0u);
    auto edit = [this] { return Shown(FMain->EditWindow()); };
    std::uint32_t editWindow = 0;
    std::array<int, 4> mainPlace{};
    std::string activeAfterWish, focusAfterWish;
    bool editInFrontAfterClose = false;
    kv::test::TStepsDuringModal during(
        edit,
        {
            {[&] {
                 return PopupScript(edit(), "document.readyState") == "complete" &&
                        (editWindow = ProgramWindowHolding(edit()->Browser())) != 0 && InFront(editWindow);
             },
             [&] { OtherWindowInFront(); }},
            // The browser's wish, then its move of its window, which the program window makes its own:
            // once the window stands at the new place, the program has read the wish before it.
            {[&] { return FScreen->ActiveWindow() == FOtherWindow && FScreen->InputFocus() == FOtherWindow; },
             [&] {
                 mainPlace = FScreen->Geometry(mainWindow);
                 FScreen->RequestActivationAsItsProgram(held);
                 FScreen->Move(held, mainPlace[0] + 30, mainPlace[1] + 20);
             }},
            {[&] {
                 const auto place = FScreen->Geometry(mainWindow);
                 return place[0] == mainPlace[0] + 30 && place[1] == mainPlace[1] + 20;
             },
             [] {}},
            {[] { return true; },
             [&] {
                 activeAfterWish = FScreen->Title(FScreen->ActiveWindow());
                 focusAfterWish = FScreen->Title(FScreen->InputFocus());
                 FScreen->Close(mainWindow);
             }},
            {[&] { return InFront(editWindow); },
             [&] {
                 editInFrontAfterClose = true;
                 EXPECT_TRUE(RequestWindowClose(editWindow));
             }},
        });
    during.GiveUpWhen([&] { return std::string(FMain->ProgramEnding() ? "the program ends" : ""); });
    ASSERT_TRUE(kv::test::MouseClick(FMain->mainEdgeBrowser(), "#newBuyer"));
    ASSERT_TRUE(Pump([&] { return during.StepsDone() > 0 && !edit(); })) << "steps done: " << during.StepsDone();
    ASSERT_TRUE(during.Done()) << "steps done: " << during.StepsDone() << ", " << during.GaveUp();
    EXPECT_EQ(activeAfterWish, "Anderes Programm");
    EXPECT_EQ(focusAfterWish, "Anderes Programm");
    EXPECT_TRUE(editInFrontAfterClose);
    EXPECT_FALSE(FMain->ProgramEnding());
}

// A pop-up over a pop-up: "Neuer Kunde" opens the edit pop-up over the program window, and a draft's
// editor shown in it opens "Vorschau" over it. Meanwhile neither window below takes a click or a
// key, closing either by its title bar brings "Vorschau" forward, and the three stand in that order.
// Closing "Vorschau" gives the edit pop-up its input back while the program window stays covered;
// closing the edit pop-up gives the program window its input back.
TEST_F(PopupStands, APopUpOverThePopUpKeepsBothWindowsBelowItFromTheUser) {
    const std::string draft = std::to_string(FFixture.Documents.at("offer"));
    kv::test::ExecSql(FProject, "UPDATE Documents SET DocumentState='Draft' WHERE ID=" + draft);
    const std::string editor = "/documentedit.php?ID=" + draft;
    ASSERT_TRUE(kv::test::MouseClick(FMain->mainEdgeBrowser(), "nav.sidebar a.new"));
    ASSERT_TRUE(PageReady("/new.php", "$('#newBuyer').is(':visible')"));
    const std::optional<TPoint> button = ScreenPointOf("#newBuyer");
    ASSERT_TRUE(button) << "the page's place on the screen";
    const std::uint32_t mainWindow = ProgramWindowHolding(FMain->mainEdgeBrowser());
    // What the program window's page does with the clicks it gets from now on.
    Script("window.kvTestDowns = 0; window.kvTestClicks = 0; window.kvTestKeys = 0;"
           "window.addEventListener('mousedown', function() { window.kvTestDowns++; }, true);"
           "window.addEventListener('keydown', function() { window.kvTestKeys++; }, true);"
           "document.querySelector('#newBuyer').addEventListener('click', function() { window.kvTestClicks++; }, "
           "true); 1");
    auto edit = [this] { return Shown(FMain->EditWindow()); };
    auto preview = [this] { return Shown(FMain->OpenPopup()); };
    auto editScript = [&](const std::string& javaScript) { return PopupScript(edit(), javaScript); };
    auto mainCounts = [&] { return Script("window.kvTestDowns + ' ' + window.kvTestClicks"); };
    // The keys each window has been given: "Vorschau", the edit pop-up, the program window.
    auto keysGiven = [&] {
        return PopupScript(preview(), "String(window.kvTestKeys)") + " " + editScript("String(window.kvTestKeys)") +
               " " + Script("String(window.kvTestKeys)");
    };
    auto keysInAll = [&] {
        std::istringstream given(keysGiven());
        int sum = 0, count = 0, windows = 0;
        while (given >> count) {
            sum += count;
            ++windows;
        }
        return windows == 3 ? sum : -1;
    };
    const std::string field = "#orderReference";
    auto fieldValue = [&] { return editScript("$('" + field + "').val()"); };
    // The pop-ups keep to the side of the screen away from the button: the edit pop-up at the top,
    // "Vorschau" below it.
    const bool right = button->X < 800;
    std::uint32_t editWindow = 0, previewWindow = 0;
    std::array<int, 2> editPlace{}, previewPlace{};
    auto placedAt = [&](std::uint32_t window, std::array<int, 2> place) {
        const auto geometry = FScreen->Geometry(window);
        return geometry[0] == place[0] && geometry[1] == place[1];
    };
    TPoint editOrigin, fieldPoint;

    // While "Vorschau" stands over the edit pop-up.
    bool nestedOrder = false, previewInFrontAfterFieldClick = false, previewInFrontAfterButtonClick = false;
    std::string fieldStateWhileCovered, keysAfterClick, keysTakenWhileCovered, keysBeforeFocusMoved,
        keysAfterFocusMoved, keysOnProgramWindow, mainCountsWhileNested, fieldStateAfterCloses;
    bool editShownAfterItsClose = false, mainShownAfterItsClose = false, endingAfterCloses = true;
    kv::test::TStepsDuringModal duringPreview(
        preview,
        {
            {[&] {
                 return PopupScript(preview(), kPageDrawn) == "true" &&
                        (previewWindow = ProgramWindowHolding(preview()->Browser())) != 0;
             },
             [&] {
                 const auto geometry = FScreen->Geometry(previewWindow);
                 previewPlace = {right ? 1600 - geometry[2] - 20 : 20, 1000 - geometry[3] - 20};
                 FScreen->Move(previewWindow, previewPlace[0], previewPlace[1]);
             }},
            // The user clicks into the edit pop-up's field beside "Vorschau".
            {[&] { return placedAt(previewWindow, previewPlace) && InFront(previewWindow); },
             [&] {
                 nestedOrder = StackedInOrder({mainWindow, editWindow, previewWindow});
                 PopupScript(preview(), "window.kvTestKeys = 0; window.addEventListener('keydown', function() {"
                                        " window.kvTestKeys++; }, true); 1");
                 fieldPoint = PlaceIn(edit()->Browser(), editOrigin, field);
                 EXPECT_FALSE(Inside(FScreen->Geometry(previewWindow), fieldPoint)) << "the field lies under Vorschau";
                 ClickOnScreen(fieldPoint);
             }},
            // The click has reached the edit pop-up's page, and the window manager has handed the
            // keyboard's focus on to "Vorschau": the user types.
            {[&] { return editScript("String(window.kvTestDowns)") == "2" && FScreen->InputFocus() == previewWindow; },
             [&] {
                 previewInFrontAfterFieldClick = InFront(previewWindow);
                 fieldStateWhileCovered = editScript("window.kvTestFieldClicks + ' ' + (document.activeElement === "
                                                     "document.querySelector('" + field + "'))");
                 TypeOnScreen("abc");
             }},
            // Every key has reached a window.
            {[&] { return keysInAll() == 3; },
             [&] {
                 keysAfterClick = keysGiven();
                 // A key before the focus has moved on: the focus is put on the edit pop-up itself
                 // and the keys follow at once.
                 TypeWithFocusOn(editWindow, "xyz");
             }},
            // The program has handed the focus on to "Vorschau".
            {[&] { return keysInAll() == 6 && FScreen->InputFocus() == previewWindow; },
             [&] {
                 keysBeforeFocusMoved = keysGiven();
                 keysTakenWhileCovered = editScript("window.kvTestKeysTaken + ' ' + $('" + field + "').val()");
                 TypeOnScreen("uvw");
             }},
            {[&] { return keysInAll() == 9; },
             [&] {
                 keysAfterFocusMoved = keysGiven();
                 // The same on the program window: its keys go nowhere until the focus has moved on.
                 TypeWithFocusOn(mainWindow, "pq");
             }},
            {[&] { return FScreen->InputFocus() == previewWindow; }, [&] { TypeOnScreen("rs"); }},
            {[&] { return keysInAll() >= 11; },
             [&] {
                 keysOnProgramWindow = keysGiven();
                 // The program window's button beside both pop-ups.
                 ClickOnScreen(*button);
             }},
            {[&] { return mainCounts().starts_with("2 "); },
             [&] {
                 mainCountsWhileNested = mainCounts();
                 previewInFrontAfterButtonClick = InFront(previewWindow);
                 OtherWindowInFront();
             }},
            // The user closes the edit pop-up by its title bar, then the program window.
            {[&] { return FScreen->ActiveWindow() == FOtherWindow; }, [&] { FScreen->Close(editWindow); }},
            {[&] { return InFront(previewWindow); },
             [&] {
                 editShownAfterItsClose = edit() != nullptr && IsClientWindow(editWindow);
                 OtherWindowInFront();
             }},
            // Closed before its page is covered, as while the page is still loading.
            {[&] { return FScreen->ActiveWindow() == FOtherWindow; },
             [&] {
                 Script(PopupCoverScript(false));
                 FScreen->Close(mainWindow);
             }},
            {[&] { return InFront(previewWindow); },
             [&] {
                 Script(PopupCoverScript(true));
                 mainShownAfterItsClose = IsClientWindow(mainWindow);
                 endingAfterCloses = FMain->ProgramEnding();
                 fieldStateAfterCloses = fieldValue() + "|" + (edit() ? "shown" : "gone");
                 FScreen->Destroy(FOtherWindow);
                 FOtherWindow = 0;
                 EXPECT_TRUE(RequestWindowClose(previewWindow));
             }},
        });

    // While the edit pop-up stands over the program window, before and after "Vorschau".
    bool editOrderAfterPreview = false, editInFrontAfterButtonClick = false;
    std::string valueAfterPreview, mainCountsAfterPreview;
    std::vector<kv::test::TStepsDuringModal::TStep> steps{
        PlaceEditPopUpAndOpen(edit, right, editor, editWindow, editPlace),
        // The user clicks "Vorschau" in the edit pop-up.
        {[&] {
             return placedAt(editWindow, editPlace) && InFront(editWindow) &&
                    edit()->Browser().LocationURL().find(editor) != std::string::npos &&
                    editScript("String(document.readyState === 'complete' && typeof jQuery === 'function' && "
                               "jQuery.active === 0 && $('#preview').is(':visible'))") == "true";
         },
         [&] {
             const std::optional<TPoint> origin = PageOrigin(edit()->Browser());
             ASSERT_TRUE(origin) << "the edit pop-up's page on the screen";
             editOrigin = *origin;
             const TPoint previewButton = PlaceIn(edit()->Browser(), editOrigin, "#preview");
             // Keys that reach the page, and those that reach its own handlers.
             editScript("window.kvTestDowns = 0; window.kvTestKeys = 0; window.kvTestKeysTaken = 0;"
                        "window.kvTestFieldClicks = 0;"
                        "window.addEventListener('mousedown', function() { window.kvTestDowns++; }, true);"
                        "window.addEventListener('keydown', function() { window.kvTestKeys++; }, true);"
                        "document.addEventListener('keydown', function() { window.kvTestKeysTaken++; }); "
                        "document.querySelector('" + field + "').addEventListener('click', function() {"
                        " window.kvTestFieldClicks++; }, true); 1");
             ClickOnScreen(previewButton);
         }},
        // "Vorschau" has closed: the edit pop-up takes the click into its field and the keys.
        {[&] { return duringPreview.Done() && !preview() && InFront(editWindow); },
         [&] {
             editOrderAfterPreview = StackedInOrder({mainWindow, editWindow});
             ClickOnScreen(fieldPoint);
         }},
        {[&] { return editScript("String(window.kvTestFieldClicks)") == "1"; }, [&] { TypeOnScreen("Nord"); }},
        // The program window stays covered.
        {[&] { return fieldValue() == "Nord"; },
         [&] {
             valueAfterPreview = fieldValue();
             ClickOnScreen(*button);
         }},
        {[&] { return mainCounts().starts_with("3 "); },
         [&] {
             mainCountsAfterPreview = mainCounts();
             editInFrontAfterButtonClick = InFront(editWindow);
             FScreen->Close(editWindow);
         }},
        // What was typed is let go when the edit pop-up asks.
        {[&] { return editScript(std::string("String(") + kv::test::kQuestionTakesInput + ")") == "true"; },
         [&] { EXPECT_TRUE(kv::test::MouseClick(edit()->Browser(), ".leavedialog button.discard")); }},
    };
    kv::test::TStepsDuringModal duringEdit(edit, std::move(steps));
    const auto programEnds = [&] { return std::string(FMain->ProgramEnding() ? "the program ends" : ""); };
    duringPreview.GiveUpWhen(programEnds);
    duringEdit.GiveUpWhen(programEnds);
    ClickOnScreen(*button);
    ASSERT_TRUE(Pump([&] { return duringEdit.StepsDone() > 0 && !edit(); })) << "steps done: " << duringEdit.StepsDone();
    ASSERT_TRUE(duringPreview.Done()) << "steps done under Vorschau: " << duringPreview.StepsDone() << ", "
                                      << duringPreview.GaveUp() << "; keys given: " << keysGiven()
                                      << "; active: \"" << FScreen->Title(FScreen->ActiveWindow()) << "\"";
    ASSERT_TRUE(duringEdit.Done()) << "steps done under the edit pop-up: " << duringEdit.StepsDone() << ", "
                                   << duringEdit.GaveUp();

    EXPECT_TRUE(nestedOrder) << "Vorschau over the edit pop-up over the program window";
    EXPECT_TRUE(previewInFrontAfterFieldClick) << "the click into the edit pop-up put Vorschau behind it";
    EXPECT_EQ(fieldStateWhileCovered, "0 false") << "the edit pop-up's field took the click under Vorschau";
    // Keys given to "Vorschau", to the edit pop-up's window (held by its cover) and to the program
    // window's.
    EXPECT_EQ(keysAfterClick, "3 0 0") << "keys typed after the click reached a window under Vorschau";
    EXPECT_EQ(keysBeforeFocusMoved, "3 3 0") << "keys typed with the focus put on the edit pop-up";
    EXPECT_EQ(keysTakenWhileCovered, "0 ") << "the edit pop-up's page took keys under Vorschau";
    EXPECT_EQ(keysAfterFocusMoved, "6 3 0") << "the focus stayed on the edit pop-up under Vorschau";
    EXPECT_EQ(keysOnProgramWindow, "8 3 0") << "keys with the focus put on the program window under Vorschau";
    EXPECT_EQ(mainCountsWhileNested, "2 1") << "the program window's button followed the click";
    EXPECT_TRUE(previewInFrontAfterButtonClick);
    EXPECT_TRUE(editShownAfterItsClose) << "closing the edit pop-up under Vorschau closed it";
    EXPECT_TRUE(mainShownAfterItsClose) << "closing the program window under Vorschau closed it";
    EXPECT_FALSE(endingAfterCloses) << "closing the program window under Vorschau ended the program";
    EXPECT_EQ(fieldStateAfterCloses, "|shown");

    EXPECT_TRUE(editOrderAfterPreview) << "the edit pop-up over the program window once Vorschau has gone";
    EXPECT_EQ(valueAfterPreview, "Nord") << "the edit pop-up takes clicks and keys again once Vorschau has gone";
    EXPECT_EQ(mainCountsAfterPreview, "3 1") << "the program window took the click while the edit pop-up stood";
    EXPECT_TRUE(editInFrontAfterButtonClick);
    EXPECT_FALSE(FMain->ProgramEnding());

    // Both pop-ups are gone: the program window's page takes the click on its button again.
    kv::test::TStepsDuringModal again(
        edit, {{[&] { return editScript("document.readyState") == "complete" && ProgramWindowHolding(edit()->Browser()) != 0; },
                [&] { EXPECT_TRUE(RequestWindowClose(ProgramWindowHolding(edit()->Browser()))); }}});
    ClickOnScreen(*button);
    EXPECT_TRUE(Pump([&] { return again.Done() && !edit(); })) << "the button opens the edit pop-up again";
    EXPECT_EQ(mainCounts(), "4 2");
}


// "Vorschau" clicked in the edit pop-up, and a click into the edit pop-up's field at once, then the
// moment "Vorschau" shows: each time "Vorschau" stands over the edit pop-up from its first moment.
TEST_F(PopupStands, APopUpStandsOverThePopUpBelowFromItsFirstMomentHoweverFastTheUserClicksThere) {
    const std::string draft = std::to_string(FFixture.Documents.at("offer"));
    kv::test::ExecSql(FProject, "UPDATE Documents SET DocumentState='Draft' WHERE ID=" + draft);
    ASSERT_TRUE(kv::test::MouseClick(FMain->mainEdgeBrowser(), "nav.sidebar a.new"));
    for (const bool asItShows : {false, true}) ClickBelowAsThePopUpComes(asItShows);
}

// Another program moves the program window, as a desktop's keys for moving windows or a tiling
// desktop do; the user's first click on the new invoice's "Art" opens its list, and a click on its
// last entry takes "Gutschrift".
TEST_F(PopupStands, AfterAnotherProgramMovedTheProgramWindowTheFirstClickOnADropDownOpensItsList) {
    FMain->mainEdgeBrowser().Navigate(std::string(UIOrigin) + "/new.php?showDocumentType=Invoice");
    ASSERT_TRUE(PageReady("/new.php", "$('#DocumentType').is(':visible') && $('#DocumentType').val() === 'Invoice'"));
    const std::uint32_t mainWindow = ProgramWindowHolding(FMain->mainEdgeBrowser());
    ASSERT_NE(mainWindow, 0u);
    auto* environment = FMain->mainEdgeBrowser().EnvironmentInterface();
    ASSERT_NE(environment, nullptr);
    const pid_t browser = environment->BrowserProcessId();
    // The list of a drop-down: a window of the browser's shown straight on the screen.
    auto listWindow = [&]() -> xcb_window_t {
        for (xcb_window_t window : FScreen->FindUnmanagedWindows(""))
            if (FScreen->ProcessOf(window) == browser) return window;
        return 0;
    };
    ASSERT_EQ(listWindow(), 0u);

    const std::string move = "DISPLAY=" + FQt->Display() + " xdotool windowmove " + std::to_string(mainWindow) + " 200 150";
    ASSERT_EQ(std::system(move.c_str()), 0) << move;
    ASSERT_TRUE(Pump([&] {
        const auto place = FScreen->Geometry(mainWindow);
        return place[0] == 200 && place[1] == 150;
    })) << "the window did not move";
    // Where the drop-down lies: the page's contents fill the window's.
    const auto place = FScreen->Geometry(mainWindow);
    const auto middle = nlohmann::json::parse(
        Script("(function(){ var r = document.querySelector('#DocumentType').getBoundingClientRect(); "
               "return JSON.stringify([Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]); })()"));
    ClickOnScreen({place[0] + middle[0].get<int>(), place[1] + middle[1].get<int>()});

    xcb_window_t list = 0;
    ASSERT_TRUE(Pump([&] { return (list = listWindow()) != 0; }))
        << "the first click opened no list; the page's window at "
        << Script("window.screenX + ',' + window.screenY + (document.hasFocus() ? ' with' : ' without') + "
                  "' the focus, on ' + (document.activeElement && document.activeElement.id)");
    const auto entries = FScreen->Geometry(list);
    ClickOnScreen({entries[0] + entries[2] / 2, entries[1] + entries[3] * 5 / 6});
    ASSERT_TRUE(Pump([&] { return listWindow() == 0; })) << "the list stays open";
    EXPECT_EQ(Script("$('#DocumentType').val()"), "CreditNote") << "the list closed before the user took an entry";
}

}  // namespace
}  // namespace kv::host
