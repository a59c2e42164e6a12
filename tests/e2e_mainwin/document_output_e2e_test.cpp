// Saving documents and checking e-invoices in the program window: the main window in a real
// Chromium on a virtual screen, serving the laid-out UI folder (kv_web) on a project with real
// invoices. The user picks the list page's actions and the settings page's buttons; the file
// dialogs are answered as a user would, ticking the validation box where the dialog has one. Every
// written e-invoice is checked with the official rules when they lie beside the source tree.

#include "host/einvoice/einvoice_reader.h"
#include "host/commands/einvoice_validation_actions.h"
#include "host/main_window/main_window.h"
#include "host/windows/pdf_creator_window.h"
#include "host/windows/popup_windows.h"
#include "host/windows/x11_windows.h"
#include "host/browser/ui_origin.h"
#include "webview/webview.h"
#include "tests/e2e_mainwin/qt_suite_screen.h"
#include "tests/e2e_mainwin/mainwin_fixture.h"
#include "tests/einvoice/broken_xml_files.h"
#include "tests/einvoice/einvoice_fixture.h"
#include "tests/einvoice/einvoice_kit.h"

#include "appdata/base64.h"
#include "appdata/script_quoting.h"
#include "base/message_box.h"
#include "base/registry_ini_file.h"
#include "base/shell_execute.h"
#include "base/show_message.h"
#include "base/ui/qt_event_loop.h"
#include "tests/support/environment.h"
#include "tests/support/page_question.h"
#include "tests/support/prepending_php_settings.h"
#include "tests/support/sqlite_file.h"
#include "tests/support/tool_run.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QTimer>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

namespace kv::host {
namespace {

using namespace std::chrono_literals;
using kv::test::Pump;
using kv::test::TScriptedDialogs;

// Every PDF handed to the signing step, with the setting it was asked to sign by and whether the
// file held its embedded invoice at that moment (so signing came after the hybrid was written).
class TRecordingSignature : public IPDFSignatureStep {
public:
    struct TSigned {
        std::string FileName, Setting;
        bool WholePDF = false, CarriesInvoice = false;
    };
    std::vector<TSigned> Files;

    void SignPDFFile(const std::string& fileName, const std::string& setting) override {
        const std::string bytes = kv::test::ReadWholeFile(fileName);
        Files.push_back({fileName, setting, bytes.starts_with("%PDF-") && bytes.find("%%EOF") != std::string::npos,
                         !TEInvoiceTest::GetXMLFromPDF(fileName).empty()});
    }
    void SignPDFBytes(std::string&, const std::string&) override {}
};

// The report window a check opens waits until it is closed, as a modal window does. Meanwhile this
// reads its caption and text once the page shows, and closes it as the user would.
class TReportWindowReader {
public:
    explicit TReportWindowReader(TMain& main) : FMain(main) {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
        FTimer.start(50);
    }
    std::vector<std::string> Captions, Texts;

private:
    void Tick() {
        TnewWindowWnd* popup = FMain.OpenPopup();
        if (popup != FSeen) FSeen = popup, FSeenAt = std::chrono::steady_clock::now();
        if (FBusy || !popup || !popup->Browser().WebViewCreated()) return;
        FBusy = true;
        const std::string text =
            popup->Browser().ExecuteScript("document.readyState === 'complete' && document.body ? "
                                           "document.body.innerText : ''",
                                           true);
        // A window that shows nothing is closed after the tests' wait limit, with an empty text, so
        // the test fails instead of waiting on the modal window for ever.
        if (!text.empty() || std::chrono::steady_clock::now() - FSeenAt > kv::test::WaitLimit) {
            Captions.push_back(popup->Caption);
            Texts.push_back(text);
            popup->Close();
        }
        FBusy = false;
    }
    TMain& FMain;
    bool FBusy = false;
    TnewWindowWnd* FSeen = nullptr;
    std::chrono::steady_clock::time_point FSeenAt;
    QTimer FTimer;
};

class DocumentOutput : public kv::test::TScreenSuite {
protected:
    void SetUp() override {
        ASSERT_FALSE(FQt->Display().empty()) << "no virtual screen (its error output says why)";
        FEnvironment = kv::test::UseUserFoldersIn(FDir.Path());
        kv::base::SetDocumentOpener(kv::test::WriteOpenRecorder(FDir.Path(), FDir / "opened.txt").string());
        FMessageRecorder = std::make_unique<kv::test::TMessageRecorder>(FMessages);
        FProject = (FDir / "firma.kv").string();
        FFixture = kv::test::CreateEInvoiceFixture(FProject);
        kv::test::ExecSql(FProject, "UPDATE SellerSettings SET CompanyPDFSignature='eyJTaWduIjp0cnVlfQ=='");
        kv::test::RememberRecentProject(FProject);
    }
    void TearDown() override {
        FMain.reset();
        FMessageRecorder.reset();
        kv::base::SetDocumentOpener("xdg-open");
        FEnvironment.reset();
    }

    // The program window on the project, with the areas plugged in as the program does.
    void Start(const std::string& uiFolder = KV_WEB_FOLDER) {
        TMainOptions options;
        options.UIRootFolder = uiFolder + "/";
        options.Dialogs = FDialogs;
        FMain = std::make_unique<TMain>(options);
        FMain->SetValidationActions(std::make_shared<TEInvoiceValidationActions>(*FMain));
        FMain->SetPDFSignatureStep(FSignature);
        ASSERT_TRUE(FMain->FormShow());
        ASSERT_EQ(FMain->ProjectFileName(), FProject);
        // The window's start page may report its load after the dashboard's address has come: the
        // dashboard is there once its own scripts have run, and only then can it post a command.
        ASSERT_TRUE(kv::test::WaitForDashboard(*FMain)) << FMain->mainEdgeBrowser().LocationURL();
    }

    std::string Script(const std::string& javaScript) {
        return FMain->mainEdgeBrowser().ExecuteScript(javaScript, true);
    }
    // Opens a page of the program in the window and waits until its scripts are idle; the page's
    // popups are kept in window.kvPopups as "kind: text" (they fade away on screen).
    void OpenPage(const std::string& path, const std::string& readyExpression) {
        FMain->mainEdgeBrowser().Navigate(std::string(UIOrigin) + path);
        ASSERT_TRUE(Pump([&] {
            return FMain->mainEdgeBrowser().LocationURL().find(path) != std::string::npos &&
                   Script("typeof jQuery === 'function' && jQuery.active === 0 && (" + readyExpression + ")") ==
                       "true";
        })) << path;
        Script(
            "window.kvPopups = []; (function(show) { window.ShowMessagePopup = function(text, kind) {"
            " window.kvPopups.push(kind + ': ' + text); return show(text, kind); }; })(window.ShowMessagePopup); 1");
    }
    // The documents list of a type, over every year.
    void OpenList(const std::string& type) {
        OpenPage("/list.php?showDocumentType=" + type, "$('#documents tbody tr[id]').length > 0");
        Script("$('[name=viewStartDate]').val('2000-01-01'); $('#filter').trigger('change'); 1");
        ASSERT_TRUE(Pump([&] { return Script("jQuery.active === 0 && $('#documents tbody tr[id]').length") != "0"; }));
    }
    // The place (from 1) among the page's messages of the one over the middle of the element that
    // selector names, once that is scrolled into view; empty when no message lies over it.
    std::string CoveringMessage(const std::string& selector) {
        return Script("(function(){ var e = document.querySelector(" + nlohmann::json(selector).dump() +
                      "); if (!e) return ''; e.scrollIntoView({block: 'center'}); var r = e.getBoundingClientRect();"
                      " var hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);"
                      " var box = hit && hit.closest('#messagepopups .messagepopup');"
                      " return box ? String(Array.prototype.indexOf.call(box.parentNode.children, box) + 1) : ''; })()");
    }
    // Picks an action in the document's row menu with the mouse, as the user does: once the page is
    // idle and uncovered (the last action's blocking layer fades out after its message shows), a
    // click on the row's menu button, then on the action the menu offers. An action after which the
    // window closes may end it before the click returns: then nothing more is asked of the page.
    void ListAction(std::int64_t id, const std::string& action, bool windowCloses = false) {
        const std::string button = "#documents tbody tr[id=\"" + std::to_string(id) + "\"] button.actionmenu";
        ASSERT_TRUE(Pump([&] {
            return Script("String(jQuery.active === 0 && $('.blockUI').length === 0 && $('.rowmenu').length === 0 && "
                          "$(" + nlohmann::json(button).dump() + ").length === 1)") == "true";
        })) << "the list shows document " << id;
        // An error message stays on the page until it is closed, at the top right over the list's menu
        // buttons; the user closes any that lies over the button before clicking it.
        for (std::string covering; !(covering = CoveringMessage(button)).empty();) {
            const std::string shown = Script("String($('#messagepopups .messagepopup').length)");
            ASSERT_TRUE(kv::test::MouseClick(FMain->mainEdgeBrowser(),
                                             "#messagepopups .messagepopup:nth-child(" + covering + ") .close"));
            ASSERT_TRUE(Pump([&] { return Script("String($('#messagepopups .messagepopup').length)") != shown; }));
        }
        ASSERT_TRUE(kv::test::MouseClick(FMain->mainEdgeBrowser(), button)) << "the menu button of document " << id;
        // The menu's items take clicks a moment after it opened, as a person's next click arrives.
        ASSERT_TRUE(Pump([&] {
            return Script("String($('.rowmenu').length === 1 && $('.rowmenu button[aria-disabled]').length === 0)") == "true";
        })) << "the row menu opens";
        const std::string item = ".rowmenu button[data-action=\"" + action + "\"]";
        ASSERT_EQ(Script("String($(" + nlohmann::json(item).dump() + ").length)"), "1") << "the list offers " << action;
        if (windowCloses) {
            kv::test::MouseClick(FMain->mainEdgeBrowser(), item);
            return;
        }
        ASSERT_TRUE(kv::test::MouseClick(FMain->mainEdgeBrowser(), item)) << action;
        ASSERT_TRUE(Pump([&] { return Script("String($('.rowmenu').length)") == "0"; })) << "the menu closes with the click";
    }
    std::vector<std::string> Popups() {
        auto popups = nlohmann::json::parse(Script("JSON.stringify(window.kvPopups || [])"), nullptr, false);
        return popups.is_array() ? popups.get<std::vector<std::string>>() : std::vector<std::string>{};
    }
    bool WaitForPopups(std::size_t count) {
        return Pump([&] { return Popups().size() >= count; });
    }
    bool PageBlocked() { return Script("String($('.blockUI').length > 0)") == "true"; }
    // Clicks a check's button of the settings page once the page is uncovered, as a person does, picks
    // the file in the dialog, and waits for the report window.
    void ReportFor(const TReportWindowReader& reports, const std::string& button, const std::string& file) {
        const std::size_t before = reports.Texts.size();
        ASSERT_TRUE(Pump([&] { return !PageBlocked(); }));
        FDialogs->Answers.push_back({file});
        ASSERT_TRUE(kv::test::MouseClick(FMain->mainEdgeBrowser(), "button[onclick*=\"'" + button + "'\"]"));
        ASSERT_TRUE(Pump([&] { return reports.Texts.size() > before; }));
    }
    // A check the user asks for on the settings page, and what its report window shows.
    struct TCheck {
        std::string Button, File, Caption;
        std::vector<std::string> Expected, Absent;
    };
    void ExpectReports(const TReportWindowReader& reports, const std::vector<TCheck>& checks) {
        for (const TCheck& c : checks) {
            SCOPED_TRACE(c.Button + " " + c.File);
            // The page stays covered until the check before has ended; a person clicks once it is not.
            ReportFor(reports, c.Button, c.File);
            if (HasFatalFailure()) return;
            EXPECT_EQ(FDialogs->Proposed.back(), "") << "the dialog opens without a file name";
            EXPECT_EQ(reports.Captions.back(), c.Caption + c.File);
            for (const auto& text : c.Expected)
                EXPECT_NE(reports.Texts.back().find(text), std::string::npos) << text << "\n" << reports.Texts.back();
            for (const auto& text : c.Absent)
                EXPECT_EQ(reports.Texts.back().find(text), std::string::npos) << text << "\n" << reports.Texts.back();
        }
    }
    // The rule id and text of each error row of a report window's text (cells split by tabs).
    static std::vector<std::pair<std::string, std::string>> ReportedErrorRows(const std::string& text) {
        std::vector<std::pair<std::string, std::string>> rows;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> cells;
            std::istringstream cellsOfLine(line);
            for (std::string cell; std::getline(cellsOfLine, cell, '\t');) cells.push_back(cell);
            if (cells.size() >= 3 && (cells[0] == "fatal" || cells[0] == "error")) rows.emplace_back(cells[1], cells[2]);
        }
        return rows;
    }
    static std::string LastLine(std::string text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
        return text.substr(text.rfind('\n') + 1);
    }
    // A copy of a written invoice that the rules and the schema refuse: no currency (a rule), an
    // element the schema does not know.
    static void WriteBrokenCopy(const std::string& good, const std::string& broken) {
        std::string xml = kv::test::ReadWholeFile(good);
        const std::string currency = "<ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>";
        ASSERT_NE(xml.find(currency), std::string::npos);
        xml.replace(xml.find(currency), currency.size(), "<ram:Unbekannt>1</ram:Unbekannt>");
        kv::test::WriteWholeFile(broken, xml);
    }
    std::string StoredXML(std::int64_t id) {
        return kv::appdata::Base64DecodeString(kv::test::SqlFirstValue(
            FProject, "SELECT DocumentAsXML FROM Documents WHERE ID=" + std::to_string(id)));
    }
    std::string Seen(std::int64_t id) {
        return kv::test::SqlFirstValue(FProject, "SELECT DocumentSeen FROM Documents WHERE ID=" + std::to_string(id));
    }
    std::vector<std::string> Opened() {
        std::vector<std::string> lines;
        std::istringstream in(std::filesystem::exists(FDir / "opened.txt") ? kv::test::ReadWholeFile(FDir / "opened.txt")
                                                                              : std::string());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    kv::test::TTempDir FDir;
    std::unique_ptr<kv::test::TScopedEnvironment> FEnvironment;
    std::shared_ptr<TScriptedDialogs> FDialogs = std::make_shared<TScriptedDialogs>();
    std::shared_ptr<TRecordingSignature> FSignature = std::make_shared<TRecordingSignature>();
    std::unique_ptr<TMain> FMain;
    std::vector<std::string> FMessages;
    std::unique_ptr<kv::test::TMessageRecorder> FMessageRecorder;
    std::string FProject;
    kv::test::TEInvoiceFixture FFixture;
};

constexpr const char* kSetting = "eyJTaWduIjp0cnVlfQ==";

TEST_F(DocumentOutput, EveryOutputOfTheListWritesItsFileSignsItAndStoresTheInvoice) {
    Start();
    OpenList("Invoice");
    const std::int64_t standard = FFixture.Documents.at("standard19");
    const std::int64_t xrechnung = FFixture.Documents.at("xrechnung");
    struct TCase {
        std::string Action;
        std::int64_t Document;
        std::string Proposed;  // also the file written
        std::string Template;
        bool EInvoice, XRechnung, Validate;
        std::string Popup;
    };
    const std::string validated = " Die XML-Daten wurden erfolgreich validiert.";
    const std::vector<TCase> cases = {
        {"pdf", standard, "RechnungRE-1001.pdf", "", false, false, false, "success: PDF-Datei erfolgreich erstellt."},
        {"deliverynote", standard, "LieferscheinRE-1001.pdf", "", false, false, false,
         "success: PDF-Datei erfolgreich erstellt."},
        {"zugferd", standard, "RechnungRE-1001.pdf", "KoSITValidator", true, false, true,
         "success: PDF-Datei erfolgreich erstellt." + validated},
        {"xrechnungpdf", xrechnung, "RechnungRE-1005.pdf", "KoSITValidator", true, true, false,
         "success: PDF-Datei erfolgreich erstellt."},
        {"zugferdxml", standard, "RechnungRE-1001.xml", "KoSITValidator", true, false, false,
         "success: XML-Datei erfolgreich erstellt."},
        {"xrechnung", xrechnung, "RechnungRE-1005.xml", "KoSITValidator", true, true, true,
         "success: XML-Datei erfolgreich erstellt." + validated},
    };
    std::size_t popups = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Action);
        const auto folder = FDir / c.Action;
        std::filesystem::create_directories(folder);
        const std::string file = (folder / c.Proposed).string();
        kv::test::ExecSql(FProject, "UPDATE Documents SET DocumentSeen=0, DocumentAsXML=''");
        const std::size_t signedBefore = FSignature->Files.size();
        FDialogs->Answers.push_back({file, c.Validate});
        ListAction(c.Document, c.Action);
        ASSERT_TRUE(WaitForPopups(++popups));
        EXPECT_EQ(Popups().back(), c.Popup);
        EXPECT_EQ(FDialogs->Proposed.back(), c.Proposed);
        EXPECT_EQ(FDialogs->Templates.back(), c.Template);
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_FALSE(std::filesystem::exists(file + ".part"));
        EXPECT_TRUE(Pump([&] { return !Opened().empty() && Opened().back() == file; })) << "opened";
        EXPECT_EQ(Seen(c.Document), "1");
        const bool pdf = c.Proposed.ends_with(".pdf");
        if (pdf) {
            ASSERT_EQ(FSignature->Files.size(), signedBefore + 1) << "every saved PDF is signed";
            const auto& signedFile = FSignature->Files.back();
            EXPECT_EQ(signedFile.FileName, file);
            EXPECT_EQ(signedFile.Setting, kSetting);
            EXPECT_TRUE(signedFile.WholePDF);
            EXPECT_EQ(signedFile.CarriesInvoice, c.EInvoice);
            const std::string text = kv::test::PdfText(file);
            EXPECT_NE(text.find(c.Action == "deliverynote" ? "Lieferschein" : "Rechnung"), std::string::npos) << text;
            EXPECT_NE(text.find(c.Document == standard ? "RE-1001" : "RE-1005"), std::string::npos) << text;
        } else {
            EXPECT_EQ(FSignature->Files.size(), signedBefore) << "an XML file is no PDF";
        }
        if (c.EInvoice) {
            KV_EXPECT_EINVOICE_PASSES(file, c.XRechnung);
            const std::string written = pdf ? TEInvoiceTest::GetXMLFromPDF(file) : kv::test::ReadWholeFile(file);
            ASSERT_TRUE(TEInvoiceTest::IsCIIInvoiceText(written)) << written.substr(0, 400);
            EXPECT_NE(written.find(c.XRechnung ? "xrechnung_3.0" : "urn:cen.eu:en16931:2017</ram:ID>"),
                      std::string::npos);
            // The document keeps its invoice in the compact form.
            const std::string stored = StoredXML(c.Document);
            EXPECT_EQ(stored, TEInvoiceTest::CompactXML(written));
            EXPECT_EQ(stored.find("\n"), std::string::npos);
            EXPECT_NE(stored.find(c.Document == standard ? "RE-1001" : "RE-1005"), std::string::npos);
        } else {
            EXPECT_EQ(StoredXML(c.Document), "");
        }
    }
    EXPECT_TRUE(Pump([&] { return !PageBlocked(); }));
    EXPECT_TRUE(FMessages.empty()) << FMessages.front();

    // A cancelled dialog does nothing at all; a plain PDF carries no note of the check box the last
    // e-invoice left ticked.
    ListAction(standard, "pdf");
    ASSERT_TRUE(Pump([&] { return FDialogs->Proposed.size() == cases.size() + 1; }));
    FMain->PDFSaveDialog.Tag = 1;
    FDialogs->Answers.push_back({(FDir / "again.pdf").string()});
    ListAction(standard, "pdf");
    ASSERT_TRUE(WaitForPopups(++popups));
    EXPECT_EQ(Popups().back(), "success: PDF-Datei erfolgreich erstellt.");
    EXPECT_EQ(Popups().size(), popups);
}

// An offer turned into an invoice exists only in the editor until it is saved. Closing the window
// then (the window manager's close, as its close button asks, and Alt+F4) asks the page's question,
// never the browser's own, and keeps the window on "Auf der Seite bleiben" (so does a reload by F5);
// the invoice saved after that is there at the next start. "Änderungen verwerfen" ends the program
// and leaves the offer as it was.
TEST_F(DocumentOutput, ClosingTheWindowWithUnsavedChangesAsksAndKeepsTheWork) {
    kv::test::ExecSql(FProject, "INSERT INTO Documents (ID, DocumentType, DocumentState, DocumentNumber, DocumentDate, "
                                "DocumentBuyersID, DocumentCurrency) VALUES (901, 'Offer', 'Open', 'AN-901', "
                                "date('now'), 1, 'EUR'), (902, 'Offer', 'Open', 'AN-902', date('now'), 1, 'EUR')");
    int terminations = 0;
    auto convertOffer = [&](std::int64_t offer) {
        OpenList("Offer");
        ListAction(offer, "toinvoice");
        ASSERT_TRUE(Pump([&] {
            return FMain->mainEdgeBrowser().LocationURL().find("changeToInvoice") != std::string::npos &&
                   Script("String(document.readyState === 'complete' && typeof KvLeaveGuard === 'object' && "
                          "KvLeaveGuard.HasChanges())") == "true";
        })) << "the converted offer in the editor";
    };
    auto window = [&] {
        std::uint32_t found = 0;
        EXPECT_TRUE(Pump([&] {
            return (found = FindClientWindowOfProcess(
                        FMain->mainEdgeBrowser().EnvironmentInterface()->BrowserProcessId())) != 0;
        }));
        return found;
    };
    auto questionShown = [&] { return Script(std::string("String(") + kv::test::kQuestionTakesInput + ")") == "true"; };
    // The browser's own leave dialog would be a window of its own beside the program window, which
    // the window manager lists.
    auto browserWindows = [&] {
        const std::string command = "DISPLAY=" + FQt->Display() + " xdotool search --onlyvisible --pid " +
                                    std::to_string(FMain->mainEdgeBrowser().EnvironmentInterface()->BrowserProcessId()) +
                                    " 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        int listed = 0;
        char line[32] = {};
        while (pipe && fgets(line, sizeof line, pipe))
            if (IsClientWindow(static_cast<std::uint32_t>(std::strtoul(line, nullptr, 10)))) ++listed;
        if (pipe) pclose(pipe);
        return listed;
    };
    auto stay = [&] {
        ASSERT_TRUE(kv::test::MouseClick(FMain->mainEdgeBrowser(), ".leavedialog .stay"));
        ASSERT_TRUE(Pump([&] { return Script("String($('.leavedialog').length)") == "0"; }));
        EXPECT_EQ(terminations, 0);
        EXPECT_NE(FMain->mainEdgeBrowser().LocationURL().find("changeToInvoice"), std::string::npos);
    };

    Start();
    FMain->OnTerminate = [&] { ++terminations; };
    ASSERT_NO_FATAL_FAILURE(convertOffer(901));
    const std::uint32_t programWindow = window();
    ASSERT_NE(programWindow, 0u);
    ASSERT_TRUE(RequestWindowClose(programWindow));
    ASSERT_TRUE(Pump(questionShown)) << "the page's question after the window manager's close";
    EXPECT_EQ(Script(kv::test::kQuestionShown), kv::test::kLeaveQuestionShown);
    EXPECT_EQ(browserWindows(), 1) << "no dialog of the browser's own";
    ASSERT_NO_FATAL_FAILURE(stay());
    ASSERT_TRUE(RequestWindowActivation(programWindow));
    const std::string altF4 = "DISPLAY=" + FQt->Display() + " xdotool key alt+F4";
    ASSERT_EQ(std::system(altF4.c_str()), 0);
    ASSERT_TRUE(Pump(questionShown)) << "the page's question after Alt+F4";
    ASSERT_NO_FATAL_FAILURE(stay());
    // Reloading leaves the page too, and asks the same.
    const std::string f5 = "DISPLAY=" + FQt->Display() + " xdotool key F5";
    ASSERT_EQ(std::system(f5.c_str()), 0);
    ASSERT_TRUE(Pump(questionShown)) << "the page's question after F5";
    ASSERT_NO_FATAL_FAILURE(stay());
    EXPECT_TRUE(IsClientWindow(programWindow)) << "the window stays open";

    // Saved after staying: the invoice is there after the program is started again.
    ASSERT_TRUE(kv::test::MouseClick(FMain->mainEdgeBrowser(), "#save"));
    ASSERT_TRUE(Pump([&] { return Script("String($('#documents').length === 1 && jQuery.active === 0)") == "true"; }));
    EXPECT_EQ(kv::test::SqlFirstValue(FProject, "SELECT DocumentType || '|' || DocumentState FROM Documents WHERE ID=901"),
              "Invoice|Draft");
    FMain.reset();
    Start();
    FMain->OnTerminate = [&] { ++terminations; };
    OpenList("Invoice");
    EXPECT_EQ(Script("String($('#documents tbody tr[id=\"901\"]').length)"), "1") << "the converted invoice after the restart";

    // Discarding the changes ends the program; nothing of them is stored.
    ASSERT_NO_FATAL_FAILURE(convertOffer(902));
    ASSERT_TRUE(RequestWindowClose(window()));
    ASSERT_TRUE(Pump(questionShown));
    ASSERT_TRUE(kv::test::MouseClick(FMain->mainEdgeBrowser(), ".leavedialog .discard"));
    ASSERT_TRUE(Pump([&] { return terminations > 0; })) << "the program ends";
    EXPECT_EQ(kv::test::SqlFirstValue(FProject, "SELECT DocumentType FROM Documents WHERE ID=902"), "Offer");
}

// The list's questions are the page's own and the user's to answer: "löschen?", a reminder level
// before the due date and "Stornieren und korrigieren" ask in the page, with "Abbrechen" focused.
// "Abbrechen", clicked or given by Return, leaves the document as it is; the other answer deletes it,
// sets the reminder level or cancels it into a new draft.
TEST_F(DocumentOutput, TheListsQuestionsAreAskedAndTheUsersAnswerCounts) {
    const std::string offer = std::to_string(FFixture.Documents.at("offer"));
    const std::string invoice = std::to_string(FFixture.Documents.at("standard19"));
    const auto invoiceField = [&](const std::string& field) {
        return kv::test::SqlFirstValue(FProject, "SELECT " + field + " FROM Documents WHERE ID=" + invoice);
    };
    const std::string invoiceNumber = invoiceField("DocumentNumber"), invoiceState = invoiceField("DocumentState");
    // An invoice that is not yet due: a reminder level is asked for first, naming the due date.
    const std::string notDue = std::to_string(FFixture.Documents.at("mixed"));
    kv::test::ExecSql(FProject, "UPDATE Documents SET DocumentDueDate='2099-01-14' WHERE ID=" + notDue);
    const std::string notDueNumber =
        kv::test::SqlFirstValue(FProject, "SELECT DocumentNumber FROM Documents WHERE ID=" + notDue);
    struct TCase {
        std::string List, Id, Action, Question, Stored, Kept, Done;
    };
    const std::vector<TCase> cases{
        {"Offer", offer, "delete", "Das Dokument AN-1 l\u00f6schen? | [Abbrechen] | L\u00f6schen",
         "SELECT COUNT(*) FROM Documents WHERE ID=" + offer, "1", "0"},
        {"Invoice", notDue, "Reminder1",
         "Die Rechnung " + notDueNumber + " ist erst am 14.01.2099 f\u00e4llig. Trotzdem \u201eMahnstufe 1\u201c setzen? | "
         "[Abbrechen] | Trotzdem setzen",
         "SELECT DocumentState FROM Documents WHERE ID=" + notDue, "Open", "Reminder1"},
        {"Invoice", invoice, "correct",
         "Das Dokument " + invoiceNumber + " wird storniert und als Entwurf kopiert. Fortfahren? | [Abbrechen] | Fortfahren",
         "SELECT DocumentState FROM Documents WHERE ID=" + invoice, invoiceState, "Canceled"},
    };
    Start();
    const std::string takesInput = std::string("String(") + kv::test::kQuestionTakesInput + ")";
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.Action);
        ASSERT_NE(item.Kept, item.Done);
        for (const std::string answer : {"click Abbrechen", "Return", "click the other answer"}) {
            SCOPED_TRACE(answer);
            OpenList(item.List);
            ListAction(std::stoll(item.Id), item.Action);
            ASSERT_TRUE(Pump([&] { return Script(takesInput) == "true"; })) << "the page asks";
            EXPECT_EQ(Script(kv::test::kQuestionShown), item.Question);
            if (answer == "Return") kv::test::PressEnter(FMain->mainEdgeBrowser());
            else ASSERT_TRUE(kv::test::MouseClick(FMain->mainEdgeBrowser(), answer == "click Abbrechen" ? ".question .cancel" : ".question .proceed"));
            if (answer == "click the other answer") {
                EXPECT_TRUE(Pump([&] { return kv::test::SqlFirstValue(FProject, item.Stored) == item.Done; }));
            } else {
                // The page is idle again with the document where it was.
                ASSERT_TRUE(Pump([&] {
                    return Script("String(jQuery.active === 0 && $('.question').length === 0 && "
                                  "$('#documents tbody tr[id=\"" + item.Id + "\"]').length === 1)") == "true";
                }));
                EXPECT_EQ(kv::test::SqlFirstValue(FProject, item.Stored), item.Kept);
            }
        }
    }
    // The cancelled invoice's copy opens in the editor, a draft.
    std::string copy;
    ASSERT_TRUE(Pump([&] {
        const std::string url = FMain->mainEdgeBrowser().LocationURL();
        const std::size_t at = url.find("documentedit.php?ID=");
        if (at != std::string::npos) copy = url.substr(at + 20, url.find('&', at) - at - 20);
        return !copy.empty();
    }));
    EXPECT_NE(copy, invoice);
    EXPECT_EQ(kv::test::SqlFirstValue(FProject, "SELECT DocumentState FROM Documents WHERE ID=" + copy), "Draft");
}

TEST_F(DocumentOutput, PDFsAskedForWhileThePDFBrowserStartsEachGetTheirOwnDocument) {
    Start();
    OpenList("Invoice");
    TPDFCreatorWnd* pdfWindow = FMain->PDFCreatorWnd();
    ASSERT_NE(pdfWindow, nullptr);
    EXPECT_EQ(pdfWindow->EdgeBrowser().EnvironmentInterface(), nullptr) << "no PDF browser before the first PDF";
    const std::int64_t standard = FFixture.Documents.at("standard19");
    const std::int64_t xrechnung = FFixture.Documents.at("xrechnung");
    const std::string first = (FDir / "RechnungRE-1001.pdf").string();
    const std::string second = (FDir / "RechnungRE-1005.pdf").string();
    FDialogs->Answers.push_back({first});
    FDialogs->Answers.push_back({second});
    // The two commands arrive together: the second runs while the first waits for the PDF browser.
    Script("KvPostMessage('CreatePDF: " + std::to_string(standard) + ";Invoice;RE-1001'); KvPostMessage('CreatePDF: " +
           std::to_string(xrechnung) + ";Invoice;RE-1005'); 1");
    ASSERT_TRUE(WaitForPopups(2));
    EXPECT_EQ(Popups(), (std::vector<std::string>{"success: PDF-Datei erfolgreich erstellt.",
                                                  "success: PDF-Datei erfolgreich erstellt."}));
    const std::string firstText = kv::test::PdfText(first), secondText = kv::test::PdfText(second);
    EXPECT_NE(firstText.find("RE-1001"), std::string::npos) << firstText;
    EXPECT_EQ(firstText.find("RE-1005"), std::string::npos) << firstText;
    EXPECT_NE(secondText.find("RE-1005"), std::string::npos) << secondText;
    EXPECT_EQ(secondText.find("RE-1001"), std::string::npos) << secondText;
    EXPECT_TRUE(Pump([&] { return !PageBlocked(); }));
    EXPECT_TRUE(FMessages.empty()) << FMessages.front();
}

TEST_F(DocumentOutput, AProjectSwitchBeforeTheFirstPDFPrintsTheNewProjectsDocument) {
    const std::string other = (FDir / "zweite.kv").string();
    const kv::test::TEInvoiceFixture otherFixture = kv::test::CreateEInvoiceFixture(other);
    kv::test::ExecSql(other, "UPDATE SellerSettings SET CompanyName='Zweite Firma GmbH'");
    Start();
    // The dashboard's link to a recent project posts this.
    ASSERT_EQ(Script("KvPostMessage(" + kv::appdata::QuoteJavaScriptString("OpenDatabase: <" + other + ">", '\'') + "); 1"),
              "1");
    ASSERT_TRUE(Pump([&] {
        return FMain->ProjectFileName() == other && FMain->PDFCreatorWnd() &&
               FMain->mainEdgeBrowser().LocationURL().ends_with("/dashboard.html");
    })) << "project " << FMain->ProjectFileName() << ", PDF window " << (FMain->PDFCreatorWnd() ? "made" : "missing")
        << ", page " << FMain->mainEdgeBrowser().LocationURL()
        << (FMessages.empty() ? std::string() : ", message " + FMessages.front());
    EXPECT_EQ(FMain->PDFCreatorWnd()->EdgeBrowser().EnvironmentInterface(), nullptr);
    OpenList("Invoice");
    const std::string file = (FDir / "RechnungRE-1001.pdf").string();
    FDialogs->Answers.push_back({file});
    ListAction(otherFixture.Documents.at("standard19"), "pdf");
    ASSERT_TRUE(WaitForPopups(1));
    EXPECT_EQ(Popups().back(), "success: PDF-Datei erfolgreich erstellt.");
    const std::string text = kv::test::PdfText(file);
    EXPECT_NE(text.find("Zweite Firma GmbH"), std::string::npos) << text;
    EXPECT_NE(text.find("RE-1001"), std::string::npos) << text;
    EXPECT_TRUE(FMessages.empty()) << FMessages.front();
}

TEST_F(DocumentOutput, RefusedInvoicesAndUnwritableTargetsWriteNothing) {
    Start();
    OpenList("Invoice");
    const std::int64_t mismatch = FFixture.Documents.at("mismatch");
    const std::int64_t standard = FFixture.Documents.at("standard19");

    // Stored totals the rules cannot confirm: the script's German reason in the program's message
    // box and in the page, and no file of either kind.
    struct TRefusal {
        std::string Action, File, Popup;
    };
    std::size_t popups = 0;
    for (const TRefusal& r : {TRefusal{"zugferd", "RechnungRE-1008.pdf", "PDF-Datei konnte nicht erstellt werden. "},
                              TRefusal{"zugferdxml", "RechnungRE-1008.xml", "XML-Datei konnte nicht erstellt werden. "}}) {
        SCOPED_TRACE(r.Action);
        FMessages.clear();
        const std::string file = (FDir / r.File).string();
        FDialogs->Answers.push_back({file, true});
        ListAction(mismatch, r.Action);
        ASSERT_TRUE(WaitForPopups(++popups));
        ASSERT_EQ(FMessages.size(), 1u);
        EXPECT_NE(FMessages[0].find("Es wurde keine E-Rechnung erstellt."), std::string::npos) << FMessages[0];
        EXPECT_NE(FMessages[0].find("(250,00) weicht vom berechneten Gesamtbetrag (246,93) ab"), std::string::npos) << FMessages[0];
        EXPECT_EQ(Popups().back().substr(0, 7 + std::string(r.Popup).size()), "error: " + r.Popup);
        EXPECT_NE(Popups().back().find("(250,00) weicht vom berechneten"), std::string::npos) << Popups().back();
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_FALSE(std::filesystem::exists(file + ".part"));
        EXPECT_EQ(StoredXML(mismatch), "");
        EXPECT_TRUE(Pump([&] { return !PageBlocked(); }));
    }
    EXPECT_TRUE(FSignature->Files.empty());
    EXPECT_FALSE(std::filesystem::exists(FDir / "opened.txt"));

    // A target that exists but cannot be written is named in a message box before any work.
    FMessages.clear();
    const auto folderTarget = FDir / "RechnungRE-1001.pdf";
    std::filesystem::create_directory(folderTarget);
    FDialogs->Answers.push_back({folderTarget.string()});
    ListAction(standard, "pdf");
    ASSERT_TRUE(Pump([&] { return !FMessages.empty(); }));
    EXPECT_EQ(FMessages[0], folderTarget.string() +
                                " kann nicht zum Schreiben geöffnet werden. Die Datei ist in einer anderen "
                                "Anwendung geöffnet oder Sie verfügen nicht über die erforderlichen Rechte.");
    EXPECT_TRUE(std::filesystem::is_directory(folderTarget));
    EXPECT_EQ(Popups().size(), popups) << "the page is not even covered";

    // A place where no file can be made is told in the page once the document is printed.
    kv::test::WriteWholeFile(FDir / "datei", "kein Ordner");
    const std::string nowhere = (FDir / "datei" / "RechnungRE-1001.xml").string();
    FDialogs->Answers.push_back({nowhere, false});
    ListAction(standard, "zugferdxml");
    ASSERT_TRUE(WaitForPopups(++popups));
    EXPECT_EQ(Popups().back(), "error: XML-Datei konnte nicht erstellt werden. " + nowhere +
                                   " kann nicht zum Schreiben geöffnet werden. Die Datei ist in einer anderen "
                                   "Anwendung geöffnet oder Sie verfügen nicht über die erforderlichen Rechte.");
    EXPECT_EQ(StoredXML(standard), "");
    EXPECT_TRUE(Pump([&] { return !PageBlocked(); }));
    EXPECT_EQ(FMessages.size(), 1u);
}

TEST_F(DocumentOutput, TheWindowKeepsAnsweringWhileAnEInvoiceIsWrittenAndAClosingWaitsForTheFile) {
    // The program's own e-invoice script behind a stand-in that tells the test it has started and
    // goes on only once the test lets it (it gives up after 30 s).
    kv::test::TProgramLoop loop;
    const auto ui = kv::test::UIFolderWithHeldEInvoiceScript(KV_WEB_FOLDER, FDir / "ui");
    kv::test::WriteWholeFile(ui / "still-here.txt", "Kalvora antwortet");
    Start(ui.string());
    // The program ends as its main ends it; what the save left by then is noted.
    const std::string second = (FDir / "zweite.xml").string();
    const std::int64_t xrechnung = FFixture.Documents.at("xrechnung");
    bool ended = false, writtenWhenEnded = false;
    std::string storedWhenEnded;
    FMain->OnTerminate = [&] {
        ended = true;
        writtenWhenEnded = std::filesystem::exists(second);
        storedWhenEnded = StoredXML(xrechnung);
        loop.Terminate();
    };
    OpenList("Invoice");
    const std::int64_t standard = FFixture.Documents.at("standard19");
    auto& browser = FMain->mainEdgeBrowser();

    // While the script runs, the page asks the program for a file: only the program's main thread
    // answers it. The script goes on once the answer has come to the page, still covered.
    bool busy = false, asked = false, answered = false, closing = false, closeAsked = false, closedWhileWriting = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (busy || !std::filesystem::exists(ui / "started") || std::filesystem::exists(ui / "go")) return;
        busy = true;
        const int browserProcess = browser.EnvironmentInterface() ? browser.EnvironmentInterface()->BrowserProcessId() : 0;
        if (closing && !closeAsked) {
            // The user closes the window with the window manager's close button.
            const std::uint32_t window = FindClientWindowOfProcess(browserProcess);
            closeAsked = window != 0 && RequestWindowClose(window);
        } else if (closing) {
            // The script goes on once the window is gone.
            if (browserProcess == 0 || FindClientWindowOfProcess(browserProcess) == 0) {
                closedWhileWriting = !ended;
                kv::test::WriteWholeFile(ui / "go", "1");
            }
        } else if (!asked) {
            asked = browser.ExecuteScriptNoRes(
                "window.kvAnswer = ''; fetch('/still-here.txt').then(r => r.text()).then(t => { window.kvAnswer = t; }); 1");
        } else if (browser.ExecuteScript("window.kvAnswer + ($('.blockUI').length > 0 ? ', bedeckt' : '')", true) ==
                   "Kalvora antwortet, bedeckt") {
            answered = true;
            kv::test::WriteWholeFile(ui / "go", "1");
        }
        busy = false;
    });
    watcher.start(50);
    const std::string written = (FDir / "RechnungRE-1001.xml").string();
    FDialogs->Answers.push_back({written, false});
    ListAction(standard, "zugferdxml");
    ASSERT_TRUE(WaitForPopups(1));
    EXPECT_EQ(Popups().back(), "success: XML-Datei erfolgreich erstellt.");
    EXPECT_TRUE(answered) << "the page's request waited for the script";
    ASSERT_TRUE(std::filesystem::exists(written));
    EXPECT_TRUE(TEInvoiceTest::IsCIIInvoiceText(kv::test::ReadWholeFile(written)));
    EXPECT_TRUE(FMessages.empty()) << FMessages.front();

    // Closed while the next one is written: the program ends once the file is whole and stored.
    std::filesystem::remove(ui / "started");
    std::filesystem::remove(ui / "go");
    kv::test::ExecSql(FProject, "UPDATE Documents SET DocumentAsXML=''");
    closing = true;
    FDialogs->Answers.push_back({second, false});
    ListAction(xrechnung, "xrechnung", true);
    ASSERT_TRUE(Pump([&] { return ended; })) << "the program ends";
    EXPECT_TRUE(closedWhileWriting) << "the window was closed while the script ran";
    ASSERT_TRUE(writtenWhenEnded);
    const std::string xml = kv::test::ReadWholeFile(second);
    EXPECT_NE(xml.find("xrechnung_3.0"), std::string::npos) << xml.substr(0, 400);
    EXPECT_FALSE(std::filesystem::exists(second + ".part"));
    EXPECT_EQ(storedWhenEnded, TEInvoiceTest::CompactXML(xml)) << "the document keeps its invoice";
    FMain.reset();
}

TEST_F(DocumentOutput, AnInvoiceTheRulesRefuseWritesNoFileAndTellsWhatToEnter) {
    // A seller without VAT identifier and tax number: the rules refuse the invoice before it leaves
    // (BR-CO-26, BR-S-02), so neither the hybrid PDF nor the XML is written, whether or not the check
    // after saving is asked for.
    kv::test::ExecSql(FProject, "UPDATE SellerSettings SET CompanyVA='', CompanyFC=''");
    Start();
    OpenList("Invoice");
    const std::int64_t standard = FFixture.Documents.at("standard19");
    TReportWindowReader reports(*FMain);
    const std::string missing = "die USt-IdNr. oder die Steuernummer Ihrer Firma: Meine Firma \xE2\x80\xBA Steuern und "
                                "Bank \xE2\x80\xBA \xE2\x80\x9EUSt-IdNr.\xE2\x80\x9C oder \xE2\x80\x9ESteuernummer\xE2\x80\x9C";
    std::size_t popups = 0;
    for (const auto& [action, validate] : std::vector<std::pair<std::string, bool>>{
             {"zugferd", true}, {"zugferdxml", false}, {"xrechnung", true}}) {
        SCOPED_TRACE(action);
        FMessages.clear();
        const std::string file = (FDir / (action == "zugferd" ? "r.pdf" : "r-" + action + ".xml")).string();
        FDialogs->Answers.push_back({file, validate});
        const std::int64_t document = action == "xrechnung" ? FFixture.Documents.at("xrechnung") : standard;
        // The list may still be drawing its rows again after the last action.
        ASSERT_TRUE(Pump([&] {
            return Script("jQuery.active === 0 && $('#documents tbody tr[id=\"" + std::to_string(document) +
                          "\"] button.actionmenu').length") == "1";
        }));
        ListAction(document, action);
        ASSERT_TRUE(WaitForPopups(++popups));
        ASSERT_EQ(FMessages.size(), 1u) << "the program's message box shows the list";
        EXPECT_EQ(FMessages[0].rfind(" 422 E-Rechnung unvollst\xC3\xA4ndig", 0), 0u) << FMessages[0];
        EXPECT_NE(FMessages[0].find(missing), std::string::npos) << FMessages[0];
        EXPECT_NE(FMessages[0].find("BR-CO-26"), std::string::npos) << FMessages[0];
        EXPECT_EQ(Popups().back().rfind(std::string("error: ") + (action == "zugferd" ? "PDF" : "XML") +
                                            "-Datei konnte nicht erstellt werden.",
                                        0),
                  0u)
            << Popups().back();
        EXPECT_NE(Popups().back().find(missing), std::string::npos) << Popups().back();
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_FALSE(std::filesystem::exists(file + ".part"));
        EXPECT_TRUE(Pump([&] { return !PageBlocked(); }));
    }
    EXPECT_TRUE(reports.Texts.empty()) << "nothing was written, so nothing was checked";
    EXPECT_TRUE(FSignature->Files.empty());
    EXPECT_EQ(StoredXML(standard), "");
    EXPECT_FALSE(std::filesystem::exists(FDir / "opened.txt"));
}

// A refused XRechnung (the buyer has no Leitweg-ID) leaves its red message standing; a later
// successful output of the same document settles it, so the user does not read a failure above the
// success. Another document's failure stays, and so does the success.
TEST_F(DocumentOutput, ASuccessfulOutputSettlesTheFailuresOfEarlierOutputsOfItsDocument) {
    Start();
    OpenList("Invoice");
    const std::int64_t standard = FFixture.Documents.at("standard19");
    const std::int64_t mixed = FFixture.Documents.at("mixed");
    const std::string failure = "error: XML-Datei konnte nicht erstellt werden.";
    const std::string standing = "JSON.stringify($('#messagepopups .messagepopup').map(function() {"
                                 " return this.className + ': ' + $(this).text().replace(/^\u00D7/, ''); }).get())";
    const auto shown = [&] {
        const auto list = nlohmann::json::parse(Script(standing), nullptr, false);
        return list.is_array() ? list.get<std::vector<std::string>>() : std::vector<std::string>{};
    };
    std::size_t popups = 0;
    for (const std::int64_t refused : {standard, mixed}) {
        FDialogs->Answers.push_back({(FDir / ("x" + std::to_string(refused) + ".xml")).string(), false});
        ListAction(refused, "xrechnung");
        ASSERT_TRUE(WaitForPopups(++popups));
        EXPECT_EQ(Popups().back().rfind(failure, 0), 0u) << Popups().back();
        EXPECT_NE(Popups().back().find("Leitweg-ID"), std::string::npos) << Popups().back();
    }
    ASSERT_EQ(FMessages.size(), 2u) << "each refusal in the program's box";
    const std::vector<std::string> failures = shown();
    ASSERT_EQ(failures.size(), 2u) << "both failures stand";
    for (const std::string& message : failures) EXPECT_EQ(message.rfind("messagepopup error: ", 0), 0u) << message;

    const std::string file = (FDir / "RechnungRE-1001.xml").string();
    FDialogs->Answers.push_back({file, false});
    ListAction(standard, "zugferdxml");
    ASSERT_TRUE(WaitForPopups(++popups));
    EXPECT_EQ(Popups().back(), "success: XML-Datei erfolgreich erstellt.");
    EXPECT_TRUE(std::filesystem::exists(file));
    // The success fades after 5 s; on a busy machine it may be gone by the time the page is read.
    const std::vector<std::string> after = shown();
    ASSERT_TRUE(after.size() == 1u || after.size() == 2u) << testing::PrintToString(after);
    EXPECT_EQ(after[0], failures[1]) << "the other invoice's failure stays";
    EXPECT_NE(after[0].find("RE-1002"), std::string::npos) << after[0];
    if (after.size() == 2u) {
        EXPECT_EQ(after[1].rfind("messagepopup success", 0), 0u) << after[1];
        EXPECT_NE(after[1].find("XML-Datei erfolgreich erstellt."), std::string::npos) << after[1];
    }
    kv::test::SaveScreenshot(FMain->mainEdgeBrowser(), "output-success-settles-failure");
}

TEST_F(DocumentOutput, TheSettingsPageChecksAndShowsEInvoiceFiles) {
    // The first line of the standard invoice carries a note with markup characters, stored as the
    // pages store what is typed.
    const std::string standard = std::to_string(FFixture.Documents.at("standard19"));
    auto positions = nlohmann::json::parse(kv::appdata::Base64DecodeString(
        kv::test::SqlFirstValue(FProject, "SELECT DocumentPositions FROM Documents WHERE ID=" + standard)));
    positions[0]["PositionNote"] = "\xC3\x96l &amp; Wasser &lt;nicht&gt; mischen";
    kv::test::ExecSql(FProject, "UPDATE Documents SET DocumentPositions='" +
                                    kv::appdata::Base64EncodeString(positions.dump()) + "' WHERE ID=" + standard);
    Start();
    // A good invoice and a broken copy.
    const std::string good = (FDir / "gut.xml").string(), broken = (FDir / "kaputt.xml").string(),
                      hybrid = (FDir / "hybrid.PDF").string(), withAttribute = (FDir / "merkmal.xml").string();
    OpenList("Invoice");
    FDialogs->Answers.push_back({good, false});
    ListAction(FFixture.Documents.at("standard19"), "zugferdxml");
    ASSERT_TRUE(WaitForPopups(1));
    FDialogs->Answers.push_back({hybrid, false});
    ListAction(FFixture.Documents.at("xrechnung"), "xrechnungpdf");
    ASSERT_TRUE(WaitForPopups(2));
    const std::string xml = kv::test::ReadWholeFile(good);
    // The good invoice as another seller's program writes it, with an attribute of the first line's item.
    const std::string description = "J\xC3\xA4hrliche Inspektion der Anlage</ram:Description>";
    ASSERT_NE(xml.find(description), std::string::npos);
    kv::test::WriteWholeFile(withAttribute, std::string(xml).insert(xml.find(description) + description.size(),
                                                                    "<ram:ApplicableProductCharacteristic><ram:Description>Farbe"
                                                                    "</ram:Description><ram:Value>rot</ram:Value>"
                                                                    "</ram:ApplicableProductCharacteristic>"));
    ASSERT_NO_FATAL_FAILURE(WriteBrokenCopy(good, broken));
    // Files that hold no invoice to read: an empty one, a PDF without an embedded invoice or with an
    // empty one, XML nested deeper than the parser follows, XML in an encoding the parser does not
    // know, and XML written in Latin-1 that names no encoding or names UTF-8.
    const std::string empty = (FDir / "leer.xml").string(), plain = (FDir / "ohne-rechnung.pdf").string(),
                      deep = (FDir / "tief.xml").string(), emptyInside = (FDir / "leere-rechnung.pdf").string(),
                      unknownEncoding = (FDir / "kodierung.xml").string(), latin1 = (FDir / "latin1.xml").string(),
                      latin1AsUTF8 = (FDir / "latin1-utf8.xml").string();
    kv::test::WriteWholeFile(empty, "");
    ASSERT_EQ(kv::test::RunTool("qpdf", "--empty '" + plain + "'").ExitCode, 0);
    ASSERT_EQ(kv::test::RunTool("qpdf", "'" + plain + "' --add-attachment '" + empty +
                                            "' --key=factur-x.xml --filename=factur-x.xml -- '" + emptyInside + "'")
                  .ExitCode,
              0);
    kv::test::WriteWholeFile(unknownEncoding, "<?xml version=\"1.0\" encoding=\"foo-bar\"?>\n<Rechnung/>\n");
    kv::test::WriteWholeFile(latin1, "<?xml version=\"1.0\"?>\n<Rechnung>\n<Name>M\xFCller</Name>\n</Rechnung>\n");
    kv::test::WriteWholeFile(latin1AsUTF8,
                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Rechnung>\n<Name>M\xFCller</Name>\n</Rechnung>\n");
    std::string nested = "<?xml version=\"1.0\"?>\n";
    for (int i = 0; i < 300; ++i) nested += "<a>\n";
    kv::test::WriteWholeFile(deep, nested);
    const std::string noInvoice = "Die Datei enth\xC3\xA4lt keine lesbare E-Rechnung: ",
                      couldNotRun = "\nDie Pr\xC3\xBC" "fung konnte nicht ausgef\xC3\xBC" "hrt werden: ",
                      notEmbedded = "In der PDF-Datei ist keine Rechnung eingebettet (factur-x.xml, xrechnung.xml oder "
                                    "zugferd-invoice.xml).";

    OpenPage("/settings.php", "$(\"button[onclick*=\\\"'KositValidator'\\\"]\").length === 1");
    TReportWindowReader reports(*FMain);
    const std::vector<TCheck> checks = {
        {"KositValidator", good, "KoSIT Validator für ", {"Validation passed"}, {"Validation failed"}},
        {"KositValidator", broken, "KoSIT Validator für ", {"Validation failed"}, {"Validation passed"}},
        {"XsdValidator", good, "Xsd Validator für ", {"Validation passed"}, {"Validation failed"}},
        {"XsdValidator", broken, "Xsd Validator für ", {"Validation failed", "Unbekannt"}, {"Validation passed"}},
        {"KositValidator", hybrid, "KoSIT Validator für ", {"Validation passed", "XRechnung"}, {"Validation failed"}},
        // The readable page of the hybrid's invoice, in German, its umlauts as written.
        {"VisualizePDFXML", hybrid, "Visualisierung für ", {"RE-1005", "Werkstatt Sommer", "K\xC3\xA4ufer"}, {"\xEF\xBF\xBD"}},
        // The line's note and its item's attribute under the item, the note's markup characters as text.
        {"VisualizePDFXML",
         withAttribute,
         "Visualisierung für ",
         {"J\xC3\xA4hrliche Inspektion der Anlage\nBemerkung: \xC3\x96l & Wasser <nicht> mischen\nFarbe: rot"},
         {}},
        // What holds no invoice is refused in German, by the checks and the readable view alike.
        {"KositValidator",
         empty,
         "KoSIT Validator für ",
         {couldNotRun + noInvoice + "Sie ist weder eine XML-Datei noch eine PDF-Datei."},
         {"Validation"}},
        {"KositValidator", plain, "KoSIT Validator für ", {couldNotRun + noInvoice + notEmbedded}, {"Validation"}},
        {"VisualizePDFXML", plain, "Visualisierung für ", {"\n" + noInvoice + notEmbedded}, {"PDF has"}},
        {"VisualizePDFXML",
         deep,
         "Visualisierung für ",
         {"\n" + noInvoice + "Die XML-Daten sind ab Zeile 259 tiefer als 256 Ebenen verschachtelt."},
         {"XML_PARSE_HUGE", "line"}},
        {"VisualizePDFXML",
         emptyInside,
         "Visualisierung für ",
         {"\n" + noInvoice + "Die in der PDF-Datei eingebettete Datei factur-x.xml ist leer."},
         {"qpdf"}},
        {"VisualizePDFXML",
         unknownEncoding,
         "Visualisierung für ",
         {"\n" + noInvoice + "Sie nennt in ihrer XML-Deklaration die unbekannte Zeichenkodierung \xE2\x80\x9E" "foo-bar\xE2\x80\x9C."},
         {"weder"}},
        {"VisualizePDFXML",
         latin1,
         "Visualisierung für ",
         {"\n" + noInvoice + "Sie ist ab Zeile 3 nicht in UTF-8 kodiert und gibt keine Zeichenkodierung an."},
         {"indicate encoding", "Bytes"}},
        {"VisualizePDFXML",
         latin1AsUTF8,
         "Visualisierung für ",
         {"\n" + noInvoice + "Sie ist ab Zeile 3 nicht in UTF-8 kodiert, obwohl ihre XML-Deklaration UTF-8 angibt."},
         {"indicate encoding", "Bytes"}},
    };
    ExpectReports(reports, checks);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(Pump([&] { return !PageBlocked(); }));
    // Cancelling the dialog shows nothing: the report of the check after it is the only new one.
    const std::size_t shown = reports.Texts.size();
    ASSERT_TRUE(kv::test::MouseClick(FMain->mainEdgeBrowser(), "button[onclick*=\"'XsdValidator'\"]"));
    ASSERT_TRUE(Pump([&] { return FDialogs->Proposed.size() == checks.size() + 3; }));
    ASSERT_TRUE(Pump([&] { return !PageBlocked(); }));
    FDialogs->Answers.push_back({good});
    ASSERT_TRUE(kv::test::MouseClick(FMain->mainEdgeBrowser(), "button[onclick*=\"'XsdValidator'\"]"));
    ASSERT_TRUE(Pump([&] {
        return reports.Texts.size() > shown && reports.Captions.back() == "Xsd Validator für " + good;
    }));
    ASSERT_TRUE(Pump([&] { return !PageBlocked(); }));
    EXPECT_EQ(reports.Texts.size(), shown + 1);
    EXPECT_TRUE(FMessages.empty()) << FMessages.front();
}

// A file that is not well-formed, or well-formed XML that is no CII invoice, fails the check on the
// settings page with findings in German, and the readable view gives the first of them as its reason:
// what is wrong and on which line.
TEST_F(DocumentOutput, ABrokenFileGetsTheSameGermanReasonFromTheCheckAndTheView) {
    Start();
    OpenPage("/settings.php", "$(\"button[onclick*=\\\"'VisualizePDFXML'\\\"]\").length === 1");
    TReportWindowReader reports(*FMain);
    const std::string noInvoice = "Die Datei enth\xC3\xA4lt keine lesbare E-Rechnung: ";
    for (const kv::test::TBrokenXMLFile& broken : kv::test::BrokenXMLFiles()) {
        SCOPED_TRACE(broken.Name);
        const std::string file = (FDir / broken.Name).string();
        kv::test::WriteWholeFile(file, broken.Content);
        ReportFor(reports, "KositValidator", file);
        if (HasFatalFailure()) return;
        EXPECT_EQ(ReportedErrorRows(reports.Texts.back()), broken.Findings) << reports.Texts.back();
        EXPECT_NE(reports.Texts.back().find("\nValidation failed\n"), std::string::npos) << reports.Texts.back();
        ReportFor(reports, "VisualizePDFXML", file);
        if (HasFatalFailure()) return;
        EXPECT_EQ(LastLine(reports.Texts.back()), noInvoice + broken.Findings.front().second) << reports.Texts.back();
    }
    ASSERT_TRUE(Pump([&] { return !PageBlocked(); }));
    EXPECT_TRUE(FMessages.empty()) << FMessages.front();
}

// Variables of the user's session named like the rule set the check once took from its environment
// and like the schema folder it once read there change nothing, and neither do those that name PHP
// settings prepending a passing report to every page (PHPRC, PHP_INI_SCAN_DIR, and DOCUMENT_ROOT
// above the UI folder with its .user.ini): the invoice is checked before it is written and after,
// and the settings page's checks give the verdicts they give without them.
TEST_F(DocumentOutput, TheSessionsVariablesDoNotSteerTheChecks) {
    std::filesystem::create_directory(FDir / "leer");
    const std::filesystem::path settings = kv::test::WritePrependingPHPSettings(FDir / "sitzung");
    const std::filesystem::path ui = kv::test::UIFolderInside(settings, KV_WEB_FOLDER);
    std::map<std::string, std::optional<std::string>> variables{{"Scenario", "XRechnung"},
                                                                {"KV_CII_SCHEMA_DIR", (FDir / "leer").string()}};
    for (const kv::test::TInheritedPHPEntry& entry : kv::test::PHPSettingsEntries(settings))
        variables[entry.Name] = entry.Value;
    const kv::test::TScopedEnvironment session(variables);
    Start(ui.string());
    TReportWindowReader reports(*FMain);
    const std::string good = (FDir / "gut.xml").string(), broken = (FDir / "kaputt.xml").string();
    OpenList("Invoice");
    FDialogs->Answers.push_back({good, true});
    ListAction(FFixture.Documents.at("standard19"), "zugferdxml");
    ASSERT_TRUE(WaitForPopups(1));
    EXPECT_EQ(Popups().back(), "success: XML-Datei erfolgreich erstellt. Die XML-Daten wurden erfolgreich validiert.");
    EXPECT_TRUE(reports.Texts.empty()) << "the check after writing passed, so it showed no report";
    ASSERT_TRUE(std::filesystem::exists(good));
    ASSERT_NO_FATAL_FAILURE(WriteBrokenCopy(good, broken));

    OpenPage("/settings.php", "$(\"button[onclick*=\\\"'KositValidator'\\\"]\").length === 1");
    ExpectReports(reports, {
        {"KositValidator", good, "KoSIT Validator für ", {"Validation passed"}, {"Validation failed", "BR-DE-"}},
        {"KositValidator", broken, "KoSIT Validator für ", {"Validation failed", "CII-D16B-XSD"}, {"Validation passed"}},
        {"XsdValidator", good, "Xsd Validator für ", {"Validation passed"}, {"Validation failed"}},
        {"XsdValidator", broken, "Xsd Validator für ", {"Validation failed", "Unbekannt"}, {"Validation passed"}},
    });
    if (HasFatalFailure()) return;
    EXPECT_TRUE(Pump([&] { return !PageBlocked(); }));
    EXPECT_TRUE(FMessages.empty()) << FMessages.front();
}

// The readable view of a large invoice: its page is too long for the pop-up's address, so it goes to
// the pop-up as its text; a page too large for that as well is not shown, and the message says why and
// sends the user to the rule check, which gives a verdict for every valid invoice up to the limit.
TEST_F(DocumentOutput, TheReadableViewOfALargeInvoiceShowsOrSaysWhyNot) {
    Start();
    const std::string small = (FDir / "klein.xml").string();
    OpenList("Invoice");
    FDialogs->Answers.push_back({small, false});
    ListAction(FFixture.Documents.at("xrechnung"), "xrechnung");
    ASSERT_TRUE(WaitForPopups(1));
    KV_EXPECT_EINVOICE_PASSES(small, true);
    // The invoice with its first line repeated up to about 11 MB and 17 MB.
    const std::string xml = kv::test::ReadWholeFile(small);
    const std::string open = "<ram:IncludedSupplyChainTradeLineItem>", close = "</ram:IncludedSupplyChainTradeLineItem>";
    const std::size_t begin = xml.find(open), end = xml.find(close) + close.size();
    ASSERT_NE(begin, std::string::npos);
    const std::string line = xml.substr(begin, end - begin);
    const auto Large = [&](std::size_t bytes, const std::string& name) {
        std::string copies;
        while (copies.size() + xml.size() < bytes) copies += line;
        const std::string file = (FDir / name).string();
        kv::test::WriteWholeFile(file, xml.substr(0, end) + copies + xml.substr(end));
        return file;
    };
    const std::string large = Large(11u << 20, "gross.xml");
    // Just under the limit: the program's own invoice, its lines with their article numbers repeated
    // up to 23 MB and its totals made to match, a valid invoice.
    const std::string huge = (FDir / "riesig.xml").string();
    const kv::test::TToolRun grown = kv::test::RunTool(
        "python3", "'" KV_LARGE_INVOICE_SCRIPT "' '" + small + "' '" + huge + "' own --bytes " + std::to_string(23u << 20));
    ASSERT_EQ(grown.ExitCode, 0) << grown.Errors;

    OpenPage("/settings.php", "$(\"button[onclick*=\\\"'VisualizePDFXML'\\\"]\").length === 1");
    TReportWindowReader reports(*FMain);
    for (const std::string& file : {small, large}) {
        SCOPED_TRACE(file);
        const std::size_t before = reports.Texts.size();
        FDialogs->Answers.push_back({file});
        ASSERT_TRUE(kv::test::MouseClick(FMain->mainEdgeBrowser(), "button[onclick*=\"'VisualizePDFXML'\"]"));
        ASSERT_TRUE(Pump([&] { return reports.Texts.size() > before; }));
        EXPECT_EQ(reports.Captions.back(), "Visualisierung f\xC3\xBCr " + file);
        EXPECT_NE(reports.Texts.back().find("RE-1005"), std::string::npos);
        EXPECT_NE(reports.Texts.back().find("Reparatur Heizungsanlage"), std::string::npos);
        ASSERT_TRUE(Pump([&] { return !PageBlocked(); }));
    }
    EXPECT_GT(reports.Texts.back().size(), reports.Texts.front().size() * 100) << "the large invoice's lines all show";
    EXPECT_TRUE(FMessages.empty()) << FMessages.front();

    const std::size_t shown = reports.Texts.size();
    FDialogs->Answers.push_back({huge});
    ASSERT_TRUE(kv::test::MouseClick(FMain->mainEdgeBrowser(), "button[onclick*=\"'VisualizePDFXML'\"]"));
    ASSERT_TRUE(Pump([&] { return !FMessages.empty(); }));
    const std::string before = "Die lesbare Ansicht dieser Rechnung ist mit ",
                      after = " MB zu gro\xC3\x9F f\xC3\xBCr das Anzeigefenster (h\xC3\xB6" "chstens 2 MB). Pr\xC3\xBC" "fen Sie "
                              "die Rechnung mit dem KoSIT Validator oder \xC3\xB6" "ffnen Sie die Datei in einem anderen Programm.";
    ASSERT_GT(FMessages[0].size(), before.size() + after.size()) << FMessages[0];
    EXPECT_EQ(FMessages[0].substr(0, before.size()), before) << FMessages[0];
    EXPECT_EQ(FMessages[0].substr(FMessages[0].size() - after.size()), after) << FMessages[0];
    EXPECT_TRUE(std::regex_match(FMessages[0].substr(before.size(), FMessages[0].size() - before.size() - after.size()),
                                 std::regex("[0-9]+,[0-9]")))
        << FMessages[0];
    EXPECT_TRUE(Pump([&] { return !PageBlocked(); }));
    EXPECT_EQ(reports.Texts.size(), shown);
    // The check it sends the user to gives its verdict.
    ReportFor(reports, "KositValidator", huge);
    if (HasFatalFailure()) return;
    EXPECT_EQ(reports.Captions.back(), "KoSIT Validator f\xC3\xBCr " + huge);
    EXPECT_NE(reports.Texts.back().find("Validation passed"), std::string::npos) << reports.Texts.back().substr(0, 3000);
    EXPECT_EQ(FMessages.size(), 1u);

    // A file above the size up to which every invoice gets a verdict is refused by the readable view and
    // by the check at once, with that size.
    std::string padded = kv::test::ReadWholeFile(Large(24u << 20, "zu-gross.xml"));
    padded.append((25u << 20) - padded.size(), '\n');
    const std::string tooLarge = (FDir / "zu-gross.xml").string();
    kv::test::WriteWholeFile(tooLarge, padded);
    const std::string refusal = "Die Datei ist mit 25 MB zu gro\xC3\x9F: E-Rechnungen werden gepr\xC3\xBC" "ft und angezeigt "
                                "als XML-Datei bis 24 MB und als PDF-Datei bis 64 MB mit einer eingebetteten Rechnung "
                                "bis 24 MB.";
    struct TCheck {
        std::string Button, File, Expected;
    } checks[] = {
        {"VisualizePDFXML", tooLarge, "\n" + refusal},
        {"KositValidator", tooLarge, "\nDie Pr\xC3\xBC" "fung konnte nicht ausgef\xC3\xBC" "hrt werden: " + refusal},
    };
    for (const TCheck& c : checks) {
        SCOPED_TRACE(c.Button + " " + c.File);
        ReportFor(reports, c.Button, c.File);
        if (HasFatalFailure()) return;
        EXPECT_NE(reports.Texts.back().find(c.Expected), std::string::npos) << reports.Texts.back().substr(0, 3000);
    }
    EXPECT_EQ(FMessages.size(), 1u);
}

// On a machine without PHP's CGI program an e-invoice action names the package and the command that
// installs it, as the start box does, before the runner's own text; nothing is written.
TEST_F(DocumentOutput, AnEInvoiceActionWithoutPHPNamesThePackageToInstall) {
    Start();
    OpenList("Invoice");
    // No folder of this PATH holds php-cgi: the action looks for it when it runs.
    const kv::test::TScopedEnvironment withoutPHP({{"PATH", FDir.Path().string()}});
    const std::string file = (FDir / "ohne-php.xml").string();
    FDialogs->Answers.push_back({file, false});
    ListAction(FFixture.Documents.at("standard19"), "zugferdxml");
    ASSERT_TRUE(WaitForPopups(1));
    EXPECT_EQ(Popups().back(),
              "error: XML-Datei konnte nicht erstellt werden. Das Paket php8.2-cgi (PHP f\xC3\xBCr die Seiten) ist nicht "
              "installiert; installieren Sie es zum Beispiel mit: sudo apt install php8.2-cgi\nCan't run CGI command  " +
                  std::string(KV_WEB_FOLDER) + "/zugferdcreate.php ==> No such file or directory");
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(DocumentOutput, TheWindowKeepsWorkingWhileAnEInvoiceScriptRuns) {
    // A stand-in for the readable view that goes on only once the test's timer, which runs only
    // while the program processes its messages, has seen it start (it gives up after 40 s).
    const auto ui = FDir / "ui";
    std::filesystem::create_directory(ui);
    for (const auto& entry : std::filesystem::directory_iterator(KV_WEB_FOLDER))
        if (entry.path().filename() != "documentreader.php")
            std::filesystem::create_symlink(entry.path(), ui / entry.path().filename());
    kv::test::WriteWholeFile(ui / "documentreader.php",
                             "<?php\nfile_put_contents(__DIR__ . '/started.txt', '1');\n"
                             "for ($i = 0; $i < 400 && !is_file(__DIR__ . '/go.txt'); $i++) usleep(100000);\n"
                             "header('Content-Type: text/html; charset=utf-8');\n"
                             "echo is_file(__DIR__ . '/go.txt') ? '<p>Das Fenster arbeitete weiter.</p>'"
                             " : '<p>Das Fenster stand still.</p>';\n");
    Start(ui.string());
    OpenPage("/settings.php", "$(\"button[onclick*=\\\"'VisualizePDFXML'\\\"]\").length === 1");
    TReportWindowReader reports(*FMain);
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (std::filesystem::exists(ui / "started.txt")) kv::test::WriteWholeFile(ui / "go.txt", "1");
    });
    watcher.start(50);
    const std::string file = (FDir / "rechnung.xml").string();
    kv::test::WriteWholeFile(file, "<x/>");
    FDialogs->Answers.push_back({file});
    ASSERT_TRUE(kv::test::MouseClick(FMain->mainEdgeBrowser(), "button[onclick*=\"'VisualizePDFXML'\"]"));
    ASSERT_TRUE(Pump([&] { return !reports.Texts.empty(); }));
    EXPECT_NE(reports.Texts.back().find("Das Fenster arbeitete weiter."), std::string::npos) << reports.Texts.back();
    EXPECT_TRUE(Pump([&] { return !PageBlocked(); }));
}

TEST_F(DocumentOutput, TheCheckDecidesByItsVerdictNeverByTheReportText) {
    // The laid-out UI folder with a stand-in for the KoSIT check whose verdict the test sets; its
    // report always reads like a pass.
    const auto ui = FDir / "ui";
    std::filesystem::create_directory(ui);
    for (const auto& entry : std::filesystem::directory_iterator(KV_WEB_FOLDER))
        if (entry.path().filename() != "KositValidator.php")
            std::filesystem::create_symlink(entry.path(), ui / entry.path().filename());
    kv::test::WriteWholeFile(ui / "KositValidator.php",
                             "<?php\nheader('X-Kalvora-Verdict: ' . trim(file_get_contents(__DIR__ . '/verdict.txt')));\n"
                             "echo '<html><body><h2>Validation passed</h2><p>Bericht der Ersatzpr\xC3\xBC" "fung</p></body></html>';\n");
    Start(ui.string());
    OpenList("Invoice");
    TReportWindowReader reports(*FMain);
    const std::int64_t standard = FFixture.Documents.at("standard19");
    struct TCase {
        std::string Verdict, Note;
        bool Window;
    };
    std::size_t popups = 0;
    for (const TCase& c : {TCase{"fail", " Die XML-Daten sind NICHT valide.", true},
                           TCase{"pass", " Die XML-Daten wurden erfolgreich validiert.", false}}) {
        SCOPED_TRACE(c.Verdict);
        kv::test::WriteWholeFile(ui / "verdict.txt", c.Verdict + "\n");
        kv::test::ExecSql(FProject, "UPDATE Documents SET DocumentAsXML=''");
        const std::string file = (FDir / (c.Verdict + ".xml")).string();
        FDialogs->Answers.push_back({file, true});
        const std::size_t windows = reports.Texts.size();
        ListAction(standard, "zugferdxml");
        ASSERT_TRUE(WaitForPopups(++popups));
        EXPECT_EQ(Popups().back(), "success: XML-Datei erfolgreich erstellt." + c.Note);
        EXPECT_NE(StoredXML(standard), "") << "the XML file's invoice is kept whatever the check says";
        EXPECT_EQ(reports.Texts.size(), windows + (c.Window ? 1 : 0));
        if (c.Window) {
            EXPECT_EQ(reports.Captions.back(), "KoSIT Validator f\xC3\xBCr " + file);
            EXPECT_NE(reports.Texts.back().find("Bericht der Ersatzpr\xC3\xBC" "fung"), std::string::npos);
        }
    }
    // A hybrid PDF the check finds invalid keeps no XML with its document; a passing one does.
    for (const TCase& c : {TCase{"fail", " Die XML-Daten sind NICHT valide.", true},
                           TCase{"pass", " Die XML-Daten wurden erfolgreich validiert.", false}}) {
        SCOPED_TRACE("hybrid " + c.Verdict);
        kv::test::WriteWholeFile(ui / "verdict.txt", c.Verdict + "\n");
        kv::test::ExecSql(FProject, "UPDATE Documents SET DocumentAsXML=''");
        const std::string file = (FDir / (c.Verdict + ".pdf")).string();
        FDialogs->Answers.push_back({file, true});
        ListAction(standard, "zugferd");
        ASSERT_TRUE(WaitForPopups(++popups));
        EXPECT_EQ(Popups().back(), "success: PDF-Datei erfolgreich erstellt." + c.Note);
        EXPECT_TRUE(std::filesystem::exists(file));
        EXPECT_EQ(StoredXML(standard).empty(), c.Verdict == "fail");
    }
}

}  // namespace
}  // namespace kv::host
