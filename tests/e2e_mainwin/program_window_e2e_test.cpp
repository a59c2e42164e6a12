// The program window as a bookkeeper uses it, on the laid-out UI folder (kv_web) in a real Chromium
// on a virtual screen: every pop-up the pages open, opened by the page's own button and closed with
// the window's X, leaves the main page working; the developer tools' keys do nothing without the
// switch; the windows show the program's captions from their first moment; a project switch keeps
// the window and its page in sight until the new dashboard is there. Clicks and keys are real input
// events (the DevTools input events of the page, xdotool for the browser's own keys).

#include "host/commands/einvoice_validation_actions.h"
#include "host/main_window/main_window.h"
#include "host/windows/popup_windows.h"
#include "host/browser/ui_origin.h"
#include "host/windows/x11_windows.h"
#include "host/instance/single_instance.h"
#include "tests/e2e_mainwin/mainwin_fixture.h"
#include "tests/e2e_mainwin/program_session.h"
#include "tests/e2e_mainwin/qt_suite_screen.h"
#include "tests/e2e_mainwin/steps_during_modal.h"
#include "tests/einvoice/einvoice_fixture.h"

#include "base/message_box.h"
#include "base/registry_ini_file.h"
#include "base/shell_execute.h"
#include "base/show_message.h"
#include "webview/webview.h"
#include "webview/webview_environment.h"
#include "tests/support/environment.h"
#include "tests/support/page_question.h"
#include "tests/support/sqlite_file.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTimer>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <deque>
#include <thread>

namespace kv::host {
namespace {

using namespace std::chrono_literals;
using kv::test::Pump;

// The browser window of a browser of the program; 0 while it has none.
std::uint32_t WindowOf(TEdgeBrowserWrapper& browser) {
    auto* environment = browser.EnvironmentInterface();
    return environment ? FindClientWindowOfProcess(environment->BrowserProcessId()) : 0;
}

// A pop-up waits until it is closed, as a modal window does. Meanwhile this waits for its page to
// show, reads its caption and closes it with the window's X, as the user does; watch runs on every
// tick, with the pop-up's window once its browser is ready and with 0 before. A cap for a stuck
// test (not a speed check) closes it by the program, also when its X went unanswered, which the
// test then reports; it comes before the test's own waits give up, so that the report says why.
class TPopupCloser {
public:
    TPopupCloser(std::function<TPopupBrowserWindow*()> popup, std::function<void(std::uint32_t)> watch)
        : FPopup(std::move(popup)), FWatch(std::move(watch)), FDeadline(std::chrono::steady_clock::now() + kv::test::WaitLimit * 2 / 3) {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
        FTimer.start(50);
    }
    bool Closed() const { return FClosedByX; }
    // The X was clicked, yet the pop-up stood until the cap closed it.
    bool XUnanswered() const { return FXUnanswered; }
    std::string Caption, Text;

private:
    void Tick() {
        TPopupBrowserWindow* popup = FPopup();
        if (FBusy || !popup || !popup->Visible()) return;
        const bool overdue = std::chrono::steady_clock::now() > FDeadline;
        if (FClosedByX && !overdue) return;
        FBusy = true;
        if (overdue) {
            FXUnanswered = FClosedByX;
            popup->Close();
        } else if (!popup->Browser().WebViewCreated()) {
            FWatch(0);
        } else {
            const std::string text = popup->Browser().ExecuteScript(
                "document.readyState === 'complete' && document.body ? document.body.innerText : ''", true);
            const std::uint32_t window = WindowOf(popup->Browser());
            if (window != 0) FWatch(window);
            if (!text.empty() && window != 0) {
                Caption = popup->Caption;
                Text = text;
                FClosedByX = RequestWindowClose(window);
            }
        }
        FBusy = false;
    }
    std::function<TPopupBrowserWindow*()> FPopup;
    std::function<void(std::uint32_t)> FWatch;
    std::chrono::steady_clock::time_point FDeadline;
    bool FBusy = false, FClosedByX = false, FXUnanswered = false;
    QTimer FTimer;
};

class ProgramWindow : public kv::test::TScreenSuite {
protected:
    void SetUp() override {
        ASSERT_FALSE(FQt->Display().empty()) << "no virtual screen (its error output says why)";
        FEnvironment = kv::test::UseUserFoldersIn(FDir.Path(), true);
        kv::base::SetDocumentOpener(kv::test::WriteOpenRecorder(FDir.Path(), FDir / "opened.txt").string());
        FMessageRecorder = std::make_unique<kv::test::TMessageRecorder>(FMessages);
        FProject = (FDir / "firma.kv").string();
        FFixture = kv::test::CreateEInvoiceFixture(FProject);
        kv::test::RememberRecentProject(FProject);
        FScreen = std::make_unique<kv::test::TScreen>(FQt->Display());
    }
    void TearDown() override {
        FMain.reset();
        FScreen.reset();
        FMessageRecorder.reset();
        kv::base::SetDocumentOpener("xdg-open");
        FEnvironment.reset();
    }

    void Start(bool devTools = false) {
        TMainOptions options;
        options.UIRootFolder = std::string(KV_WEB_FOLDER) + "/";
        options.Dialogs = FDialogs;
        options.EnableDevTools = devTools;
        FMain = std::make_unique<TMain>(options);
        FMain->SetValidationActions(std::make_shared<TEInvoiceValidationActions>(*FMain));
        ASSERT_TRUE(FMain->FormShow());
        ASSERT_TRUE(kv::test::WaitForDashboard(*FMain)) << FMain->mainEdgeBrowser().LocationURL();
        ASSERT_TRUE(Pump([&] { return FMain->EditWindow() != nullptr; }));
    }

    std::string Script(const std::string& javaScript) {
        return FMain->mainEdgeBrowser().ExecuteScript(javaScript, true);
    }
    bool WaitForPage(const std::string& path, const std::string& readyExpression) {
        return Pump([&] {
            return FMain->mainEdgeBrowser().LocationURL().find(path) != std::string::npos &&
                   Script("document.readyState === 'complete' && typeof jQuery === 'function' && "
                          "jQuery.active === 0 && (" +
                          readyExpression + ")") == "true";
        });
    }
    // A click of the mouse on the element's middle, as the user gives it.
    void Click(const std::string& selector) {
        ASSERT_TRUE(kv::test::MouseClick(FMain->mainEdgeBrowser(), selector)) << selector << " is not on the page";
    }
    // The user clicks the page's button for a pop-up and closes the pop-up with its X; then the main
    // page must still follow a click (the sidebar's link to the buyers).
    void OpenAndCloseWithX(const std::string& button, const std::function<TPopupBrowserWindow*()>& popup,
                           const std::string& expectedText) {
        SCOPED_TRACE(button);
        // From the click on, while the pop-up's browser makes its window and its page loads, the
        // window shows the program's caption, never an address.
        kv::test::TCaptionWatch captions(FQt->Display());
        TPopupCloser closer(popup, [&](std::uint32_t) { captions.Look(); });
        Click(button);
        ASSERT_TRUE(Pump([&] {
            captions.Look();
            return closer.Closed() && !(popup() && popup()->Visible());
        })) << "the pop-up of " << button << " was shown and closed";
        EXPECT_FALSE(closer.XUnanswered()) << "the pop-up of " << button << " (\"" << closer.Caption
                                           << "\") stayed open after the click on its X";
        for (const std::string& address : captions.AddressesShown()) FAddressCaptions.push_back(button + ": " + address);
        EXPECT_NE(closer.Text.find(expectedText), std::string::npos) << closer.Text;
        Click("nav.sidebar a[href='buyerslist.php']");
        // An editor whose document took the pop-up's changes asks before it is left; the user lets
        // them go. That question is the page following the click as well.
        ASSERT_TRUE(Pump([&] {
            return FMain->mainEdgeBrowser().LocationURL().find("/buyerslist.php") != std::string::npos ||
                   MainPageAsks();
        })) << "the main page follows the click after the pop-up";
        if (MainPageAsks()) Click(".leavedialog button.discard");
        EXPECT_TRUE(WaitForPage("/buyerslist.php", "true")) << "the main page follows the click after the pop-up";
    }

    // The pop-up or edit window on the screen; null when none is.
    TPopupBrowserWindow* ShownPopup() {
        if (FMain->OpenPopup() && FMain->OpenPopup()->Visible()) return FMain->OpenPopup();
        TPopupBrowserWindow* edit = FMain->EditWindow();
        return edit && edit->Visible() ? edit : nullptr;
    }
    std::string PopupScript(const std::string& javaScript) {
        TPopupBrowserWindow* popup = ShownPopup();
        return popup && popup->Browser().WebViewCreated() ? popup->Browser().ExecuteScript(javaScript, true)
                                                          : std::string();
    }
    // The pop-up's page has loaded, readyExpression holds there, and its window is on the screen.
    bool PopupReady(const std::string& readyExpression) {
        return PopupScript("String(document.readyState === 'complete' && typeof jQuery === 'function' && "
                           "jQuery.active === 0 && (" +
                           readyExpression + "))") == "true" &&
               WindowOf(ShownPopup()->Browser()) != 0;
    }
    // The program window's draft document (the fixture's offer) in its editor, with a free position
    // added by the user and not saved.
    void EditorWithUnsavedPosition(const std::string& project) {
        const std::string draft =
            kv::test::SqlFirstValue(project, "SELECT ID FROM Documents WHERE DocumentState='Draft' LIMIT 1");
        ASSERT_FALSE(draft.empty());
        const std::string editor = "/documentedit.php?ID=" + draft;
        FMain->mainEdgeBrowser().Navigate(std::string(UIOrigin) + editor);
        ASSERT_TRUE(WaitForPage(editor, "$('#freePosition').is(':visible') && $('#editBuyer').is(':visible')"));
        Click("#freePosition");
        ASSERT_TRUE(Pump([&] { return Script("String(KvLeaveGuard.HasChanges())") == "true"; }));
    }
    // The main page shows its question, and it takes the user's input.
    bool MainPageAsks() { return Script(std::string("String(") + kv::test::kQuestionTakesInput + ")") == "true"; }

    kv::test::TTempDir FDir;
    std::unique_ptr<kv::test::TScopedEnvironment> FEnvironment;
    std::shared_ptr<kv::test::TScriptedDialogs> FDialogs = std::make_shared<kv::test::TScriptedDialogs>();
    std::unique_ptr<TMain> FMain;
    std::unique_ptr<kv::test::TScreen> FScreen;
    std::vector<std::string> FAddressCaptions;
    std::vector<std::string> FMessages;
    std::unique_ptr<kv::test::TMessageRecorder> FMessageRecorder;
    std::string FProject;
    kv::test::TEInvoiceFixture FFixture;
};

TEST_F(ProgramWindow, EveryPopUpOfThePagesLeavesTheMainPageWorking) {
    const std::int64_t draft = FFixture.Documents.at("offer");
    kv::test::ExecSql(FProject, "UPDATE Documents SET DocumentState='Draft' WHERE ID=" + std::to_string(draft));
    Start();
    auto editWindow = [&]() -> TPopupBrowserWindow* { return FMain->EditWindow(); };
    auto oneUse = [&]() -> TPopupBrowserWindow* { return FMain->OpenPopup(); };

    // "+ Neue Rechnung", then "Neuer Kunde": the buyer pop-up of the page's window.open.
    Click("nav.sidebar a.new");
    ASSERT_TRUE(WaitForPage("/new.php", "$('#newBuyer').length === 1"));
    // A pop-up that failed leaves the next steps nothing to find: the test stops there, its
    // messages intact, instead of waiting out every later step.
    OpenAndCloseWithX("#newBuyer", editWindow, "Kunde");
    if (HasFatalFailure()) return;

    // The draft's editor: its buyer, a new product and the preview.
    const std::string editor = "/documentedit.php?ID=" + std::to_string(draft);
    for (const auto& [button, popup, text] : std::vector<std::tuple<std::string, std::function<TPopupBrowserWindow*()>, std::string>>{
             {"#editBuyer", editWindow, "Kunde"}, {"#newProduct", editWindow, "Produkt"}, {"#preview", oneUse, ""}}) {
        FMain->mainEdgeBrowser().Navigate(std::string(UIOrigin) + editor);
        ASSERT_TRUE(WaitForPage(editor, "$('" + button + "').is(':visible')"));
        OpenAndCloseWithX(button, popup, text);
        if (HasFatalFailure()) return;
    }

    // The settings page's check and readable view of an e-invoice the program wrote.
    const std::string xml = (FDir / "rechnung.xml").string();
    FDialogs->Answers.push_back({xml});
    FMain->mainEdgeBrowser().Navigate(std::string(UIOrigin) + "/list.php?showDocumentType=Invoice");
    ASSERT_TRUE(WaitForPage("/list.php", "$('#documents tbody tr[id]').length > 0"));
    Script("$('[name=viewStartDate]').val('2000-01-01'); $('#filter').trigger('change'); 1");
    const std::string row = "#documents tbody tr[id=\"" + std::to_string(FFixture.Documents.at("standard19")) + "\"]";
    ASSERT_TRUE(WaitForPage("/list.php", "$('" + row + "').length === 1"));
    Click(row + " button.actionmenu");
    ASSERT_TRUE(WaitForPage("/list.php", "$('.rowmenu button[data-action=\"zugferdxml\"]:not([aria-disabled])').is(':visible')"));
    Click(".rowmenu button[data-action=\"zugferdxml\"]");
    ASSERT_TRUE(Pump([&] { return std::filesystem::exists(xml) && Script("jQuery.active") == "0"; }));
    for (const auto& [button, text] : std::vector<std::pair<std::string, std::string>>{
             {"XsdValidator", "Validation passed"}, {"VisualizePDFXML", "RE-"}}) {
        FMain->mainEdgeBrowser().Navigate(std::string(UIOrigin) + "/settings.php");
        const std::string selector = "button[onclick*=\"'" + button + "'\"]";
        ASSERT_TRUE(WaitForPage("/settings.php", "$(" + nlohmann::json(selector).dump() + ").length === 1"));
        FDialogs->Answers.push_back({xml});
        OpenAndCloseWithX(selector, oneUse, text);
        if (HasFatalFailure()) return;
    }
    for (const std::string& shown : FAddressCaptions) ADD_FAILURE() << "a pop-up's caption read as an address: " << shown;
}

// A buyer without a street, whose name holds a comma, through "+ Neue Rechnung": the picker offers
// him with the parts of his address he has, and the new invoice names him whole, in its editor and
// in the list of invoices.
TEST_F(ProgramWindow, ANewInvoiceNamesItsBuyerWholeAlsoWithACommaInTheName) {
    const std::string name = "M\xC3\xBCller, Hans GmbH";
    kv::test::ExecSql(FProject, "INSERT INTO Buyers (BuyerName, BuyerId, BuyerStreet, BuyerPostcode, BuyerCity, "
                                "BuyerCountry, BuyerPaymentDueDays, BuyerActive) VALUES ('" + name +
                                    "', 'K-7001', '', '01067', 'Dresden', 'DE', '14', 1)");
    Start();
    Click("nav.sidebar a.new");
    ASSERT_TRUE(WaitForPage("/new.php", "$('#DocumentBuyersID').next('.select2').length === 1"));
    Click("#DocumentBuyersID + .select2 .select2-selection");
    ASSERT_TRUE(Pump([&] { return Script("String($('.select2-search__field:focus').length)") == "1"; }));
    kv::test::TypeText(FMain->mainEdgeBrowser(), "Hans GmbH");
    const std::string offered = nlohmann::json(name + ", 01067, Dresden").dump();
    const std::string option = "$('.select2-results__option').filter(function() { return $(this).text() === " + offered + "; })";
    // The list of all buyers gives way to the one the typed words find, and he is the one marked.
    ASSERT_TRUE(Pump([&] {
        return Script("String($('.select2-results__option').length === 1 && " + option +
                      ".hasClass('select2-results__option--highlighted'))") == "true";
    })) << Script("$('.select2-results').text()");
    Click(".select2-results__option--highlighted");
    ASSERT_TRUE(Pump([&] { return Script("$('#DocumentBuyersID').val()") != "" && Script("$('.select2-dropdown').length") == "0"; }));
    EXPECT_EQ(Script("$('#select2-DocumentBuyersID-container').text()"), name + ", 01067, Dresden");

    Click("#create");
    // The program answers the form with the editor in place of the form's page.
    ASSERT_TRUE(WaitForPage("", "$('#sDocumentBuyersID').length === 1 && $('#select2-sDocumentBuyersID-container').text() !== ''"));
    EXPECT_EQ(Script("$('#select2-sDocumentBuyersID-container').text()"), name);
    const std::string id = kv::test::SqlFirstValue(FProject, "SELECT MAX(ID) FROM Documents");
    EXPECT_EQ(kv::test::SqlFirstValue(FProject, "SELECT DocumentBuyersVisibleName FROM Documents WHERE ID = " + id), name);

    FMain->mainEdgeBrowser().Navigate(std::string(UIOrigin) + "/list.php?showDocumentType=Invoice");
    const std::string row = "#documents tbody tr[id=\"" + id + "\"]";
    ASSERT_TRUE(WaitForPage("/list.php", "$('" + row + "').length === 1"));
    EXPECT_EQ(Script("$('" + row + " td').eq(3).text()"), name);
}

// The same kind of buyer made in the "Neuer Kunde" pop-up of "+ Neue Rechnung": the program puts him
// into the page's picker, and the new invoice names him whole.
TEST_F(ProgramWindow, ABuyerMadeInThePopUpGoesIntoTheNewInvoiceWithHisWholeName) {
    const std::string name = "Sch\xC3\xBCtz, B\xC3\xA4rbel \xC3\x96kohof";
    Start();
    Click("nav.sidebar a.new");
    ASSERT_TRUE(WaitForPage("/new.php", "$('#newBuyer').length === 1"));
    auto typeInto = [&](const std::string& field, const std::string& text) {
        EXPECT_TRUE(kv::test::TypeInto(ShownPopup()->Browser(), field, text)) << field;
    };
    kv::test::TStepsDuringModal steps(
        [&] { return ShownPopup(); },
        {
            {[&] { return PopupReady("$('#BuyerName').is(':visible') && $('#BuyerId').val() !== ''"); },
             [&] {
                 typeInto("#BuyerName", name);
                 typeInto("#BuyerPostcode", "01067");
                 typeInto("[name=BuyerCity]", "Dresden");
             }},
            {[&] { return PopupScript("$('[name=BuyerCity]').val()") == "Dresden"; },
             [&] { EXPECT_TRUE(kv::test::MouseClick(ShownPopup()->Browser(), "#save")); }},
        });
    Click("#newBuyer");
    ASSERT_TRUE(Pump([&] { return steps.Done() && !ShownPopup(); })) << "steps done: " << steps.StepsDone();
    ASSERT_TRUE(Pump([&] { return Script("$('#DocumentBuyersID').val()") != ""; }));
    EXPECT_EQ(Script("$('#select2-DocumentBuyersID-container').text()"), name + ", 01067, Dresden");

    Click("#create");
    ASSERT_TRUE(WaitForPage("", "$('#sDocumentBuyersID').length === 1 && $('#select2-sDocumentBuyersID-container').text() !== ''"));
    EXPECT_EQ(Script("$('#select2-sDocumentBuyersID-container').text()"), name);
    EXPECT_EQ(kv::test::SqlFirstValue(FProject, "SELECT DocumentBuyersVisibleName FROM Documents WHERE ID = "
                                                "(SELECT MAX(ID) FROM Documents)"),
              name);
}

// The buyer editor opened from a document's editor asks before it deletes the buyer, in the page's
// own question, and the user's answer counts: "Abbrechen" sends nothing; "Löschen" asks the program,
// which keeps a buyer whose documents still name him and says so in the pop-up.
TEST_F(ProgramWindow, ThePopUpsQuestionIsAskedAndTheUsersAnswerCounts) {
    const std::string draft = std::to_string(FFixture.Documents.at("offer"));
    kv::test::ExecSql(FProject, "UPDATE Documents SET DocumentState='Draft' WHERE ID=" + draft);
    const std::string buyer =
        kv::test::SqlFirstValue(FProject, "SELECT DocumentBuyersID FROM Documents WHERE ID=" + draft);
    const std::string buyerStored = "SELECT COUNT(*) FROM Buyers WHERE ID=" + buyer;
    ASSERT_EQ(kv::test::SqlFirstValue(FProject, buyerStored), "1");
    Start();
    const std::string editor = "/documentedit.php?ID=" + draft;
    FMain->mainEdgeBrowser().Navigate(std::string(UIOrigin) + editor);
    ASSERT_TRUE(WaitForPage(editor, "$('#editBuyer').is(':visible')"));

    auto popup = [&]() -> TPopupBrowserWindow* {
        TPopupBrowserWindow* window = FMain->EditWindow();
        return window && window->Visible() ? window : nullptr;
    };
    auto popupScript = [&](const std::string& script) {
        return popup() && popup()->Browser().WebViewCreated() ? popup()->Browser().ExecuteScript(script, true)
                                                              : std::string();
    };
    auto asks = [&] { return popupScript(std::string("String(") + kv::test::kQuestionTakesInput + ")") == "true"; };
    // The question was answered, and the page is idle again: no request on its way.
    auto answered = [&] { return popupScript("String($('.question').length === 0 && jQuery.active === 0)") == "true"; };
    const std::string shownText = "document.body ? document.body.innerText : ''";
    const std::string refusal = "Der Kunde hat Dokumente und wird deshalb nicht gel\u00f6scht.";
    auto refused = [&] { return popupScript(shownText).find(refusal) != std::string::npos; };
    std::string afterCancel, afterDelete;
    std::vector<std::string> asked;
    auto click = [&](const std::string& selector) { EXPECT_TRUE(kv::test::MouseClick(popup()->Browser(), selector)); };
    kv::test::TStepsDuringModal steps(
        popup, {
                   {[&] {
                        return popupScript("String(document.readyState === 'complete' && "
                                           "jQuery.active === 0 && $('#delete').is(':visible'))") == "true" &&
                               WindowOf(popup()->Browser()) != 0;
                    },
                    [&] { click("#delete"); }},
                   {asks,
                    [&] {
                        asked.push_back(popupScript(kv::test::kQuestionShown));
                        click(".question .cancel");
                    }},
                   {answered,
                    [&] {
                        afterCancel = popupScript(shownText);
                        click("#delete");
                    }},
                   {asks,
                    [&] {
                        asked.push_back(popupScript(kv::test::kQuestionShown));
                        click(".question .proceed");
                    }},
                   {[&] { return answered() && refused(); },
                    [&] {
                        afterDelete = popupScript(shownText);
                        RequestWindowClose(WindowOf(popup()->Browser()));
                    }},
               });
    Click("#editBuyer");
    ASSERT_TRUE(Pump([&] { return !popup() && steps.StepsDone() > 0; }));
    ASSERT_TRUE(steps.Done()) << "steps done: " << steps.StepsDone();
    const std::string question = "Diesen Kunden l\u00f6schen? | [Abbrechen] | L\u00f6schen";
    EXPECT_EQ(asked, (std::vector<std::string>{question, question}));
    EXPECT_EQ(afterCancel.find(refusal), std::string::npos) << afterCancel;
    EXPECT_NE(afterDelete.find(refusal), std::string::npos) << afterDelete;
    EXPECT_EQ(kv::test::SqlFirstValue(FProject, buyerStored), "1");
}

TEST_F(ProgramWindow, TheDeveloperToolsOpenOnlyWithTheSwitch) {
    // The keys go to the program window once the window manager has made it the active one.
    auto pressInProgramWindow = [&](const std::string& keys) {
        const std::uint32_t window = WindowOf(FMain->mainEdgeBrowser());
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(Pump([&] {
            if (FScreen->ActiveWindow() == window) return true;
            RequestWindowActivation(window);
            return false;
        })) << "the program window became active";
        const std::string command = "DISPLAY=" + FQt->Display() + " xdotool key --clearmodifiers " + keys;
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    };
    auto devToolsWindows = [&] { return FScreen->FindWindows("DevTools").size(); };

    Start();
    auto* environment = FMain->mainEdgeBrowser().EnvironmentInterface();
    for (const std::string keys : {"F12", "ctrl+shift+i"}) {
        SCOPED_TRACE(keys);
        const int before = environment->DevToolsWindowsRefused();
        // A key the window manager took while the window changed is given again.
        for (int attempt = 0; attempt < 5 && environment->DevToolsWindowsRefused() == before; ++attempt) {
            pressInProgramWindow(keys);
            Pump([&] { return environment->DevToolsWindowsRefused() > before; }, 20s);
        }
        ASSERT_GT(environment->DevToolsWindowsRefused(), before) << "the key reached the browser";
        EXPECT_TRUE(Pump([&] { return devToolsWindows() == 0; })) << "no developer window stays";
    }
    // The page works on.
    Click("nav.sidebar a.new");
    EXPECT_TRUE(WaitForPage("/new.php", "$('#newBuyer').length === 1"));

    // With the switch the same key opens them.
    FMain.reset();
    Start(true);
    for (int attempt = 0; attempt < 5 && devToolsWindows() == 0; ++attempt) {
        pressInProgramWindow("F12");
        Pump([&] { return devToolsWindows() > 0; }, 20s);
    }
    EXPECT_GT(devToolsWindows(), 0u);
    EXPECT_EQ(FMain->mainEdgeBrowser().EnvironmentInterface()->DevToolsWindowsRefused(), 0);
}

TEST_F(ProgramWindow, AProjectSwitchKeepsTheWindowAndItsPageUntilTheNewDashboardIsThere) {
    Start();
    const std::uint32_t window = WindowOf(FMain->mainEdgeBrowser());
    ASSERT_NE(window, 0u);
    const std::string second = (FDir / "zweite.kv").string();
    kv::test::MakeProjectWithInvoice(second);
    bool windowKept = true;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (WindowOf(FMain->mainEdgeBrowser()) != window) windowKept = false;
    });
    watch.start(20);
    Script("window.chrome.webview.postMessage('OpenDatabase: <" + second + ">'); 1");
    ASSERT_TRUE(Pump([&] { return FMain->ProjectFileName() == second; }));
    ASSERT_TRUE(WaitForPage("/dashboard.html", "$('a.new').length === 1"));
    ASSERT_TRUE(Pump([&] { return FScreen->Title(window) == FMain->Caption(); })) << FScreen->Title(window);
    watch.stop();
    EXPECT_TRUE(windowKept) << "the program window stayed on the screen through the switch";
    EXPECT_EQ(FMain->Caption(), "Kalvora 1.21 [" + second + "]");
    // The new project's pages: the off-screen windows are made again, and a request reads the new file.
    ASSERT_TRUE(Pump([&] { return FMain->EditWindow() && FMain->PDFCreatorWnd(); }));
    Script("fetch('ajaxbuyerslist.php?draw=1&start=0&length=10').then(r => r.text()).then(t => window.kvReply = t); 1");
    ASSERT_TRUE(Pump([&] { return Script("typeof window.kvReply") == "string"; }));
    EXPECT_EQ(nlohmann::json::parse(Script("window.kvReply")).value("recordsTotal", ""),
              kv::test::SqlFirstValue(second, "SELECT COUNT(*) FROM Buyers"));
    EXPECT_TRUE(FMessages.empty()) << FMessages.front();
}

// "Beenden", "Neues Projekt …" and "Projekt öffnen …" in a pop-up's own sidebar: the pop-up closes,
// and the program window's page, whose document has an unsaved position, asks first. Staying keeps
// the program, the project and the position; letting the changes go carries the command out.
TEST_F(ProgramWindow, ACommandThatLeavesThePageGivenInAPopUpIsAskedByTheMainPageFirst) {
    const std::string second = (FDir / "zweite.kv").string();
    kv::test::ExecSql(FProject, "UPDATE Documents SET DocumentState='Draft' WHERE ID=" +
                                    std::to_string(FFixture.Documents.at("offer")));
    const std::int64_t secondDraft = kv::test::MakeProjectWithInvoice(second);
    kv::test::ExecSql(second, "UPDATE Documents SET DocumentState='Draft' WHERE ID=" + std::to_string(secondDraft));
    // "Neues Projekt …" onto a file that exists opens it (the dialog asked before overwriting it).
    const std::string created = (FDir / "dritte.kv").string();
    kv::test::MakeProjectWithInvoice(created);
    Start();

    // In the editor of the open project: the user clicks "Kunde bearbeiten", then the command in the
    // pop-up; the pop-up is gone and the program window's page asks.
    auto giveInPopUp = [&](const std::string& command) {
        SCOPED_TRACE(command);
        const std::string link = "nav.sidebar a[onclick*=\"'" + command + "'\"]";
        kv::test::TStepsDuringModal steps([&] { return ShownPopup(); },
                                          {{[&] { return PopupReady("$('#BuyerName').is(':visible')"); },
                                            [&] { EXPECT_TRUE(kv::test::MouseClick(ShownPopup()->Browser(), link)); }}});
        Click("#editBuyer");
        ASSERT_TRUE(Pump([&] { return steps.Done() && !ShownPopup() && MainPageAsks(); }))
            << "steps done: " << steps.StepsDone();
        EXPECT_FALSE(FMain->ProgramEnding());
        EXPECT_EQ(Script("$('.leavedialog h2').text() + ' | ' + $('.leavedialog p').text()"),
                  "\u00c4nderungen nicht gespeichert | Sie haben \u00c4nderungen, die noch nicht gespeichert sind. "
                  "Wenn Sie die Seite jetzt verlassen, gehen sie verloren.");
    };

    // "Beenden", and the user stays: the program runs on with the position on the page.
    EditorWithUnsavedPosition(FProject);
    giveInPopUp("Quit");
    const std::string positions = Script("String($('#positions tbody tr').length)");
    Click(".leavedialog button.stay");
    ASSERT_TRUE(Pump([&] { return Script("String($('.leavedialog').length)") == "0"; }));
    EXPECT_FALSE(FMain->ProgramEnding());
    EXPECT_EQ(FMain->ProjectFileName(), FProject);
    EXPECT_EQ(Script("String($('#positions tbody tr').length)"), positions);
    EXPECT_TRUE(Script("String(KvLeaveGuard.HasChanges())") == "true");

    // The project commands, each time letting the changes go: the dialog opens in front of the
    // program window and the chosen project replaces the page.
    for (const auto& [command, file] :
         std::vector<std::pair<std::string, std::string>>{{"OpenDatabase", second}, {"NewDatabase", created}}) {
        FDialogs->Answers.push_back({file});
        if (command == "NewDatabase") EditorWithUnsavedPosition(second);
        giveInPopUp(command);
        EXPECT_EQ(FMain->ProjectFileName(), command == "OpenDatabase" ? FProject : second);
        Click(".leavedialog button.discard");
        EXPECT_TRUE(Pump([&, file = file] { return FMain->ProjectFileName() == file; })) << command;
        ASSERT_TRUE(WaitForPage("/dashboard.html", "$('a.new').length === 1"));
    }
    EXPECT_TRUE(FDialogs->Answers.empty());

    EXPECT_TRUE(FMessages.empty()) << FMessages.front();
}

// A double click on the pop-up's "Änderungen verwerfen" after its "Beenden": the first click lets
// the pop-up's typing go and closes it, and the program window's page, whose document has an unsaved
// position, asks in its turn. The second click, 150 ms after the first, lands on that question while
// it is new: it answers nothing, so the program runs on with the position, still asking.
TEST_F(ProgramWindow, ADoubleClickAnswersOnlyTheQuestionItWasMeantFor) {
    kv::test::ExecSql(FProject, "UPDATE Documents SET DocumentState='Draft' WHERE ID=" +
                                    std::to_string(FFixture.Documents.at("offer")));
    Start();
    EditorWithUnsavedPosition(FProject);
    const std::string positions = Script("String($('#positions tbody tr').length)");
    // Where the presses of the mouse on the program window's page landed.
    Script("window.kvPresses = []; document.addEventListener('mousedown', function(e) {"
           " kvPresses.push(e.target.closest('.question') ? 'question' : 'page'); }, true); 1");
    const std::string quit = "nav.sidebar a[onclick*=\"'Quit'\"]";
    std::chrono::steady_clock::time_point firstClick;
    kv::test::TStepsDuringModal steps(
        [&] { return ShownPopup(); },
        {{[&] { return PopupReady("$('#BuyerName').is(':visible')"); },
          [&] {
              EXPECT_TRUE(kv::test::MouseClick(ShownPopup()->Browser(), "#BuyerName"));
              kv::test::TypeText(ShownPopup()->Browser(), "x");
          }},
         {[&] { return PopupScript("String(KvLeaveGuard.HasChanges())") == "true"; },
          [&] { EXPECT_TRUE(kv::test::MouseClick(ShownPopup()->Browser(), quit)); }},
         {[&] { return PopupScript(std::string("String(") + kv::test::kQuestionTakesInput + ")") == "true"; },
          [&] {
              firstClick = std::chrono::steady_clock::now();
              EXPECT_TRUE(kv::test::MouseClick(ShownPopup()->Browser(), ".leavedialog button.discard"));
          }}});
    Click("#editBuyer");
    ASSERT_TRUE(Pump([&] { return steps.Done() && !ShownPopup() && Script("String($('.question').length)") == "1"; }))
        << "steps done: " << steps.StepsDone();
    // The second click of the double click: 150 ms after the first, and not before the question is
    // there (on a busy machine it comes later than that).
    ASSERT_TRUE(Pump([&] { return std::chrono::steady_clock::now() - firstClick >= 150ms; }));
    ASSERT_EQ(Script(std::string("String(") + kv::test::kQuestionHoldsInput + ")"), "true")
        << "the second click comes while the question is new";
    Script("kvPresses = []; 1");
    Click(".leavedialog button.discard");
    ASSERT_TRUE(Pump([&] { return MainPageAsks() || FMain->ProgramEnding(); }));
    EXPECT_EQ(Script("kvPresses.join(',')"), "question") << "the second click reached the question";
    EXPECT_FALSE(FMain->ProgramEnding());
    EXPECT_TRUE(MainPageAsks()) << "the question still stands";
    EXPECT_EQ(Script("String($('#positions tbody tr').length)"), positions);
    EXPECT_EQ(Script("String(KvLeaveGuard.HasChanges())"), "true");
    // The user reads it and stays.
    Click(".leavedialog button.stay");
    ASSERT_TRUE(Pump([&] { return Script("String($('.question').length)") == "0"; }));
    EXPECT_FALSE(FMain->ProgramEnding());
    EXPECT_EQ(Script("String($('#positions tbody tr').length)"), positions);
    EXPECT_TRUE(FMessages.empty()) << FMessages.front();
}

// "Beenden" in a pop-up over a page without changes: the pop-up closes and the program ends without
// a question.
TEST_F(ProgramWindow, QuitGivenInAPopUpOverAPageWithoutChangesEndsTheProgram) {
    Start();
    Click("nav.sidebar a.new");
    ASSERT_TRUE(WaitForPage("/new.php", "$('#newBuyer').length === 1"));
    kv::test::TStepsDuringModal quit(
        [&] { return ShownPopup(); },
        {{[&] { return PopupReady("$('#BuyerName').is(':visible')"); },
          [&] { EXPECT_TRUE(kv::test::MouseClick(ShownPopup()->Browser(), "nav.sidebar a[onclick*=\"'Quit'\"]")); }}});
    Click("#newBuyer");
    EXPECT_TRUE(Pump([&] { return quit.Done() && !ShownPopup() && FMain->ProgramEnding(); }))
        << "steps done: " << quit.StepsDone();
    EXPECT_TRUE(FMessages.empty()) << FMessages.front();
}

// The edit pop-up's browser runs ahead, warm and without a window, so that "Neuer Kunde" waits only
// for the window and its page: each showing is a window of the browser that was ready, and each
// closing makes a new one ready. A ready browser that has gone meanwhile is replaced at the showing.
TEST_F(ProgramWindow, TheEditPopUpsBrowserIsReadyAheadWithoutAWindowAndEachShowingUsesIt) {
    Start();
    // The browser kept ready: running, with no window on the screen; its process id.
    auto readyBrowser = [&]() -> int {
        TPopupBrowserWindow* edit = FMain->EditWindow();
        kv::platform::TWebViewEnvironment* environment = edit ? edit->Browser().EnvironmentInterface() : nullptr;
        if (!environment || edit->Visible() || !environment->Options().WindowOnRequest ||
            !environment->BrowserRunning())
            return 0;
        const int pid = environment->BrowserProcessId();
        return FindClientWindowOfProcess(pid) == 0 ? pid : 0;
    };
    auto showAndClose = [&](int expectedBrowser) {
        int shownBy = -1;
        kv::test::TStepsDuringModal steps(
            [&] { return ShownPopup(); },
            {{[&] { return PopupReady("$('#BuyerName').is(':visible')"); },
              [&] {
                  shownBy = ShownPopup()->Browser().EnvironmentInterface()->BrowserProcessId();
                  EXPECT_TRUE(RequestWindowClose(WindowOf(ShownPopup()->Browser())));
              }}});
        Click("#newBuyer");
        EXPECT_TRUE(Pump([&] { return steps.Done() && !ShownPopup(); })) << "steps done: " << steps.StepsDone();
        return expectedBrowser == 0 || shownBy == expectedBrowser;
    };
    Click("nav.sidebar a.new");
    ASSERT_TRUE(WaitForPage("/new.php", "$('#newBuyer').length === 1"));

    int ready = 0;
    for (int showing = 1; showing <= 2; ++showing) {
        SCOPED_TRACE(showing);
        ASSERT_TRUE(Pump([&] { return (ready = readyBrowser()) != 0; })) << "a browser is ready, without a window";
        EXPECT_TRUE(showAndClose(ready)) << "the showing is a window of the browser that was ready";
    }
    ASSERT_TRUE(Pump([&] { return readyBrowser() != 0 && readyBrowser() != ready; }))
        << "the closing makes a new browser ready";

    // The ready browser ends while nobody looks; the next showing still comes, from a browser of its own.
    ready = readyBrowser();
    ASSERT_EQ(::kill(ready, SIGKILL), 0);
    ASSERT_TRUE(Pump([&] { return !FMain->EditWindow()->Browser().EnvironmentInterface()->BrowserRunning(); }));
    EXPECT_TRUE(showAndClose(0));
    EXPECT_FALSE(FMain->ProgramEnding());
    EXPECT_TRUE(FMessages.empty()) << FMessages.front();
}

// A buyer typed into "Neuer Kunde" and the pop-up closed with its X: the pop-up stays and its page
// asks; staying keeps what was typed, letting it go closes the pop-up.
TEST_F(ProgramWindow, APopUpClosedWithItsXAsksBeforeWhatWasTypedIsDropped) {
    Start();
    Click("nav.sidebar a.new");
    ASSERT_TRUE(WaitForPage("/new.php", "$('#newBuyer').length === 1"));
    auto popupAsks = [&] { return PopupScript(std::string("String(") + kv::test::kQuestionTakesInput + ")") == "true"; };
    auto closeWithX = [&] { EXPECT_TRUE(RequestWindowClose(WindowOf(ShownPopup()->Browser()))); };
    const std::string name = "Grafikb\u00fcro Pfeiffer GmbH";
    std::string question, kept;
    kv::test::TStepsDuringModal steps(
        [&] { return ShownPopup(); },
        {
            {[&] { return PopupReady("$('#BuyerName').is(':visible')"); },
             [&] {
                 EXPECT_TRUE(kv::test::MouseClick(ShownPopup()->Browser(), "#BuyerName"));
                 kv::test::TypeText(ShownPopup()->Browser(), name);
             }},
            {[&] { return PopupScript("$('#BuyerName').val()") == name; }, closeWithX},
            {popupAsks,
             [&] {
                 question = PopupScript("$('.leavedialog h2').text()");
                 EXPECT_TRUE(kv::test::MouseClick(ShownPopup()->Browser(), ".leavedialog button.stay"));
             }},
            {[&] { return PopupScript("String($('.leavedialog').length)") == "0"; },
             [&] {
                 kept = PopupScript("$('#BuyerName').val()");
                 closeWithX();
             }},
            {popupAsks,
             [&] { EXPECT_TRUE(kv::test::MouseClick(ShownPopup()->Browser(), ".leavedialog button.discard")); }},
        });
    Click("#newBuyer");
    ASSERT_TRUE(Pump([&] { return steps.Done() && !ShownPopup(); })) << "steps done: " << steps.StepsDone();
    EXPECT_EQ(question, "\u00c4nderungen nicht gespeichert");
    EXPECT_EQ(kept, name);
    EXPECT_EQ(kv::test::SqlFirstValue(FProject, "SELECT COUNT(*) FROM Buyers WHERE BuyerName='" + name + "'"), "0");
    EXPECT_FALSE(FMain->ProgramEnding());
    // The program window's page works on.
    Click("nav.sidebar a[href='buyerslist.php']");
    EXPECT_TRUE(WaitForPage("/buyerslist.php", "true"));
}

// A project handed over by a second start while the program window's document has an unsaved
// position: the page asks first and keeps its project until the user lets the changes go.
TEST_F(ProgramWindow, AHandedOverProjectAsksBeforeItReplacesUnsavedChanges) {
    kv::test::ExecSql(FProject, "UPDATE Documents SET DocumentState='Draft' WHERE ID=" +
                                    std::to_string(FFixture.Documents.at("offer")));
    const std::string second = (FDir / "zweite.kv").string();
    kv::test::MakeProjectWithInvoice(second);
    Start();
    ASSERT_TRUE(FMain->ServesHandOver());
    EditorWithUnsavedPosition(FProject);
    THandOverResult handOver = THandOverResult::Failed;
    std::thread secondStart([&] {
        TSingleInstanceLock secondLock;
        handOver = HandOverToRunningInstance({second}, secondLock);
    });
    const bool asked = Pump([&] { return MainPageAsks(); });
    secondStart.join();
    ASSERT_TRUE(asked);
    EXPECT_EQ(handOver, THandOverResult::Delivered);
    EXPECT_EQ(FMain->ProjectFileName(), FProject);
    Click(".leavedialog button.discard");
    EXPECT_TRUE(Pump([&] { return FMain->ProjectFileName() == second; }));
    EXPECT_TRUE(WaitForPage("/dashboard.html", "$('a.new').length === 1"));
}

// A draft's editor in the program window, and the same draft issued meanwhile in the edit pop-up
// (its menu leads to the draft's editor there too). The program window's form, built while the
// document was a draft, is then saved with a changed quantity: the program refuses it in German,
// and the issued invoice keeps its number, its state and its sum.
TEST_F(ProgramWindow, AnEditorFormBuiltBeforeTheDraftWasIssuedElsewhereChangesNothing) {
    const std::string draft = std::to_string(FFixture.Documents.at("standard19"));
    kv::test::ExecSql(FProject, "UPDATE Documents SET DocumentState='Draft', DocumentNumber='Draft_RE-1001' "
                                "WHERE ID=" + draft);
    auto stored = [&](const std::string& columns) {
        return kv::test::SqlFirstValue(FProject, "SELECT " + columns + " FROM Documents WHERE ID=" + draft);
    };
    const std::string issuedColumns =
        "DocumentState || ' ' || DocumentNumber || ' ' || DocumentTotalAmount || ' ' || DocumentPositions";
    Start();
    const std::string editor = "/documentedit.php?ID=" + draft;
    const std::string quantity = "#positions tbody tr:first-child td.quantity input";
    FMain->mainEdgeBrowser().Navigate(std::string(UIOrigin) + editor);
    ASSERT_TRUE(WaitForPage(editor, "$('" + quantity + "').val() === '2' && $('#editBuyer').is(':visible')"));

    // "Kunde bearbeiten" opens the edit pop-up; there the user goes to the draft and issues it.
    std::string issued, issuedNumber;
    kv::test::TStepsDuringModal steps(
        [&] { return ShownPopup(); },
        {{[&] { return PopupReady("$('#BuyerName').is(':visible')"); },
          [&] { ShownPopup()->Browser().Navigate(std::string(UIOrigin) + editor); }},
         {[&] {
              return ShownPopup()->Browser().LocationURL().find(editor) != std::string::npos &&
                     PopupReady("$('#finish').is(':visible') && $('" + quantity + "').val() === '2'");
          },
          [&] { EXPECT_TRUE(kv::test::MouseClick(ShownPopup()->Browser(), "#finish")); }},
         {[&] { return stored("DocumentState") == "Open" && PopupReady("$('#documents').length === 1"); },
          [&] {
              issued = stored(issuedColumns);
              issuedNumber = stored("DocumentNumber");
              EXPECT_TRUE(RequestWindowClose(WindowOf(ShownPopup()->Browser())));
          }}});
    Click("#editBuyer");
    ASSERT_TRUE(Pump([&] { return steps.Done() && !ShownPopup(); })) << "steps done: " << steps.StepsDone();
    ASSERT_TRUE(issuedNumber.starts_with("RE-")) << issued;

    // Back in the program window, the user types the quantity 3 over the 2 (Ctrl+A, 3) and saves.
    auto& browser = FMain->mainEdgeBrowser();
    auto pageHolds = [&](const std::string& expression) { return Script("String(" + expression + ")") == "true"; };
    Click(quantity);
    ASSERT_TRUE(Pump([&] { return pageHolds("document.activeElement === $('" + quantity + "')[0]"); }));
    nlohmann::json key{{"type", "keyDown"}, {"key", "a"}, {"code", "KeyA"}, {"windowsVirtualKeyCode", 65},
                       {"modifiers", 2}, {"commands", nlohmann::json::array({"selectAll"})}};
    browser.DefaultInterface()->CallDevToolsProtocolMethod("Input.dispatchKeyEvent", key.dump(), nullptr);
    key.erase("commands");
    key["type"] = "keyUp";
    browser.DefaultInterface()->CallDevToolsProtocolMethod("Input.dispatchKeyEvent", key.dump(), nullptr);
    kv::test::TypeText(browser, "3");
    ASSERT_TRUE(Pump([&] { return pageHolds("$('" + quantity + "').val() === '3'"); }))
        << Script("$('" + quantity + "').val()");
    Click("#save");
    // The program's answer: the editor again with its message, or the list of a saved document.
    ASSERT_TRUE(WaitForPage("/documentedit.php", "$('#messagepopups .messagepopup').length > 0 || "
                                                 "$('#documents').length === 1"));
    EXPECT_EQ(Script("$('#messagepopups .messagepopup.error').clone().children().remove().end().text()"),
              "Das Dokument wurde NICHT erfolgreich gespeichert.\nDas Dokument ist inzwischen kein Entwurf mehr und "
              "kann nicht als Entwurf gespeichert werden. \u00d6ffnen Sie es erneut aus der Dokumentenliste.");
    EXPECT_EQ(stored(issuedColumns), issued);
    EXPECT_EQ(kv::test::SqlFirstValue(FProject, "SELECT COUNT(*) FROM Documents WHERE DocumentNumber='" +
                                                    issuedNumber + "'"),
              "1");
    EXPECT_TRUE(FMessages.empty()) << FMessages.front();
}

// The bookkeeper's window at 1024x768 with a list longer than the window: the menu of the last row,
// opened by a click on its button, lies wholly inside the page's visible area (not under the
// scroll bar, not past the window's edges).
TEST_F(ProgramWindow, TheLastRowsMenuOpensWhollyInsideA1024x768Window) {
    kv::test::ExecSql(FProject,
                      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30) "
                      "INSERT INTO Documents (DocumentType, DocumentState, DocumentNumber, DocumentDate, "
                      "DocumentBuyersVisibleName, DocumentTotalAmount, DocumentCurrency) "
                      "SELECT 'Invoice', 'Open', 'RE-2026-' || (20000 + i), date('now'), "
                      "'Elektro Aavik & Partner Handelsgesellschaft mbH', '1190.00', 'EUR' FROM n");
    Start();
    const std::uint32_t window = WindowOf(FMain->mainEdgeBrowser());
    ASSERT_NE(window, 0u) << "the window manager lists the program window";
    // The user gives the window its size through the window manager.
    ASSERT_EQ(std::system(("DISPLAY=" + FQt->Display() + " xdotool windowsize " + std::to_string(window) +
                           " 1024 768").c_str()),
              0);
    ASSERT_TRUE(Pump([&] { return Script("window.innerWidth + 'x' + window.innerHeight") == "1024x768"; }))
        << Script("window.innerWidth + 'x' + window.innerHeight");
    Click("nav.sidebar a[href='list.php?showDocumentType=Invoice']");
    ASSERT_TRUE(WaitForPage("/list.php", "$('#documents tbody tr[id]').length === 25"));
    // The list is longer than the window: the page scrolls and shows its scroll bar.
    ASSERT_EQ(Script("String(document.documentElement.scrollHeight > window.innerHeight)"), "true");

    Click("#documents tbody tr[id]:last-child button.actionmenu");
    ASSERT_TRUE(Pump([&] { return Script("String($('.rowmenu button').length > 0)") == "true"; }));
    // Left, top, right and bottom of the menu and the visible area's width and height.
    const std::string box = Script(
        "(function(){ var r = document.querySelector('.rowmenu').getBoundingClientRect(),"
        " v = document.documentElement; return [r.left, r.top, r.right, r.bottom, v.clientWidth, v.clientHeight]"
        ".map(Math.round).join(' '); })()");
    const std::string inside = Script(
        "(function(){ var m = document.querySelector('.rowmenu'), r = m.getBoundingClientRect(),"
        " v = document.documentElement; return String(r.left >= 0 && r.top >= 0 && r.right <= v.clientWidth &&"
        " r.bottom <= v.clientHeight && m.scrollWidth <= m.clientWidth && m.scrollHeight <= m.clientHeight); })()");
    EXPECT_EQ(inside, "true") << "menu and visible area: " << box;
    kv::test::SaveScreenshot(FMain->mainEdgeBrowser(), "program-window-rowmenu-1024x768");
}

}  // namespace
}  // namespace kv::host
