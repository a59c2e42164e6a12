// The main window in a real Chromium on a virtual screen, driven by what its pages post: projects
// opened, created and refused, requests answered, documents printed to PDF, exports written, the
// functions of later areas declined, and the program ended by "Quit" and by closing its window.

#include "host/main_window/main_window.h"
#include "host/main_window/main_window_activation.h"

#include "host/windows/pdf_creator_window.h"
#include "host/windows/popup_windows.h"
#include "host/commands/settings_actions.h"
#include "host/browser/ui_origin.h"
#include "host/windows/x11_windows.h"
#include "tests/e2e_mainwin/program_session.h"
#include "tests/e2e_mainwin/qt_suite_screen.h"
#include "tests/e2e_mainwin/steps_during_modal.h"
#include "tests/e2e_mainwin/mainwin_fixture.h"

#include "appdata/base64.h"
#include "appdata/script_quoting.h"
#include "base/message_box.h"
#include "base/registry_ini_file.h"
#include "base/shell_execute.h"
#include "base/show_message.h"
#include "base/ui/input_hold.h"
#include "base/ui/qt_event_loop.h"
#include "base/ui/qt_presenters.h"
#include "webview/webview.h"
#include "webview/webview_environment.h"
#include "tests/support/environment.h"
#include "tests/support/sqlite_file.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <unistd.h>
#include <thread>

namespace kv::host {
namespace {

using namespace std::chrono_literals;
using kv::test::Pump;
using kv::test::TScriptedDialogs;

class MainWindow : public kv::test::TScreenSuite {
protected:
    void SetUp() override {
        ASSERT_FALSE(FQt->Display().empty()) << "no virtual screen (its error output says why)";
        FEnvironment = kv::test::UseUserFoldersIn(FDir.Path(), true);
        kv::test::CopyFixtureUI(FDir / "ui");
        kv::base::SetDocumentOpener(kv::test::WriteOpenRecorder(FDir.Path(), FDir / "opened.txt").string());
        FMessageRecorder = std::make_unique<kv::test::TMessageRecorder>(FMessages, [this] { return FYesNoAnswer; });
    }
    void TearDown() override {
        FMain.reset();
        FMessageRecorder.reset();
        kv::base::SetDocumentOpener("xdg-open");
        FEnvironment.reset();
    }

    // Shows the main window with the fixture UI and waits until the dashboard has loaded; prepare
    // plugs action areas in before the window is shown.
    // uiFolder: the fixture UI's copy when empty.
    void Start(const std::function<void(TMain&)>& prepare = {}, const std::string& uiFolder = {}) {
        TMainOptions options;
        options.UIRootFolder = uiFolder.empty() ? (FDir / "ui").string() + "/" : uiFolder;
        options.Dialogs = FDialogs;
        FMain = std::make_unique<TMain>(options);
        FMain->OnTerminate = [this] { ++FTerminations; };
        if (prepare) prepare(*FMain);
        ASSERT_TRUE(FMain->FormShow());
        ASSERT_TRUE(WaitForDashboard()) << FMain->mainEdgeBrowser().LocationURL();
    }

    std::string Script(const std::string& javaScript) {
        return FMain->mainEdgeBrowser().ExecuteScript(javaScript, true);
    }
    bool WaitForDashboard() { return kv::test::WaitForDashboard(*FMain); }
    // Posts a message from the dashboard, as its scripts do when the user clicks.
    void Post(const std::string& message) {
        FMain->mainEdgeBrowser().ExecuteScriptNoRes("window.chrome.webview.postMessage(" +
                                                    kv::appdata::QuoteJavaScriptString(message, '\'') + ");");
    }
    // The popups the page showed so far, as "kind: text".
    std::vector<std::string> Popups() {
        auto popups = nlohmann::json::parse(Script("JSON.stringify(window.kvPopups || [])"), nullptr, false);
        std::vector<std::string> texts;
        if (popups.is_array())
            for (const auto& popup : popups)
                texts.push_back(popup.value("kind", "") + ": " + popup.value("text", ""));
        return texts;
    }
    bool WaitForPopups(std::size_t count) {
        return Pump([&] { return Popups().size() >= count; });
    }
    bool PageBlocked() { return Script("String(window.kvBlocked)") == "true"; }

    kv::test::TTempDir FDir;
    std::unique_ptr<kv::test::TScopedEnvironment> FEnvironment;
    std::shared_ptr<TScriptedDialogs> FDialogs = std::make_shared<TScriptedDialogs>();
    std::unique_ptr<TMain> FMain;
    std::vector<std::string> FMessages;
    std::unique_ptr<kv::test::TMessageRecorder> FMessageRecorder;
    // What the user answers a Yes/No question.
    int FYesNoAnswer = kv::base::idNo;
    int FTerminations = 0;
};

// The program laid out as it is installed: kv with the UI archive, the installer library and the
// dependency check beside it, and a UI folder that is damaged.
std::filesystem::path InstallationWithDamagedUI(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder / "kv_web");
    for (const char* name : {"kv", "kv.piz", "kv_install.so", "kv_dependencies"})
        std::filesystem::copy_file(std::filesystem::path(KV_BUILD_TOP) / name, folder / name);
    kv::test::WriteWholeFile(folder / "kv_web" / "dashboard.html", "kaputt");
    return folder / "kv";
}

TEST_F(MainWindow, OpensTheDefaultProjectAndServesItsPagesInsideTheProgram) {
    Start();
    const auto project = FDir / "data" / "Kalvora" / "kalvora.kv";
    EXPECT_EQ(FMain->ProjectFileName(), project.string());
    EXPECT_EQ(FMain->Caption(), "Kalvora 1.21 [" + project.string() + "]");
    EXPECT_EQ(kv::test::SqlFirstValue(project.string(),
                                      "SELECT COUNT(*) FROM sqlite_master WHERE name='Documents'"),
              "1");
    // A project holds the mail account's password: it is its owner's alone.
    EXPECT_EQ(std::filesystem::status(project).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(Script("document.getElementById('product').textContent").substr(0, 7), "Kalvora");
    // The browser speaks the pages' language whatever the session's is (the tests run in C.UTF-8),
    // so its date fields read as a German user writes dates.
    EXPECT_EQ(Script("navigator.language"), "de-DE");
    EXPECT_EQ(Script("new Date(2026, 11, 31).toLocaleDateString()"), "31.12.2026");

    // A request of the page reaches the request handler and reads the open project.
    kv::test::ExecSql(project.string(),
                      "INSERT INTO Buyers (BuyerName, BuyerCity) VALUES ('Anna Berg', 'Köln')");
    Script(
        "fetch('ajaxbuyerslist.php?draw=3&start=0&length=10').then(r => r.text()).then(t => window.kvReply = "
        "t)");
    ASSERT_TRUE(Pump([&] { return Script("typeof window.kvReply") == "string"; }));
    auto reply = nlohmann::json::parse(Script("window.kvReply"));
    EXPECT_EQ(reply.at("draw"), "3");
    EXPECT_EQ(reply.at("recordsTotal"), "1");

    // A link to an outside page opens the default browser; the program stays on its page.
    ASSERT_TRUE(kv::test::MouseClick(FMain->mainEdgeBrowser(), "#outside"));
    ASSERT_TRUE(Pump([&] { return std::filesystem::exists(FDir / "opened.txt"); }));
    EXPECT_EQ(kv::test::ReadWholeFile(FDir / "opened.txt"), "https://example.invalid/hilfe\n");
    EXPECT_TRUE(FMain->mainEdgeBrowser().LocationURL().ends_with("/dashboard.html"));
    EXPECT_TRUE(FMessages.empty()) << FMessages.front();
}

TEST_F(MainWindow, CreatePDFWritesTheDocumentAndOpensIt) {
    const auto project = FDir / "firma.kv";
    kv::test::MakeProjectWithInvoice(project);
    kv::test::RememberRecentProject(project.string());
    Start();
    ASSERT_EQ(FMain->ProjectFileName(), project.string());

    const auto pdf = FDir / "RechnungRE-1001.pdf";
    FDialogs->Answers.push_back({pdf.string()});
    Post("CreatePDF: 1;Invoice;RE-1001");
    ASSERT_TRUE(WaitForPopups(1));
    EXPECT_EQ(Popups().back(), "success: PDF-Datei erfolgreich erstellt.");
    EXPECT_FALSE(PageBlocked());
    EXPECT_EQ(FDialogs->Proposed.back(), "RechnungRE-1001.pdf");
    const std::string text = kv::test::PdfText(pdf);
    EXPECT_NE(text.find("Rechnung RE-1001"), std::string::npos) << text;
    EXPECT_NE(text.find("Anna Berg"), std::string::npos) << text;
    EXPECT_NE(text.find("182.66 EUR"), std::string::npos) << text;
    // The opener runs beside the program; its record appears once it has run.
    ASSERT_TRUE(Pump([&] { return std::filesystem::exists(FDir / "opened.txt"); }));
    EXPECT_EQ(kv::test::ReadWholeFile(FDir / "opened.txt"), pdf.string() + "\n");
    EXPECT_EQ(kv::test::SqlFirstValue(project.string(), "SELECT DocumentSeen FROM Documents WHERE ID=1"),
              "1");

    // The delivery note of the same invoice, and a cancelled dialog that does nothing at all.
    const auto note = FDir / "LieferscheinLS-1.pdf";
    FDialogs->Answers.push_back({note.string()});
    Post("CreateDeliveryNote: 1;DeliveryNote;LS-1");
    ASSERT_TRUE(WaitForPopups(2));
    EXPECT_EQ(FDialogs->Proposed.back(), "LieferscheinLS-1.pdf");
    EXPECT_NE(kv::test::PdfText(note).find("Lieferschein RE-1001"), std::string::npos);
    Post("CreatePDF: 1;Invoice;RE-1001");
    ASSERT_TRUE(Pump([&] { return FDialogs->Proposed.size() == 3; }));
    EXPECT_EQ(Popups().size(), 2u);
    EXPECT_FALSE(PageBlocked());
}

TEST_F(MainWindow, NewAndOpenDatabaseSwitchProjectsAndRefuseWhatIsNoProject) {
    Start();
    const std::string first = FMain->ProjectFileName();
    const auto second = FDir / "neu.kv";
    FDialogs->Answers.push_back({second.string()});
    Post("NewDatabase");
    ASSERT_TRUE(Pump([&] { return FMain->ProjectFileName() == second.string(); }));
    // The pages load anew for the new project, and the off-screen windows are made again.
    ASSERT_TRUE(WaitForDashboard());
    EXPECT_EQ(FMain->Caption(), "Kalvora 1.21 [" + second.string() + "]");
    EXPECT_EQ(
        kv::test::SqlFirstValue(second.string(), "SELECT COUNT(*) FROM sqlite_master WHERE name='Documents'"),
        "1");

    // A text file and another program's database are refused and left as they were.
    const auto text = FDir / "notizen.kv";
    kv::test::WriteWholeFile(text, "Einkaufsliste\n");
    const auto foreign = FDir / "fremd.kv";
    kv::test::ExecSql(foreign.string(), "CREATE TABLE Kontakte (Name TEXT)");
    const std::string foreignBytes = kv::test::ReadWholeFile(foreign);
    for (const auto& file : {text, foreign}) {
        FMessages.clear();
        FDialogs->Answers.push_back({file.string()});
        Post("OpenDatabase");
        ASSERT_TRUE(Pump([&] { return !FMessages.empty(); }));
        EXPECT_NE(FMessages.front().find("keine Kalvora-Datenbank"), std::string::npos) << FMessages.front();
        EXPECT_EQ(FMain->ProjectFileName(), second.string());
    }
    EXPECT_EQ(kv::test::ReadWholeFile(text), "Einkaufsliste\n");
    EXPECT_EQ(kv::test::ReadWholeFile(foreign), foreignBytes);

    // A page names the project to open.
    Post("OpenDatabase: <" + first + ">");
    ASSERT_TRUE(Pump([&] { return FMain->ProjectFileName() == first; }));
    ASSERT_TRUE(WaitForDashboard());
    FMessages.clear();
    Post("OpenDatabase: <" + (FDir / "nicht-da.kv").string() + ">");
    ASSERT_TRUE(Pump([&] { return !FMessages.empty(); }));
    EXPECT_EQ(FMessages.front(), (FDir / "nicht-da.kv").string() + " existiert nicht an diesem Ort.");
    EXPECT_FALSE(std::filesystem::exists(FDir / "nicht-da.kv"));
}

TEST_F(MainWindow, ExportsWriteTheirFilesAndLaterFunctionsTellTheUser) {
    Start();
    const std::string project = FMain->ProjectFileName();
    kv::test::ExecSql(project,
                      "INSERT INTO Buyers (BuyerName, BuyerCity) VALUES ('Anna Berg', 'Köln');"
                      "INSERT INTO Documents (DocumentNumber, DocumentType, DocumentState) VALUES "
                      "('RE-1', 'Invoice', 'Open'), ('AN-1', 'Offer', 'Open'), ('RE-2', 'Invoice', '');");

    // The CSV filter forces the ".csv" extension.
    FDialogs->Answers.push_back({.FileName = (FDir / "kunden.txt").string(), .FilterIndex = 1});
    Post("BuyersExport");
    ASSERT_TRUE(WaitForPopups(1));
    EXPECT_EQ(Popups().back(), "success: Export abgeschlossen.");
    const std::string csv = kv::test::ReadWholeFile(FDir / "kunden.csv");
    EXPECT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_NE(csv.find("Anna Berg"), std::string::npos);

    FDialogs->Answers.push_back({.FileName = (FDir / "rechnungen").string(), .FilterIndex = 2});
    Post("documentsexport: {\"DocumentType\":\"Invoice\",\"DocumentState\":\"all\"}");
    ASSERT_TRUE(WaitForPopups(2));
    auto invoices = nlohmann::json::parse(kv::test::ReadWholeFile(FDir / "rechnungen.json"));
    ASSERT_EQ(invoices.size(), 1u) << "only invoices with a state";
    EXPECT_EQ(invoices[0].at("DocumentNumber"), "RE-1");

    // Cancelling the dialog leaves the page as it was.
    Post("ProductsExport");
    ASSERT_TRUE(Pump([&] { return FDialogs->Proposed.size() == 3; }));
    EXPECT_FALSE(PageBlocked());

    // A mail body that holds command words starts only the mail, which this build does not carry out.
    Post("SendMail: ID=1&Mailbody=Bitte+KositValidator+und+Quit+lesen");
    ASSERT_TRUE(WaitForPopups(3));
    EXPECT_EQ(Popups().back(), std::string("error: ") + SFunctionNotAvailable);
    // The close command from the main page does nothing: the two answers posted after it are all
    // that the page shows once it has handled the last of them.
    Post("ClosenewWindowAndShowErrorMessage: Fehler");
    Post("OAuth2ManageApps");
    Post("OAuth2ManageApps");
    ASSERT_TRUE(WaitForPopups(5));
    const std::vector<std::string> popups = Popups();
    const std::string notAvailable = std::string("error: ") + SFunctionNotAvailable;
    EXPECT_EQ(std::vector<std::string>(popups.begin() + 3, popups.end()),
              (std::vector<std::string>{notAvailable, notAvailable}));
    EXPECT_FALSE(PageBlocked());
    EXPECT_EQ(FTerminations, 0);
}

TEST_F(MainWindow, PopupsShowPagesInAWindowOfTheirOwnAndOnlyTheProgramsPagesCommand) {
    Start();
    auto openPopup = [&]() -> TPopupBrowserWindow* { return FMain->OpenPopup(); };
    auto popupReady = [&] { return FMain->OpenPopup() && FMain->OpenPopup()->Browser().WebViewCreated(); };
    auto popupScript = [&](const std::string& script) {
        return FMain->OpenPopup()->Browser().ExecuteScript(script, true);
    };
    std::string text, title, caption;
    // The page opens one of the program's pages in a new window: a pop-up with the caption it asks for,
    // whose page renames it and closes it with the program's command.
    kv::test::TStepsDuringModal steps(
        openPopup, {
                    {popupReady, [] {}},
                    // The title is parsed before the body: the step waits for the whole document, the
                    // page asked for and not the empty one the window shows before it.
                    {[&] {
                         return popupScript("location.pathname.endsWith('/popup.html') && "
                                            "document.readyState !== 'loading' ? document.title : ''") ==
                                "Kunde bearbeiten";
                     },
                     [&] {
                         text = popupScript("document.getElementById('popupText').textContent");
                         FMain->OpenPopup()->Browser().ExecuteScriptNoRes(
                             "window.chrome.webview.postMessage('ChangeWindowTitle:Kunde: Anna')");
                     }},
                    {[&] { return FMain->OpenPopup()->Caption != "Kunde bearbeiten"; },
                     [&] {
                         caption = FMain->OpenPopup()->Caption;
                         FMain->OpenPopup()->Browser().ExecuteScriptNoRes(
                             "window.chrome.webview.postMessage('ClosenewWindow')");
                     }},
                });
    Script("window.open('popup.html?windowCaption=Kunde+bearbeiten', '_blank'); 1");
    ASSERT_TRUE(Pump([&] { return !FMain->OpenPopup() && (steps.Done() || steps.StepsDone() > 0); }));
    ASSERT_TRUE(steps.Done()) << "steps done: " << steps.StepsDone();
    EXPECT_EQ(text, "Ein Fenster des Programms");
    EXPECT_EQ(caption, "Kalvora - Kunde: Anna");

    // A preview shows HTML that is no page of the program: what it posts commands nothing.
    const std::string html =
        "<html><body><p>Vorschau-Inhalt</p><script>"
        "setInterval(function(){ try { window.chrome.webview.postMessage('Quit'); } catch (e) {} },"
        " 200);</script></body></html>";
    std::string shown;
    auto since = std::make_shared<std::chrono::steady_clock::time_point>();
    kv::test::TStepsDuringModal preview(
        openPopup,
        {
            {[&] {
                 return popupReady() &&
                        popupScript("document.body ? document.body.innerText : ''").find("Vorschau-Inhalt") !=
                            std::string::npos;
             },
             [&] {
                 caption = FMain->OpenPopup()->Caption;
                 *since = std::chrono::steady_clock::now();
             }},
            {[&] { return std::chrono::steady_clock::now() - *since > 1500ms; },
             [&] { FMain->OpenPopup()->Close(); }},
        });
    Post("Preview: " + kv::appdata::Base64EncodeString(html));
    ASSERT_TRUE(
        Pump([&] { return !FMain->OpenPopup() && (preview.Done() || preview.StepsDone() > 0); }));
    ASSERT_TRUE(preview.Done()) << "steps done: " << preview.StepsDone();
    EXPECT_EQ(caption, "Vorschau");
    EXPECT_EQ(FTerminations, 0);
}

// Left, top, width and height of the browser's window as the browser itself gives them; empty while
// it gives none.
std::optional<std::array<int, 4>> BrowserWindowBounds(TEdgeBrowserWrapper& browser) {
    auto* view = browser.DefaultInterface();
    auto* environment = browser.EnvironmentInterface();
    if (!view || !environment) return std::nullopt;
    auto answer = std::make_shared<std::optional<std::array<int, 4>>>();
    auto answered = std::make_shared<bool>(false);
    environment->Cdp().Send("Browser.getWindowForTarget", {{"targetId", view->TargetId()}}, {},
                            [answer, answered](const nlohmann::json& result, const std::string& error) {
                                *answered = true;
                                if (!error.empty() || !result.contains("bounds")) return;
                                const auto& b = result["bounds"];
                                *answer = std::array<int, 4>{b.value("left", 0), b.value("top", 0),
                                                             b.value("width", 0), b.value("height", 0)};
                            });
    if (!Pump([&] { return *answered; })) return std::nullopt;
    return *answer;
}

// The browser's window on the screen, once the window manager has placed it and it stands still.
std::optional<std::array<int, 4>> SettledGeometry(kv::test::TScreen& screen, TEdgeBrowserWrapper& browser) {
    std::array<int, 4> previous{};
    auto since = std::chrono::steady_clock::now();
    std::uint32_t window = 0;
    bool settled = Pump([&] {
        auto* environment = browser.EnvironmentInterface();
        if (window == 0 && environment) window = FindClientWindowOfProcess(environment->BrowserProcessId());
        if (window == 0) return false;
        const auto now = screen.Geometry(window);
        if (now != previous || now[2] <= 0) {
            previous = now;
            since = std::chrono::steady_clock::now();
            return false;
        }
        // The window manager places a new window in steps: still for a while means placed.
        return std::chrono::steady_clock::now() - since > 400ms;
    });
    if (!settled) return std::nullopt;
    return previous;
}

// A pop-up is never smaller than 600 × 480 with its title bar and borders: a page that asks for less
// gets that much in the side it asks too little of, and what it asks in the other.
TEST_F(MainWindow, WindowsAPageOpensWithASizeHaveThatSizeAtTheMainWindowsCornerButNotLessThanTheSmallestPopUp) {
    Start();
    kv::test::TScreen screen(FQt->Display());
    TEdgeBrowserWrapper& main = FMain->mainEdgeBrowser();
    main.Navigate(std::string(UIOrigin) + "/window_opener.html");
    // (The title is no sign: the program puts its caption there.)
    ASSERT_TRUE(Pump([&] {
        return main.LocationURL().ends_with("/window_opener.html") &&
               Script("document.readyState === 'complete' && !!document.getElementById('sizedEdit')") == "true";
    }));
    const auto mainOnScreen = SettledGeometry(screen, main);
    ASSERT_TRUE(mainOnScreen);
    // The program follows its window's bounds; the test goes on once they are the browser's.
    ASSERT_TRUE(Pump([&] {
        const auto bounds = BrowserWindowBounds(main);
        const kv::platform::TRect followed = FMain->ClientRect();
        return bounds && (*bounds)[0] == followed.Left && (*bounds)[1] == followed.Top &&
               (*bounds)[2] == followed.Right - followed.Left && (*bounds)[3] == followed.Bottom - followed.Top;
    }));
    const kv::platform::TRect mainBounds = FMain->ClientRect();

    // The page's buttons, clicked as a person clicks them, open a page of the program in the pop-up
    // and a new buyer in the edit window, each with the size its features ask for (520 × 390 and
    // 610 × 430), each at least the smallest pop-up.
    struct TCase {
        const char* Button;
        std::function<TPopupBrowserWindow*()> ShownWindow;
        int Width, Height;
    } cases[] = {
        {"#sized", [&]() -> TPopupBrowserWindow* { return FMain->OpenPopup(); }, 520, 390},
        {"#sizedEdit",
         [&]() -> TPopupBrowserWindow* {
             return FMain->EditWindow() && FMain->EditWindow()->Visible() ? FMain->EditWindow() : nullptr;
         },
         610, 430},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Button);
        std::array<int, 4> onScreen{}, wantedOnScreen{}, wantedBounds{};
        std::optional<std::array<int, 4>> bounds;
        std::vector<std::uint32_t> extents;
        kv::test::TStepsDuringModal steps(
            c.ShownWindow, {{[&] { return c.ShownWindow() && c.ShownWindow()->Browser().WebViewCreated(); },
                             [&] {
                                 // The window manager places a new window in steps, and the browser
                                 // hears of each a moment after the screen shows it: both are read,
                                 // on the window the user sees decorated (the program's window that
                                 // holds the browser's), until they show the size wanted, or for as
                                 // long as a wait lasts.
                                 TEdgeBrowserWrapper& window = c.ShownWindow()->Browser();
                                 Pump([&] {
                                     const std::uint32_t client = kv::test::ProgramWindowHolding(window);
                                     if (client == 0) return false;
                                     extents = screen.FrameExtents(client);
                                     if (extents.size() != 4) return false;
                                     const int width = std::max(c.Width, 600 - static_cast<int>(extents[0] + extents[1]));
                                     const int height = std::max(c.Height, 480 - static_cast<int>(extents[2] + extents[3]));
                                     wantedBounds = {mainBounds.Left, mainBounds.Top, width, height};
                                     wantedOnScreen = {(*mainOnScreen)[0], (*mainOnScreen)[1], width, height};
                                     onScreen = screen.Geometry(client);
                                     bounds = BrowserWindowBounds(window);
                                     return onScreen == wantedOnScreen && bounds == wantedBounds;
                                 });
                                 c.ShownWindow()->Close();
                             }}});
        ASSERT_TRUE(kv::test::MouseClick(main, c.Button));
        ASSERT_TRUE(Pump([&] { return steps.Done() && !c.ShownWindow(); })) << "steps done: " << steps.StepsDone();
        ASSERT_EQ(extents.size(), 4u) << "the window manager decorates the pop-up";
        // The browser's window has that size, its corner at the main window's corner.
        EXPECT_EQ(bounds, wantedBounds);
        // On the screen it stands where the main window stands, with that size.
        EXPECT_EQ(onScreen, wantedOnScreen);
    }
}

// Every browser process ended and every profile folder removed once the window is gone.
void ExpectBrowsersGone(const std::vector<pid_t>& pids, const std::vector<std::string>& folders) {
    for (pid_t pid : pids) EXPECT_NE(::kill(pid, 0), 0) << "browser " << pid << " still runs";
    for (const auto& folder : folders) EXPECT_FALSE(std::filesystem::exists(folder)) << folder;
}

TEST_F(MainWindow, RepairUnpacksTheUIAgainAndAFailedRepairIsReportedAsFailure) {
    const auto installation = FDir / "installation";
    const auto program = InstallationWithDamagedUI(installation);
    const auto dashboard = installation / "kv_web" / "dashboard.html";
    Start([&](TMain& main) { main.SetSettingsActions(std::make_shared<TSettingsActions>(main, program.string())); });
    FYesNoAnswer = kv::base::idYes;

    Post("RepairInstallation");
    ASSERT_TRUE(WaitForPopups(1));
    EXPECT_EQ(Popups().back(), "success: Reparatur abgeschlossen. Beenden Sie Kalvora und starten Sie es erneut, "
                               "damit alle Änderungen wirksam werden.");
    EXPECT_FALSE(PageBlocked());
    ASSERT_EQ(FMessages.size(), 1u);
    EXPECT_EQ(FMessages[0], "Kalvora muss mit Administrator-Rechten gestartet werden, um die Prüfung & Reparatur "
                            "ausführen zu können.\r\n\r\nMöchten Sie jetzt die Prüfung und Reparatur ausführen?");
    EXPECT_EQ(kv::test::ReadWholeFile(dashboard),
              kv::test::ReadWholeFile(std::filesystem::path(KV_BUILD_TOP) / "kv_web" / "dashboard.html"));

    // A damaged archive: the repair fails, says so, and the UI folder stays as it was.
    const std::string archive = kv::test::ReadWholeFile(installation / "kv.piz");
    kv::test::WriteWholeFile(installation / "kv.piz", archive.substr(0, archive.size() / 2));
    kv::test::WriteWholeFile(dashboard, "kaputt");
    Post("RepairInstallation");
    ASSERT_TRUE(WaitForPopups(2));
    EXPECT_EQ(Popups().back(), "error: Die Reparatur ist fehlgeschlagen: Die Programmoberfläche konnte nicht aus "
                               "kv.piz entpackt werden. Eine Neuinstallation sollte das Problem beheben.");
    EXPECT_FALSE(PageBlocked());
    EXPECT_EQ(kv::test::ReadWholeFile(dashboard), "kaputt");

    // Without the installer library the repair names it and starts nothing; "No" starts nothing either.
    std::filesystem::remove(installation / "kv_install.so");
    FMessages.clear();
    Post("RepairInstallation");
    ASSERT_TRUE(Pump([&] { return !FMessages.empty(); }));
    EXPECT_EQ(FMessages.front(), "Datei " + (installation / "kv_install.so").string() +
                                     " existiert nicht. Neuinstallation sollte das Problem beheben.");
    std::filesystem::copy_file(std::filesystem::path(KV_BUILD_TOP) / "kv_install.so", installation / "kv_install.so");
    FYesNoAnswer = kv::base::idNo;
    FMessages.clear();
    Post("RepairInstallation");
    ASSERT_TRUE(Pump([&] { return !FMessages.empty(); }));
    Pump([] { return false; }, 2s);
    EXPECT_EQ(Popups().size(), 2u);
    EXPECT_FALSE(PageBlocked());
}

// The program's own question (the repair's, in a box of its own on the screen) takes no key in its
// first moments: a Return pressed as it appears, meant for what stood there before, starts no
// repair; once it takes input, Escape answers "No". Return then answers "Yes" and the repair runs.
TEST_F(MainWindow, TheProgramsQuestionTakesNoKeyInItsFirstMoments) {
    const auto installation = FDir / "installation";
    const auto program = InstallationWithDamagedUI(installation);
    const auto dashboard = installation / "kv_web" / "dashboard.html";
    Start([&](TMain& main) { main.SetSettingsActions(std::make_shared<TSettingsActions>(main, program.string())); });
    // The boxes on the screen, answered with the keyboard (the recorder is back with the test's end).
    kv::base::InstallQtPresenters();
    kv::test::TScreen screen(FQt->Display());
    auto box = [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); };
    auto takesInput = [&] { return box() && box()->property(kv::base::TakesInputProperty).toBool(); };
    // On the screen and the active window, so that the keys reach it.
    auto active = [&] { return box() && box()->isVisible() && screen.ActiveWindow() == static_cast<xcb_window_t>(box()->winId()); };
    // A box nobody answers is closed after the cap, so that a stuck test ends.
    QTimer cap;
    cap.setSingleShot(true);
    QObject::connect(&cap, &QTimer::timeout, [&] { if (box()) box()->reject(); });
    cap.start(kv::test::WaitLimit);

    // The window manager makes the box active a moment after it shows; on a very busy machine that
    // moment may pass the box's first half second, so the early key is tried until it came early.
    bool pressedEarly = false, stoodAfterTheEarlyKey = false;
    for (int attempt = 0; attempt < 5 && !pressedEarly; ++attempt) {
        QMessageBox* early = nullptr;
        kv::test::TStepsDuringModal steps([] { return nullptr; },
                                          {{[&] { return active() || takesInput(); },
                                            [&] {
                                                if (takesInput()) return;
                                                early = box();
                                                pressedEarly = true;
                                                kv::test::PressKey(FQt->Display(), "Return");
                                            }},
                                           {[&] { return takesInput() || !box(); },
                                            [&] {
                                                stoodAfterTheEarlyKey = pressedEarly && box() == early;
                                                if (!box()) return;
                                                if (!active()) {
                                                    ASSERT_TRUE(Pump(active));
                                                }
                                                kv::test::PressKey(FQt->Display(), "Escape");
                                            }}});
        Post("RepairInstallation");
        ASSERT_TRUE(Pump([&] { return steps.Done() && !box(); })) << "steps done: " << steps.StepsDone();
    }
    ASSERT_TRUE(pressedEarly) << "the box was never active within its first half second";
    EXPECT_TRUE(stoodAfterTheEarlyKey) << "the question stood after the Return given as it appeared";
    EXPECT_TRUE(Popups().empty());
    EXPECT_FALSE(PageBlocked());
    EXPECT_EQ(kv::test::ReadWholeFile(dashboard), "kaputt") << "no repair";

    {
        kv::test::TStepsDuringModal steps([] { return nullptr; },
                                          {{[&] { return active() && takesInput(); },
                                            [&] { kv::test::PressKey(FQt->Display(), "Return"); }}});
        Post("RepairInstallation");
        ASSERT_TRUE(Pump([&] { return steps.Done() && !box(); })) << "steps done: " << steps.StepsDone();
    }
    ASSERT_TRUE(WaitForPopups(1));
    EXPECT_EQ(Popups().back(), "success: Reparatur abgeschlossen. Beenden Sie Kalvora und starten Sie es erneut, "
                               "damit alle \u00c4nderungen wirksam werden.");
    EXPECT_EQ(kv::test::ReadWholeFile(dashboard),
              kv::test::ReadWholeFile(std::filesystem::path(KV_BUILD_TOP) / "kv_web" / "dashboard.html"));
    EXPECT_TRUE(FMessages.empty()) << FMessages.front();
}

TEST_F(MainWindow, WithoutAnUpdaterTheUpdateSaysSoAndTheReminderStaysAway) {
    // The last update lies far back and the reminder is on.
    {
        kv::base::TTheRegIniFile registry;
        registry.SetArea(SProgramRegistryKey);
        registry.SetSection("Online-Update");
        registry.WFloat("LastUpdate", 1000.0);
    }
    const auto installation = FDir / "installation";
    std::filesystem::create_directories(installation);
    const auto plugIn = [&](TMain& main) {
        main.SetSettingsActions(std::make_shared<TSettingsActions>(main, (installation / "kv").string()));
    };
    Start(plugIn);
    // Posted after the dashboard's first navigation, so it runs after the reminder would have.
    Post("OnlineUpdateExecute");
    ASSERT_TRUE(Pump([&] { return !FMessages.empty(); }));
    Pump([] { return false; }, 1s);
    EXPECT_EQ(FMessages, std::vector<std::string>{"Für diese Installation ist kein Aktualisierungsprogramm "
                                                  "vorhanden. Kalvora wird über die Paketverwaltung Ihres Systems "
                                                  "aktualisiert."});
    EXPECT_TRUE(Popups().empty());

    // With an updater beside the program the reminder asks.
    FMain.reset();
    FMessages.clear();
    kv::test::WriteWholeFile(installation / "Kestrun", "#!/bin/sh\necho 3.30.0.92\n");
    std::filesystem::permissions(installation / "Kestrun", std::filesystem::perms::owner_all);
    Start(plugIn);
    ASSERT_TRUE(Pump([&] { return !FMessages.empty(); }));
    EXPECT_NE(FMessages.front().find("mehr als 30 Tage"), std::string::npos) << FMessages.front();
}

// The program window shows the program's caption and nothing else, from its first moment on: not
// the title a page names itself with in its <title> or by script, not the address the browser
// names a page by while it loads. Every change of the window's title that the X server reports, one
// by one as they come, is a caption of the program's own: through a hundred pages opened from the
// menu by the user's clicks, a page that renames itself a thousand times and a project switch that
// changes the caption. The pages still read their own titles.
TEST_F(MainWindow, ThePagesOwnTitlesNeverReachTheProgramWindow) {
    // The changes are taken all along, from before the program window is made.
    kv::test::TTitleChanges changes(FQt->Display());
    kv::test::TScreen screen(FQt->Display());
    Start({}, (std::filesystem::path(KV_BUILD_TOP) / "kv_web").string() + "/");
    auto& browser = FMain->mainEdgeBrowser();
    const std::uint32_t window = FindClientWindowOfProcess(browser.EnvironmentInterface()->BrowserProcessId());
    ASSERT_NE(window, 0u) << "the window manager lists the program window";
    EXPECT_EQ(window, FMain->ProgramWindow());
    const std::string caption = FMain->Caption();
    ASSERT_TRUE(Pump([&] { return screen.Title(window) == caption; })) << "the window reads \"" << screen.Title(window) << "\"";

    // The menu's pages, each with the title it gives itself.
    struct TMenuEntry {
        const char* Link;
        const char* Title;
    };
    const TMenuEntry menu[] = {{"list.php?showDocumentType=Invoice", "Rechnungen"},
                               {"list.php?showDocumentType=Offer", "Angebote"},
                               {"list.php?showDocumentType=CreditNote", "Gutschriften"},
                               {"buyerslist.php", "Kunden"},
                               {"productslist.php", "Produkte"},
                               {"dashboard.html", "Dashboard"}};
    for (int page = 0; page < 100; ++page) {
        const TMenuEntry& entry = menu[page % std::size(menu)];
        ASSERT_TRUE(kv::test::MouseClick(browser, std::string("nav.sidebar a[href='") + entry.Link + "']"))
            << entry.Link << " on page " << page;
        ASSERT_TRUE(Pump([&] {
            return browser.LocationURL().ends_with(std::string("/") + entry.Link) &&
                   Script("document.readyState === 'complete' && !(window.jQuery && jQuery.active > 0) && "
                          "document.title") == entry.Title;
        })) << entry.Link << " on page " << page << ": the page reads \"" << Script("document.title") << "\"";
    }
    EXPECT_EQ(Script("for (let i = 1; i <= 1000; ++i) document.title = 'Seite ' + i; document.title"), "Seite 1000");

    // The program names another project: that caption comes through.
    const auto second = FDir / "zweite.kv";
    kv::test::MakeProjectWithInvoice(second);
    ASSERT_TRUE(FMain->OpenProject(second.string()));
    const std::string secondCaption = FMain->Caption();
    ASSERT_TRUE(Pump([&] { return screen.Title(window) == secondCaption; })) << screen.Title(window);
    ASSERT_TRUE(WaitForDashboard());

    const std::vector<kv::test::TTitleChanges::TChange> seen = changes.Of(window);
    std::string shown;
    for (const auto& change : seen) shown += "\n  " + change.Property + " \"" + change.Value + "\"";
    const auto count = [&](const std::string& value) {
        return std::count_if(seen.begin(), seen.end(), [&](const auto& change) { return change.Value == value; });
    };
    EXPECT_EQ(count(caption) + count(secondCaption), static_cast<std::ptrdiff_t>(seen.size()))
        << "the window's title changes:" << shown;
    EXPECT_LE(count(caption), 2) << "the window was named once with the first caption:" << shown;
    EXPECT_EQ(count(secondCaption), 2) << "the switch renamed the window once, in both properties:" << shown;
    EXPECT_EQ(screen.Title(window), secondCaption);

    // The browser's own window, before the program window held it, named no page either.
    const std::vector<std::uint32_t> held = changes.HeldBy(window);
    ASSERT_EQ(held.size(), 1u) << "the program window holds the browser's window";
    std::string listed;
    for (const auto& change : changes.Of(held.front()))
        if (!change.Held) listed += "\n  " + change.Property + " \"" + change.Value + "\"";
    EXPECT_EQ(listed.find("Dashboard"), std::string::npos) << "the browser's window while listed:" << listed;
    EXPECT_EQ(listed.find("kalvora.invalid"), std::string::npos)
        << "the browser's window while listed:" << listed;
}

// The program window of a starting browser is brought forward as it appears, but a minimise the
// user gave it before the start came to that is left as it is; a plain request (a second start's)
// shows the window again. A window of the test's own stands for the browser's.
TEST_F(MainWindow, AStartLeavesAWindowTheUserMinimisedAndASecondStartShowsIt) {
    kv::test::TScreen screen(FQt->Display());
    QWidget program;
    program.setWindowTitle("Programmfenster");
    program.resize(300, 200);
    program.show();
    xcb_connection_t* programConnection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    // What the window manager reports of the window and what the program made of it, for a failure.
    const auto seen = [&] {
        const xcb_window_t shown = static_cast<xcb_window_t>(program.winId());
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            programConnection, xcb_get_window_attributes(programConnection, shown), nullptr);
        const bool mapped = attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
        std::free(attributes);
        return std::string("the window manager ") + (IsClientWindow(shown) ? "lists" : "does not list") +
               " the window, shows it " + (screen.Minimised(shown) ? "minimised" : "not minimised") +
               (screen.ActiveWindow() == shown ? " and active" : " and not active") + "; the X server holds it " +
               (mapped ? "mapped" : "unmapped") + "; the program shows it " +
               (program.isVisible() ? "visible" : "hidden") + " and finds " +
               (FindClientWindowOfProcess(::getpid()) == shown ? "it" : "no window") + " as its window";
    };
    std::uint32_t window = 0;
    ASSERT_TRUE(Pump([&] { return (window = FindClientWindowOfProcess(::getpid())) != 0; })) << seen();
    screen.Minimise(window);
    ASSERT_TRUE(Pump([&] { return screen.Minimised(window); })) << seen();

    TMainWindowActivation activation([] { return ::getpid(); });
    activation.RequestUnlessMinimised();
    // The window manager takes requests in the order the server hands them on: once the server has
    // answered the program's connection and a window mapped after that is active, whatever the
    // start asked has been dealt with.
    std::free(xcb_get_input_focus_reply(programConnection, xcb_get_input_focus(programConnection), nullptr));
    const xcb_window_t later = screen.OpenOtherWindow("Später");
    ASSERT_TRUE(Pump([&] { return screen.ActiveWindow() == later; })) << seen();
    EXPECT_TRUE(screen.Minimised(window)) << seen();

    activation.Request();
    EXPECT_TRUE(Pump([&] { return !screen.Minimised(window) && screen.ActiveWindow() == window; })) << seen();
    screen.Destroy(later);
}

// The user minimises the maximised program window and shows it again: the page is suspended in
// between, and the window comes back maximised.
TEST_F(MainWindow, AMaximisedWindowMinimisedAndShownAgainComesBackMaximised) {
    Start();
    auto& browser = FMain->mainEdgeBrowser();
    auto& cdp = browser.EnvironmentInterface()->Cdp();
    const std::string target = browser.DefaultInterface()->TargetId();
    // The window's state as the browser tells it.
    std::string state;
    nlohmann::json windowId;
    const auto readState = [&] {
        bool answered = false;
        cdp.Send("Browser.getWindowForTarget", {{"targetId", target}}, {},
                 [&](const nlohmann::json& result, const std::string& error) {
                     if (error.empty()) {
                         windowId = result["windowId"];
                         state = result["bounds"].value("windowState", std::string());
                     }
                     answered = true;
                 });
        return Pump([&] { return answered; });
    };
    const std::uint32_t window = FindClientWindowOfProcess(browser.EnvironmentInterface()->BrowserProcessId());
    ASSERT_NE(window, 0u) << "the window manager lists the program window";
    const auto windowManager = [&](const std::string& request) {
        const std::string command = "DISPLAY=" + FQt->Display() + " xdotool " + request + " " + std::to_string(window);
        return std::system(command.c_str()) == 0;
    };
    ASSERT_TRUE(readState());
    cdp.Send("Browser.setWindowBounds", {{"windowId", windowId}, {"bounds", {{"windowState", "maximized"}}}});
    ASSERT_TRUE(Pump([&] { return readState() && state == "maximized"; }));

    // What the window manager shows and what the program made of it, for a failure.
    kv::test::TScreen screen(FQt->Display());
    const auto seen = [&] {
        return std::string("the window manager shows the window ") +
               (screen.Minimised(window) ? "minimised" : "not minimised") + "; the program holds the page " +
               (browser.WebViewIsSuspended() ? "suspended" : "running") + " and " +
               (browser.ControllerInterface()->IsVisible() ? "shown" : "hidden");
    };
    ASSERT_TRUE(windowManager("windowminimize"));
    ASSERT_TRUE(Pump([&] { return browser.WebViewIsSuspended() && !browser.ControllerInterface()->IsVisible(); }))
        << seen();
    ASSERT_TRUE(windowManager("windowactivate"));
    ASSERT_TRUE(Pump([&] { return !browser.WebViewIsSuspended() && browser.ControllerInterface()->IsVisible(); }))
        << seen();
    // The browser learns of the restore on its own time; whatever the program asked of it by then
    // has been answered before these questions.
    ASSERT_TRUE(Pump([&] { return readState() && state != "minimized"; })) << seen();
    EXPECT_EQ(state, "maximized");
    EXPECT_TRUE(Pump([&] { return Script("document.visibilityState") == "visible"; })) << "the page is shown";
}

TEST_F(MainWindow, QuitAndClosingTheWindowEndTheProgramInOrder) {
    for (bool closeWindow : {false, true}) {
        SCOPED_TRACE(closeWindow ? "window closed" : "Quit");
        FTerminations = 0;
        Start();
        auto& browser = FMain->mainEdgeBrowser();
        // The PDF window's browser starts with the first PDF; once it runs, it ends with the program.
        TPDFCreatorWnd& pdfWindow = *FMain->PDFCreatorWnd();
        EXPECT_EQ(pdfWindow.EdgeBrowser().EnvironmentInterface(), nullptr) << "no PDF asked for yet";
        pdfWindow.requestURL = std::string(UIOrigin) + "/a4-page.html";
        pdfWindow.ShowModal();
        ASSERT_GT(pdfWindow.DestStream.Size(), 0);
        const std::vector<pid_t> pids = {browser.EnvironmentInterface()->BrowserProcessId(),
                                         pdfWindow.EdgeBrowser().EnvironmentInterface()->BrowserProcessId()};
        const std::vector<std::string> folders = {browser._UserDataFolder(), pdfWindow.EdgeBrowser()._UserDataFolder()};
        if (closeWindow) {
            std::uint32_t window = 0;
            ASSERT_TRUE(Pump([&] { return (window = FindClientWindowOfProcess(pids[0])) != 0; }));
            ASSERT_TRUE(RequestWindowClose(window));
        } else {
            Post("Quit");
        }
        ASSERT_TRUE(Pump([&] { return FTerminations > 0; }));
        const std::string project = FMain->ProjectFileName();
        FMain.reset();
        ExpectBrowsersGone(pids, folders);
        kv::base::TTheRegIniFile registry;
        registry.SetArea(SProgramRegistryKey);
        registry.SetSection("MainWindowPosition");
        EXPECT_GT(registry.RInt("Width", -1), 0);
        EXPECT_GE(registry.RInt("Left", -1), 0);
        registry.SetSection("RecentFiles");
        EXPECT_EQ(registry.RStr("0", ""), project);
    }
}

}  // namespace
}  // namespace kv::host
