// The program's mail commands end to end: the real pages of the laid-out UI folder in the main
// window on a virtual screen, a real project with e-invoice-ready documents, the main window's mail
// actions as the program registers them, and the test mail server (and OAuth2 server) on loopback.
// The user's clicks run the pages' own scripts, so the server gets what the real pages send.

#include "host/commands/main_window_mail_actions.h"
#include "host/main_window/main_window.h"

#include "host/einvoice/einvoice_reader.h"
#include "host/browser/ui_origin.h"
#include "host/windows/x11_windows.h"
#include "tests/e2e_mainwin/qt_suite_screen.h"
#include "tests/e2e_mainwin/mainwin_fixture.h"
#include "tests/einvoice/einvoice_fixture.h"

#include "appdata/script_quoting.h"
#include "base/base64.h"
#include "base/message_box.h"
#include "base/registry_ini_file.h"
#include "base/shell_execute.h"
#include "base/show_message.h"
#include "base/ui/qt_event_loop.h"
#include "mail/mail_send_class.h"
#include "oauth_net/oauth2/oauth2_manager.h"
#include "oauth_net/oauth2/oauth2_secret_store.h"
#include "oauth_net/oauth2/oauth2_token_provider.h"
#include "oauth_net/oauth2/ui/oauth2_wait_wnd.h"
#include "tests/support/environment.h"
#include "tests/support/free_port.h"
#include "tests/support/mail_peers.h"
#include "tests/support/oauth2_mock_provider.h"
#include "tests/support/page_question.h"
#include "tests/support/sqlite_file.h"
#include "tests/support/test_certificate.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QApplication>
#include <QTimer>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

namespace kv::host {
namespace {

using namespace std::chrono_literals;
using kv::test::FreeLoopbackPort;
using kv::test::Pump;
using nlohmann::json;

const std::string kSent = "success: Die Nachricht wurde erfolgreich versendet.";
const std::string kErrorLead = "error: Beim Versenden der E-Mail ist ein Fehler aufgetreten:\n\n";

// Records every message popup a page shows, also those that fade out again by themselves.
const char* kPopupRecorder = R"(
window.kvSeen = [];
new MutationObserver(function() {
  document.querySelectorAll('#messagepopups .messagepopup').forEach(function(box) {
    if (box.kvSeen) return;
    box.kvSeen = true;
    var kind = ['success', 'error', 'alert', 'info', 'normal'].find(function(k) { return box.classList.contains(k); });
    window.kvSeen.push(kind + ': ' + box.textContent.replace(/^\u00D7/, ''));
  });
}).observe(document.body, {childList: true, subtree: true});
true)";

class MailEndToEnd : public kv::test::TScreenSuite {
protected:
    static void SetUpTestSuite() {
        TScreenSuite::SetUpTestSuite();
        // As the program does at its start.
        kv::net::InstallOAuth2WaitWindow();
    }

    void SetUp() override {
        ASSERT_FALSE(FQt->Display().empty()) << "no virtual screen (its error output says why)";
        FEnvironment = std::make_unique<kv::test::TScopedEnvironment>(
            std::map<std::string, std::optional<std::string>>{{"XDG_CONFIG_HOME", (FDir / "config").string()},
                                                              {"XDG_DATA_HOME", (FDir / "data").string()}});
        kv::net::SetSecretStore(std::make_shared<kv::net::TSecretFileStore>(FDir / "secrets.json"));
        FMessageRecorder = std::make_unique<kv::test::TMessageRecorder>(FMessages, [] { return kv::base::idNo; });

        FProject = (FDir / "firma.kv").string();
        FDocuments = kv::test::CreateEInvoiceFixture(FProject).Documents;
        kv::test::RememberRecentProject(FProject);
    }
    void TearDown() override {
        FMain.reset();
        FMessageRecorder.reset();
        kv::base::SetDocumentOpener("xdg-open");
        kv::net::SetSecretStore(nullptr);
        FEnvironment.reset();
    }

    // The program's main window on the laid-out UI folder (or another), with the mail actions the
    // program plugs in (their sends start from base: DNS and mail hosts of a test).
    void Start(const std::string& uiFolder = KV_WEB_FOLDER, kv::mail::TMailSendEnvironment base = {}) {
        Show(std::make_unique<TMain>(Options(uiFolder)), [&](TMain& main) {
            return std::make_shared<TMainMailActions>(main, std::move(base));
        });
    }
    static TMainOptions Options(const std::string& uiFolder = KV_WEB_FOLDER) {
        TMainOptions options;
        options.UIRootFolder = uiFolder + "/";
        return options;
    }
    // Shows main with the mail actions made for it.
    void Show(std::unique_ptr<TMain> main, const std::function<std::shared_ptr<IMailActions>(TMain&)>& mailActions) {
        FMain = std::move(main);
        FMain->SetMailActions(mailActions(*FMain));
        ASSERT_TRUE(FMain->FormShow());
        ASSERT_TRUE(kv::test::WaitForDashboard(*FMain)) << FMain->mainEdgeBrowser().LocationURL();
        ASSERT_EQ(FMain->ProjectFileName(), FProject);
    }

    std::string Script(const std::string& javaScript) {
        return FMain->mainEdgeBrowser().ExecuteScript(javaScript, true);
    }
    bool WaitFor(const std::string& expression) {
        return Pump([&] { return Script("String(!!(" + expression + "))") == "true"; });
    }
    // Shows a page of the program in the main window and waits until its requests are done.
    void Open(const std::string& path) {
        // Marks the page shown now, so a load of the same address is told from it.
        Script("window.kvLeaving = true; true");
        FMain->mainEdgeBrowser().Navigate(std::string(UIOrigin) + path);
        ASSERT_TRUE(Pump([&] {
            return FMain->mainEdgeBrowser().LocationURL() == std::string(UIOrigin) + path &&
                   Script("String(window.kvLeaving === undefined && document.readyState === 'complete' && "
                          "window.jQuery !== undefined && jQuery.active === 0)") == "true";
        })) << path;
        ASSERT_EQ(Script(kPopupRecorder), "true");
    }
    // One press of Return in the page's focused element, as the keyboard gives it.
    void PressReturn() { kv::test::PressEnter(FMain->mainEdgeBrowser()); }
    // A click of the mouse on the element's middle, as the user gives it.
    void Click(const std::string& id) {
        ASSERT_TRUE(kv::test::MouseClick(FMain->mainEdgeBrowser(), "#" + id)) << id << " is not on the page";
    }
    // The field's text replaced as the user does it: a click into the field, Ctrl+A, typing.
    void Retype(const std::string& id, const std::string& text) {
        Click(id);
        ASSERT_TRUE(WaitFor("document.activeElement && document.activeElement.id === " + json(id).dump()));
        PressKey("a", "KeyA", 65, kCtrl, "selectAll");
        kv::test::TypeText(FMain->mainEdgeBrowser(), text);
        ASSERT_TRUE(WaitFor("$('#" + id + "').val() === " + json(text).dump())) << id;
    }
    // One press of a key in the focused element, with the editing command the keyboard gives it.
    static constexpr int kCtrl = 2;
    void PressKey(const std::string& key, const std::string& code, int keyCode, int modifiers,
                  const std::string& command) {
        json down{{"type", "keyDown"},           {"key", key},           {"code", code},
                  {"windowsVirtualKeyCode", keyCode}, {"modifiers", modifiers}, {"commands", json::array({command})}};
        json up{{"type", "keyUp"}, {"key", key}, {"code", code}, {"windowsVirtualKeyCode", keyCode}, {"modifiers", modifiers}};
        for (const json& event : {down, up})
            FMain->mainEdgeBrowser().DefaultInterface()->CallDevToolsProtocolMethod("Input.dispatchKeyEvent",
                                                                                    event.dump(), nullptr);
    }
    // The caret put where the user puts it in the mail text: into the text, at its start.
    void IntoText() {
        Click("Mailbody");
        ASSERT_TRUE(WaitFor("document.activeElement && document.activeElement.id === 'Mailbody'"));
        PressKey("Home", "Home", 36, kCtrl, "moveToBeginningOfDocument");
        ASSERT_TRUE(WaitFor("$('#Mailbody')[0].selectionStart === 0"));
    }
    // ... then with the arrow keys down to the end of the line that reads line.
    void ToEndOf(const std::string& line) {
        // The caret's line, with "|" after it when the caret stands at its end.
        const std::string caretLine =
            "(function(){ var e = $('#Mailbody')[0], v = e.value, p = e.selectionStart,"
            " s = v.lastIndexOf('\\n', p - 1) + 1, n = v.indexOf('\\n', p);"
            " return v.slice(s, n < 0 ? v.length : n) + (p === (n < 0 ? v.length : n) ? '|' : ''); })()";
        ASSERT_NO_FATAL_FAILURE(IntoText());
        for (int presses = 0; Script(caretLine).rfind(line, 0) != 0; ++presses) {
            ASSERT_LT(presses, 40) << "no line \"" << line << "\" in " << Script("$('#Mailbody').val()");
            const std::string at = Script("String($('#Mailbody')[0].selectionStart)");
            PressKey("ArrowDown", "ArrowDown", 40, 0, "moveDown");
            ASSERT_TRUE(WaitFor("String($('#Mailbody')[0].selectionStart) !== " + json(at).dump()));
        }
        PressKey("End", "End", 35, 0, "moveToEndOfLine");
        ASSERT_TRUE(WaitFor(caretLine + " === " + json(line + "|").dump()));
    }
    void Typed(const std::string& text) {
        kv::test::TypeText(FMain->mainEdgeBrowser(), text);
        ASSERT_TRUE(WaitFor("$('#Mailbody').val().indexOf(" + json(text).dump() + ") !== -1"));
    }
    // The line of the mail text that reads line removed with the keys: selected from its end to its
    // start and deleted, then the line breaks after it.
    static constexpr int kShift = 8;
    void RemoveLine(const std::string& line, int breaks) {
        ASSERT_NO_FATAL_FAILURE(ToEndOf(line));
        const std::string before = Script("$('#Mailbody').val()");
        const std::size_t found = before.find("\n" + line + "\n"), at = found + 1;
        ASSERT_NE(found, std::string::npos) << line;
        PressKey("Home", "Home", 36, kShift, "moveToBeginningOfLineAndModifySelection");
        ASSERT_TRUE(
            WaitFor("(function(){ var e = $('#Mailbody')[0]; return e.value.slice(e.selectionStart, "
                    "e.selectionEnd); })() === " +
                    json(line).dump()));
        PressKey("Backspace", "Backspace", 8, 0, "deleteBackward");
        for (int k = 0; k < breaks; ++k) PressKey("Delete", "Delete", 46, 0, "deleteForward");
        ASSERT_TRUE(WaitFor("$('#Mailbody').val() === " +
                            json(before.substr(0, at) + before.substr(at + line.size() + breaks)).dump()));
    }
    // The text of the mail server took last, with the line ends of the page's text.
    static std::string LastMailText(const kv::test::TSMTPPeer& server) {
        std::string text = kv::test::ReadMailWithPython(server.Received().back().Bytes).value("text", "");
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        return text.substr(0, text.find_last_not_of('\n') + 1);
    }
    // "Meine Firma" saved with a field retyped, as the user corrects it there; waits until the
    // project holds what saved() looks for.
    void SaveSellerField(const std::string& id, const std::string& text, const std::function<bool()>& saved) {
        Open("/settings.php");
        ASSERT_TRUE(WaitFor("$('#CompanyName').val() !== ''"));
        Retype(id, text);
        Click("save");
        ASSERT_TRUE(Pump(saved)) << id << " is not saved";
    }
    std::string StoredAccount() {
        return kv::base::Base64Decode(Sql("SELECT CompanyEMailSettings FROM SellerSettings"));
    }
    void Fill(const std::string& id, const std::string& value) {
        Script("$('#" + id + "').val(" + json(value).dump() + ").trigger('input').trigger('change'); true");
    }
    std::vector<std::string> Popups() {
        const json seen = json::parse(Script("JSON.stringify(window.kvSeen || [])"), nullptr, false);
        return seen.is_array() ? seen.get<std::vector<std::string>>() : std::vector<std::string>{};
    }
    // The next popup after the ones seen so far; empty when none came.
    std::string NextPopup(std::size_t seenBefore) {
        if (!Pump([&] { return Popups().size() > seenBefore; })) return {};
        return Popups()[seenBefore];
    }
    bool Unblocked() { return WaitFor("$('.blockUI').length === 0"); }

    // The account the project's seller mails with, stored as the settings page stores it.
    void StoreAccount(const json& account) {
        kv::test::ExecSql(FProject, "UPDATE SellerSettings SET CompanyEMailSettings = '" +
                                        kv::base::Base64Encode(account.dump()) + "'");
    }
    json PasswordAccount(int port) const {
        return {{"SenderName", "Werkstatt Sommer"},
                {"SenderEMailAddress", "rechnung@werkstatt-sommer.example"},
                {"SMTPServer", "127.0.0.1"},
                {"SMTPPort", port},
                {"SMTPUseSSL", true},
                {"SMTPAuth", true},
                {"SMTPUsername", "sommer"},
                {"SMTPPassword", "Geheim-42"},
                {"OutboxAuthVariant", "0"},
                {"SMTPServerCertificateSHA256", FServerCertificate.SHA256}};
    }
    std::string Sql(const std::string& sql) { return kv::test::SqlFirstValue(FProject, sql); }

    // Sends document id from its mail page with the attachments named by their check box ids
    // (the plain PDF is checked when the page opens); returns the popup that answers.
    std::string MailDocument(std::int64_t id, const std::vector<std::string>& attachments) {
        Open("/mailsend.php?referer=list&ID=" + std::to_string(id));
        EXPECT_TRUE(WaitFor("$('#To').val() !== '' && $('#Subject').val() !== ''"));
        for (const char* flag : {"pdf", "pdfxmlEN16931", "pdfxmlXRechnung3", "xmlEN16931", "xmlXRechnung3"}) {
            const bool wanted = std::find(attachments.begin(), attachments.end(), flag) != attachments.end();
            if (Script(std::string("String($('#") + flag + "').prop('checked'))") != (wanted ? "true" : "false"))
                Click(flag);
        }
        const std::size_t before = Popups().size();
        Click("send");
        return NextPopup(before);
    }

    // Starts the program on a copy of the UI folder whose e-invoice script tells the test it has
    // started and goes on only once the test lets it (UIFolderWithHeldEInvoiceScript), with the
    // account of server stored.
    void StartWithHeldEInvoiceScript(const kv::test::TSMTPPeer& server) {
        FHeldUI = kv::test::UIFolderWithHeldEInvoiceScript(KV_WEB_FOLDER, FDir / "ui");
        StoreAccount(PasswordAccount(server.Port()));
        Start(FHeldUI.string());
    }
    // Mails document id with its PDF and the hybrid EN 16931 PDF, whose e-invoice the script makes.
    void SendWithHybridPDF(std::int64_t id) {
        Open("/mailsend.php?referer=list&ID=" + std::to_string(id));
        ASSERT_TRUE(WaitFor("$('#To').val() !== '' && $('#Subject').val() !== ''"));
        for (const char* flag : {"pdf", "pdfxmlEN16931"})
            if (Script(std::string("String($('#") + flag + "').prop('checked'))") != "true") Click(flag);
        Click("send");
    }
    // The process of the program's browser.
    int BrowserProcess() {
        auto* environment = FMain->mainEdgeBrowser().EnvironmentInterface();
        return environment ? environment->BrowserProcessId() : 0;
    }

    // The settings page filled in as the user does, for a server with a certificate of its own.
    void FillMailSettings(int port, const std::string& password) {
        Open("/settings.php");
        Fill("SenderName", "Werkstatt Sommer");
        Fill("SenderEMailAddress", "rechnung@werkstatt-sommer.example");
        Fill("SMTPServer", "127.0.0.1");
        Fill("SMTPPort", std::to_string(port));
        Fill("SMTPServerCertificateSHA256", ColonNotation(FServerCertificate.SHA256));
        Fill("SMTPUsername", "sommer");
        Fill("SMTPPassword", password);
        for (const char* flag : {"SMTPUseSSL", "SMTPAuth"})
            if (Script(std::string("String($('#") + flag + "').prop('checked'))") != "true") Click(flag);
    }
    static std::string ColonNotation(const std::string& hex) {
        std::string text;
        for (std::size_t i = 0; i < hex.size(); i += 2) text += (i ? ":" : "") + hex.substr(i, 2);
        return text;
    }

    kv::test::TTempDir FDir;
    kv::test::TTestCertificate FServerCertificate =
        kv::test::TTestCertificate::Make(FDir.Path(), "server", "IP:127.0.0.1");
    std::unique_ptr<kv::test::TScopedEnvironment> FEnvironment;
    std::string FProject;
    std::map<std::string, std::int64_t> FDocuments;
    std::unique_ptr<TMain> FMain;
    std::vector<std::string> FMessages;
    std::unique_ptr<kv::test::TMessageRecorder> FMessageRecorder;
    std::filesystem::path FHeldUI;
};

kv::test::TSMTPPeer::TOptions PasswordServer(const kv::test::TTestCertificate& certificate) {
    kv::test::TSMTPPeer::TOptions options;
    options.TLS = "starttls";
    options.User = "sommer";
    options.Password = "Geheim-42";
    options.Mechanisms = "PLAIN LOGIN";
    options.Certificate = &certificate;
    return options;
}

TEST_F(MailEndToEnd, AnInvoiceArrivesWithItsPDFAndEInvoicesAndIsMarkedSeen) {
    kv::test::TSMTPPeer server(PasswordServer(FServerCertificate));
    StoreAccount(PasswordAccount(server.Port()));
    // An invoice to a public buyer: it has the buyer reference XRechnung asks for.
    const std::int64_t id = FDocuments.at("xrechnung");
    const std::string number = Sql("SELECT DocumentNumber FROM Documents WHERE ID=" + std::to_string(id));
    ASSERT_EQ(Sql("SELECT DocumentSeen FROM Documents WHERE ID=" + std::to_string(id)), "0");
    Start();

    EXPECT_EQ(MailDocument(id, {"pdf", "pdfxmlEN16931", "xmlXRechnung3"}), kSent);
    EXPECT_TRUE(Unblocked());
    const std::string to = Script("$('#To').val()");
    const std::string subject = Script("$('#Subject').val()");

    ASSERT_EQ(server.Received().size(), 1u);
    const kv::test::TReceivedMail mail = server.Received()[0];
    EXPECT_NE(mail.Envelope.at("tls").get<std::string>(), "") << "STARTTLS before the login";
    EXPECT_EQ(mail.Envelope.at("mechanism"), "PLAIN");
    EXPECT_EQ(mail.Envelope.at("mail_from"), "rechnung@werkstatt-sommer.example");
    EXPECT_EQ(mail.Envelope.at("rcpt_tos"), json::array({to}));
    const json read = kv::test::ReadMailWithPython(mail.Bytes, true);
    EXPECT_EQ(read.at("headers").at("Subject"), subject);
    ASSERT_EQ(read.at("attachments").size(), 3u);
    auto bytes = [&](int i) { return kv::base::Base64Decode(read["attachments"][i]["data"].get<std::string>()); };
    EXPECT_EQ(read["attachments"][0]["filename"], "Rechnung" + number + ".pdf");
    EXPECT_EQ(read["attachments"][1]["filename"], "ZUGFeRDRechnung" + number + ".pdf");
    EXPECT_EQ(read["attachments"][2]["filename"], "xrechnung.xml");

    // The plain PDF is the printed document; the hybrid one carries the invoice as XML.
    kv::test::WriteWholeFile(FDir / "plain.pdf", bytes(0));
    const std::string printed = kv::test::PdfText(FDir / "plain.pdf");
    EXPECT_NE(printed.find(number), std::string::npos) << printed;
    const std::string embedded = TEInvoiceTest::GetXMLFromPDFBytes(bytes(1));
    EXPECT_TRUE(TEInvoiceTest::IsCIIInvoiceText(embedded));
    EXPECT_NE(embedded.find(number), std::string::npos);
    EXPECT_TRUE(TEInvoiceTest::IsCIIInvoiceText(bytes(2)));
    EXPECT_NE(bytes(2).find("xrechnung_3.0"), std::string::npos);

    // The XML made last (the hybrid PDF's) is the document's, and the document counts as seen.
    EXPECT_EQ(Sql("SELECT DocumentSeen FROM Documents WHERE ID=" + std::to_string(id)), "1");
    const std::string stored =
        kv::base::Base64Decode(Sql("SELECT DocumentAsXML FROM Documents WHERE ID=" + std::to_string(id)));
    EXPECT_EQ(TEInvoiceTest::CompactXML(stored), TEInvoiceTest::CompactXML(embedded));

    // The other hybrid variant, alone.
    EXPECT_EQ(MailDocument(id, {"pdfxmlXRechnung3"}), kSent);
    ASSERT_EQ(server.Received().size(), 2u);
    const json second = kv::test::ReadMailWithPython(server.Received()[1].Bytes, true);
    ASSERT_EQ(second.at("attachments").size(), 1u);
    EXPECT_EQ(second["attachments"][0]["filename"], "XRechnung" + number + ".pdf");
    const std::string xrechnung =
        TEInvoiceTest::GetXMLFromPDFBytes(kv::base::Base64Decode(second["attachments"][0]["data"].get<std::string>()));
    EXPECT_NE(xrechnung.find("xrechnung_3.0"), std::string::npos) << xrechnung.substr(0, 400);
    EXPECT_TRUE(FMessages.empty()) << FMessages.front();
}

TEST_F(MailEndToEnd, AWindowClosedWhileAnInvoiceMailIsMadeStaysCoveredUntilItIsSentAndRecorded) {
    // The program's own e-invoice script behind a stand-in that tells the test it has started and
    // goes on only once the test lets it (it gives up after 30 s).
    kv::test::TProgramLoop loop;
    kv::test::TSMTPPeer server(PasswordServer(FServerCertificate));
    const std::int64_t id = FDocuments.at("xrechnung");
    const std::string seen = "SELECT DocumentSeen FROM Documents WHERE ID=" + std::to_string(id);
    StartWithHeldEInvoiceScript(server);
    const auto& ui = FHeldUI;
    const int browserProcess = BrowserProcess();
    const auto windowShown = [&] { return browserProcess != 0 && FindClientWindowOfProcess(browserProcess) != 0; };
    // The program ends as its main ends it; what the mail left by then is noted.
    bool ended = false, shownWhenEnded = false;
    std::size_t sentWhenEnded = 0;
    std::string seenWhenEnded;
    FMain->OnTerminate = [&] {
        ended = true;
        shownWhenEnded = windowShown();
        sentWhenEnded = server.Received().size();
        seenWhenEnded = Sql(seen);
        loop.Terminate();
    };
    // While the script runs (the window keeps processing messages for it), the user closes the
    // window with the window manager's close button. The window stays, covered with a line that
    // says why; the script goes on once that is seen, or once the window is gone. The page is read
    // without waiting for it: the close holds it up while the browser asks the program.
    const std::string cover = "(function() { var c = document.getElementById('kvClosingCover');"
                              " return c ? c.textContent : ''; })()";
    bool closeAsked = false, reading = false;
    std::string coverText;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (!std::filesystem::exists(ui / "started") || std::filesystem::exists(ui / "go")) return;
        if (!closeAsked) {
            const std::uint32_t window = FindClientWindowOfProcess(browserProcess);
            closeAsked = window != 0 && RequestWindowClose(window);
        } else if (!windowShown() || !coverText.empty()) {
            kv::test::WriteWholeFile(ui / "go", "1");
        } else if (!reading) {
            reading = true;
            FMain->mainEdgeBrowser().DefaultInterface()->CallDevToolsProtocolMethod(
                "Runtime.evaluate", json{{"expression", cover}, {"returnByValue", true}}.dump(),
                [&](HRESULT, const std::string& result) {
                    const json read = json::parse(result, nullptr, false);
                    if (read.is_object() && read.contains("result") && read["result"].value("type", "") == "string")
                        coverText = read["result"].value("value", "");
                    reading = false;
                });
        }
    });
    watcher.start(50);

    SendWithHybridPDF(id);
    ASSERT_TRUE(Pump([&] { return ended; })) << "the program ends";
    EXPECT_EQ(coverText, "Die E-Mail wird noch versendet. Das Programm wird danach beendet.");
    EXPECT_TRUE(shownWhenEnded) << "the window stayed open until the mail was sent";
    EXPECT_EQ(sentWhenEnded, 1u) << "the mail went out before the program ended";
    EXPECT_EQ(seenWhenEnded, "1") << "the document is recorded as sent";
    ASSERT_EQ(server.Received().size(), 1u);
    const json read = kv::test::ReadMailWithPython(server.Received()[0].Bytes, true);
    ASSERT_EQ(read.at("attachments").size(), 2u);
    EXPECT_TRUE(TEInvoiceTest::IsCIIInvoiceText(TEInvoiceTest::GetXMLFromPDFBytes(
        kv::base::Base64Decode(read["attachments"][1]["data"].get<std::string>()))));
    FMain.reset();
}

// The user minimises the program window while an invoice mail is being made: the page is hidden and
// suspended, the mail still goes out once and is recorded, and when the user shows the window again
// the page resumes and shows that it was sent, a message that stays until the user closes it.
TEST_F(MailEndToEnd, AMailSentWhileTheWindowIsMinimisedArrivesOnceAndItsResultShowsAfterTheRestore) {
    kv::test::TSMTPPeer server(PasswordServer(FServerCertificate));
    const std::int64_t id = FDocuments.at("xrechnung");
    const std::string seen = "SELECT DocumentSeen FROM Documents WHERE ID=" + std::to_string(id);
    StartWithHeldEInvoiceScript(server);
    const auto& ui = FHeldUI;
    auto& browser = FMain->mainEdgeBrowser();
    const std::uint32_t window = FindClientWindowOfProcess(BrowserProcess());
    ASSERT_NE(window, 0u) << "the window manager lists the program window";
    const auto windowManager = [&](const std::string& request) {
        const std::string command = "DISPLAY=" + FQt->Display() + " xdotool " + request + " " + std::to_string(window);
        return std::system(command.c_str()) == 0;
    };
    const auto hidden = [&] { return !browser.ControllerInterface()->IsVisible(); };

    // While the e-invoice script runs (the window keeps processing messages for it), the user
    // minimises the window through the window manager; the script goes on once the page is suspended.
    bool minimiseAsked = false, suspendedDuringSend = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        if (!std::filesystem::exists(ui / "started") || std::filesystem::exists(ui / "go")) return;
        if (!minimiseAsked) {
            minimiseAsked = true;
            EXPECT_TRUE(windowManager("windowminimize"));
        } else if (browser.WebViewIsSuspended()) {
            suspendedDuringSend = hidden();
            kv::test::WriteWholeFile(ui / "go", "1");
        }
    });
    watcher.start(50);

    SendWithHybridPDF(id);
    // The send has ended (the program waits inside no more) while the window is still minimised.
    ASSERT_TRUE(Pump([&] { return std::filesystem::exists(ui / "go") && Sql(seen) == "1"; }));
    watcher.stop();
    EXPECT_TRUE(suspendedDuringSend) << "the page was hidden and suspended while the mail was made";
    EXPECT_TRUE(browser.WebViewIsSuspended()) << "still suspended after the send";
    EXPECT_EQ(server.Received().size(), 1u);

    ASSERT_TRUE(windowManager("windowactivate"));
    ASSERT_TRUE(Pump([&] { return !browser.WebViewIsSuspended() && !hidden(); })) << "resumed when shown";
    EXPECT_EQ(NextPopup(0), kSent) << "the mail page's first popup";
    EXPECT_TRUE(Unblocked());
    EXPECT_TRUE(Pump([&] { return Script("document.visibilityState") == "visible"; })) << "the page is shown";
    EXPECT_EQ(server.Received().size(), 1u) << "the mail went out once";

    // The result stands, whole, past the time a message shown in sight fades in (5 s and its 0.4 s
    // fade): the user may come back much later.
    const std::string result = "#messagepopups .messagepopup.success";
    const std::string standing = "(function(){ var b = document.querySelector('" + result + "');"
                                 " return String(!!b && getComputedStyle(b).opacity === '1' &&"
                                 " getComputedStyle(b).display !== 'none'); })()";
    const auto shownAgain = std::chrono::steady_clock::now();
    bool stood = true;
    Pump([&] {
        stood = stood && Script(standing) == "true";
        return !stood || std::chrono::steady_clock::now() - shownAgain > 6500ms;
    });
    EXPECT_TRUE(stood) << "the result faded after the restore";
    kv::test::SaveScreenshot(browser, "mail-result-after-restore");
    // It goes when the user closes it.
    ASSERT_TRUE(kv::test::MouseClick(browser, result + " button.close"));
    EXPECT_TRUE(WaitFor("!document.querySelector('" + result + "')")) << "closed by its button";
    EXPECT_TRUE(FMessages.empty()) << FMessages.front();
}

// Two presses of Return in the mail page, quicker than the program covers it: one mail. The same
// mail once more is asked for first, in the page's own question with "Abbrechen" focused: two quick
// Returns after a send send nothing (the first asks, the question holds the second), Return on the
// question sends nothing, and only "Noch einmal senden" sends it again.
TEST_F(MailEndToEnd, QuickReturnsSendTheMailOnceAndItsRepeatIsAskedFor) {
    kv::test::TSMTPPeer server(PasswordServer(FServerCertificate));
    StoreAccount(PasswordAccount(server.Port()));
    const std::int64_t id = FDocuments.at("standard19");
    Start();
    Open("/mailsend.php?referer=list&ID=" + std::to_string(id));
    ASSERT_TRUE(WaitFor("$('#To').val() !== '' && $('#Subject').val() !== ''"));
    Click("Subject");
    std::size_t popups = Popups().size();
    PressReturn();
    PressReturn();
    EXPECT_EQ(NextPopup(popups), kSent);
    EXPECT_TRUE(Unblocked());
    ASSERT_EQ(server.Received().size(), 1u);

    // When each Return reached the page, by the page's clock.
    Script("window.kvReturns = []; document.addEventListener('keydown', function(e) {"
           " if (e.key === 'Enter') kvReturns.push(e.timeStamp); }, true); 1");
    const std::string question = "Diese E-Mail wurde bereits versendet. Noch einmal senden? | [Abbrechen] | Noch einmal senden";
    const std::string takesInput = std::string("String(") + kv::test::kQuestionTakesInput + ")";
    Click("Subject");
    PressReturn();
    ASSERT_TRUE(Pump([&] { return Script("String(kvReturns.length === 1 && $('.question').length === 1)") == "true"; }))
        << "the first Return asks";
    // The second Return 40 ms after the first.
    ASSERT_TRUE(Pump([&] { return Script("String(performance.now() - kvReturns[0] >= 40)") == "true"; }));
    PressReturn();
    ASSERT_TRUE(Pump([&] { return Script(takesInput) == "true"; })) << "the question stands and takes input";
    EXPECT_EQ(Script("String(kvReturns.length === 2 && kvReturns[1] - kvReturns[0] < 500)"), "true")
        << "the second Return came while the question was new";
    EXPECT_EQ(Script(kv::test::kQuestionShown), question);
    // Return on the question gives the focused "Abbrechen".
    PressReturn();
    ASSERT_TRUE(WaitFor("$('.question').length === 0 && $('.blockUI').length === 0 && jQuery.active === 0"));
    // Only the question leads to a send; its answers are given, so any second mail would be there.
    EXPECT_EQ(server.Received().size(), 1u) << "nothing more was sent";

    popups = Popups().size();
    Click("Subject");
    PressReturn();
    ASSERT_TRUE(Pump([&] { return Script(takesInput) == "true"; }));
    EXPECT_EQ(Script(kv::test::kQuestionShown), question);
    ASSERT_TRUE(kv::test::MouseClick(FMain->mainEdgeBrowser(), ".question .proceed"));
    EXPECT_EQ(NextPopup(popups), kSent);
    EXPECT_EQ(server.Received().size(), 2u);
    EXPECT_TRUE(FMessages.empty()) << FMessages.front();
}

// The program's window, which lets the test act while the page stands as a script of an action
// left it: after (the page has run) each script that uncovers the page, AfterUncover runs.
class TMainWatchingUncovers : public TMain {
public:
    using TMain::TMain;
    std::function<void()> AfterUncover;
    bool ReplyScript(TWebMessageContext& context, const std::string& script) override {
        const bool ran = TMain::ReplyScript(context, script);
        if (AfterUncover && script.find("$.unblockUI()") != std::string::npos) AfterUncover();
        return ran;
    }
};

// The program's mail actions, counting the page's "SendMail" commands.
class TCountedMailActions : public IMailActions {
public:
    explicit TCountedMailActions(std::shared_ptr<IMailActions> actions) : FActions(std::move(actions)) {}
    int SendCommands = 0;
    void TestEMail(TWebMessageContext& context) override { FActions->TestEMail(context); }
    void SendMail(TWebMessageContext& context) override {
        ++SendCommands;
        FActions->SendMail(context);
    }

private:
    std::shared_ptr<IMailActions> FActions;
};

// The user clicks "Senden" (the focus stays on it) and presses Return twice, 40 ms apart, at each
// moment the program uncovers the page during the send and as it reports the mail sent, before it
// goes on. A key the page takes while the mail is on its way would start it once more without the
// question: the program drops that command while its send runs (the page's cover then comes and
// goes with no answer), or sends the mail again just after. The page is covered until it knows the
// mail as sent, and then asks: one command, one mail, the question stands with "Abbrechen" focused.
TEST_F(MailEndToEnd, ReturnsAsTheSendEndsStartNoSecondSendAndTheRepeatIsAskedFor) {
    kv::test::TSMTPPeer server(PasswordServer(FServerCertificate));
    StoreAccount(PasswordAccount(server.Port()));
    const std::int64_t id = FDocuments.at("standard19");
    ASSERT_EQ(Sql("SELECT DocumentSeen FROM Documents WHERE ID=" + std::to_string(id)), "0") << "never sent";
    auto main = std::make_unique<TMainWatchingUncovers>(Options());
    TMainWatchingUncovers& watching = *main;
    std::shared_ptr<TCountedMailActions> actions;
    Show(std::move(main), [&](TMain& window) {
        actions = std::make_shared<TCountedMailActions>(std::make_shared<TMainMailActions>(window));
        return actions;
    });
    Open("/mailsend.php?referer=list&ID=" + std::to_string(id));
    ASSERT_TRUE(WaitFor("$('#To').val() !== '' && $('#Subject').val() !== ''"));
    ASSERT_TRUE(RequestWindowActivation(FindClientWindowOfProcess(BrowserProcess())));
    // The Returns the page has had, by their release.
    Script("window.kvReturns = 0; window.addEventListener('keyup', function(e) {"
           " if (e.key === 'Enter') kvReturns++; }, true); 1");
    const std::string returns = "DISPLAY=" + FQt->Display() + " xdotool key --delay 40 Return Return";
    int uncovers = 0;
    watching.AfterUncover = [&] {
        ++uncovers;
        // Once the page has run the script, the keys reach it.
        const std::string before = Script("String(kvReturns)");
        ASSERT_EQ(std::system(returns.c_str()), 0);
        ASSERT_TRUE(WaitFor("kvReturns === " + before + " + 2")) << "the page has both Returns";
    };
    std::size_t popups = Popups().size();
    Click("send");
    EXPECT_EQ(NextPopup(popups), kSent);
    EXPECT_EQ(actions->SendCommands, 1) << "a Return started the mail again without the question";
    ASSERT_TRUE(Pump([&] { return Script(std::string("String(") + kv::test::kQuestionTakesInput + ")") == "true"; }))
        << "the page asks before the mail goes again";
    watching.AfterUncover = nullptr;
    EXPECT_GE(uncovers, 2) << "the keys came during the send and as it ended";
    EXPECT_EQ(Script(kv::test::kQuestionShown),
              "Diese E-Mail wurde bereits versendet. Noch einmal senden? | [Abbrechen] | Noch einmal senden");
    EXPECT_EQ(Popups().size(), popups + 1) << "one answer";
    kv::test::SaveScreenshot(FMain->mainEdgeBrowser(), "mail-send-again-question");
    // Return on the question gives the focused "Abbrechen": nothing more goes out.
    PressReturn();
    ASSERT_TRUE(WaitFor("$('.question').length === 0 && $('.blockUI').length === 0 && jQuery.active === 0"));
    EXPECT_EQ(actions->SendCommands, 1);
    EXPECT_EQ(server.Received().size(), 1u);
    EXPECT_EQ(Sql("SELECT DocumentSeen FROM Documents WHERE ID=" + std::to_string(id)), "1");
    EXPECT_TRUE(FMessages.empty()) << FMessages.front();
}

// Leaving the mail page by a link of the navigation or "Zur Liste" asks first when the user wrote a
// subject or text of his own, with the editors' question and "Auf der Seite bleiben" focused. What
// the page fills in is no change, and once a mail with the page's present texts has gone out,
// leaving asks nothing; a word written after that asks again.
TEST_F(MailEndToEnd, LeavingTheMailPageAsksForASubjectOrTextTheUserWroteAndDidNotSend) {
    kv::test::TSMTPPeer server(PasswordServer(FServerCertificate));
    StoreAccount(PasswordAccount(server.Port()));
    const std::string page = "/mailsend.php?referer=list&ID=" + std::to_string(FDocuments.at("standard19"));
    const std::string toCustomers = "a[href=\"buyerslist.php\"]";
    Start();
    const auto openPage = [&] {
        Open(page);
        ASSERT_TRUE(WaitFor("$('#To').val() !== '' && $('#Subject').val() !== '' && $('#Mailbody').val() !== ''"));
    };
    // The link clicked as the user does; true when the page went where it leads, false when it asked.
    const auto leaveBy = [&](const std::string& link, const std::string& target) {
        EXPECT_TRUE(kv::test::MouseClick(FMain->mainEdgeBrowser(), link)) << link;
        const std::string takesInput = std::string("String(") + kv::test::kQuestionTakesInput + ")";
        bool left = false;
        EXPECT_TRUE(Pump([&] {
            left = FMain->mainEdgeBrowser().LocationURL().find(target) != std::string::npos;
            return left || Script(takesInput) == "true";
        })) << link;
        if (!left) {
            EXPECT_EQ(Script(kv::test::kQuestionShown), kv::test::kLeaveQuestionShown);
        }
        return left;
    };
    const auto stay = [&] {
        ASSERT_TRUE(kv::test::MouseClick(FMain->mainEdgeBrowser(), ".question .stay"));
        ASSERT_TRUE(WaitFor("$('.question').length === 0"));
        EXPECT_NE(FMain->mainEdgeBrowser().LocationURL().find("mailsend.php"), std::string::npos);
    };

    // The texts as the page filled them in.
    ASSERT_NO_FATAL_FAILURE(openPage());
    EXPECT_TRUE(leaveBy("#toList", "list.php"));
    ASSERT_NO_FATAL_FAILURE(openPage());
    EXPECT_TRUE(leaveBy(toCustomers, "buyerslist.php"));

    // A subject or a text of the user's own: both ways out ask, staying keeps what he wrote,
    // discarding leaves.
    for (const char* field : {"Subject", "Mailbody"}) {
        SCOPED_TRACE(field);
        ASSERT_NO_FATAL_FAILURE(openPage());
        const std::string written = std::string(field) == "Subject" ? "Ihre Rechnung RE-1001" : "Guten Tag,\nanbei die Rechnung.";
        Retype(field, written);
        EXPECT_FALSE(leaveBy("#toList", "list.php"));
        ASSERT_NO_FATAL_FAILURE(stay());
        EXPECT_FALSE(leaveBy(toCustomers, "buyerslist.php"));
        ASSERT_NO_FATAL_FAILURE(stay());
        EXPECT_EQ(Script("$('#" + std::string(field) + "').val()"), written) << "kept";
        EXPECT_FALSE(leaveBy("#toList", "list.php"));
        ASSERT_TRUE(kv::test::MouseClick(FMain->mainEdgeBrowser(), ".question .discard"));
        EXPECT_TRUE(Pump([&] { return FMain->mainEdgeBrowser().LocationURL().find("list.php") != std::string::npos; }));
    }

    // The user's text sent: leaving asks nothing; a word added after the send asks again.
    ASSERT_NO_FATAL_FAILURE(openPage());
    Retype("Mailbody", "Guten Tag,\nanbei die Rechnung RE-1001.");
    const std::size_t popups = Popups().size();
    Click("send");
    EXPECT_EQ(NextPopup(popups), kSent);
    EXPECT_TRUE(Unblocked());
    ASSERT_EQ(server.Received().size(), 1u);
    Retype("Subject", "Rechnung RE-1001, zweite Fassung");
    EXPECT_FALSE(leaveBy("#toList", "list.php"));
    ASSERT_NO_FATAL_FAILURE(stay());
    const std::size_t again = Popups().size();
    Click("send");
    EXPECT_EQ(NextPopup(again), kSent);
    EXPECT_TRUE(Unblocked());
    EXPECT_TRUE(leaveBy("#toList", "list.php"));
    EXPECT_EQ(server.Received().size(), 2u);
    EXPECT_TRUE(FMessages.empty()) << FMessages.front();
}

// "diesen Text als Vorlage speichern" keeps the text the user wrote without what the page added to
// it, in whatever form he left those lines: the next mail of the type and state, to another buyer,
// names its own document's amounts once and the signature once. The user writes into the first
// mail's text with the keyboard before he sends it: a paragraph of his own, words added to the
// open amount's line, the payment sentence changed, a postscript below the signature, after a blank
// line or right below it (his own sentences stay, figures included; the postscript stays below the
// signature, also below one that opens with a greeting), or a text of his own in place of the whole.
TEST_F(MailEndToEnd, ATextSavedAsTemplateCarriesNoAmountsOrSignatureIntoTheNextMail) {
    kv::test::TSMTPPeer server(PasswordServer(FServerCertificate));
    StoreAccount(PasswordAccount(server.Port()));
    // 711.61 EUR to the Bezirksamt Altona, then 246.93 EUR to Müller & Söhne.
    const std::int64_t first = FDocuments.at("xrechnung"), second = FDocuments.at("standard19");
    kv::test::ExecSql(FProject, "UPDATE DocumentReminders SET ReminderCharge = 5, ReminderDays = 10 "
                                "WHERE ReminderLevel IN ('Reminder1', 'Reminder3')");
    Start();


    const std::string head = "Sehr geehrte Damen und Herren,\n\n";
    const std::string own = "wie telefonisch besprochen, senden wir Ihnen die Rechnung noch einmal.";
    const std::string reminder1 = "leider konnten wir für die anbei gesendete Rechnung noch keinen Zahlungseingang feststellen.";
    const std::string reminder3 = "dies ist unsere letzte Mahnung. Geht der unten genannte Betrag nicht fristgerecht bei uns "
                                  "ein, geben wir die Forderung ohne weitere Ankündigung an ein Inkassobüro ab.";
    const std::string open = "anbei erhalten Sie unsere Rechnung. Bitte überweisen Sie den Betrag bis zum angegebenen "
                             "Fälligkeitsdatum auf das in der Rechnung genannte Konto.";
    const std::string payment = "Bitte überweisen Sie den zu zahlenden Betrag innerhalb von 10 Tagen.";
    const std::string demand = "Offener Betrag: 246,93 EUR\nMahngebühr: 5,00 EUR\nZu zahlender Betrag: 251,93 EUR\n\n" +
                               payment + "\n\n";
    const std::string signature = "Jana Sommer\nWerkstatt Sommer GmbH";
    const std::string postscript = "PS: Ab dem 1. Juli beträgt die Mahngebühr 7,50 EUR.";
    const auto ownParagraph = [&] {
        // At the start of the text's third line.
        ASSERT_NO_FATAL_FAILURE(IntoText());
        for (int line = 0; line < 2; ++line) PressKey("ArrowDown", "ArrowDown", 40, 0, "moveDown");
        ASSERT_NO_FATAL_FAILURE(Typed(own + "\n\n"));
    };
    const auto taxNote = [&] {
        ASSERT_NO_FATAL_FAILURE(ToEndOf("Offener Betrag: 711,61 EUR"));
        ASSERT_NO_FATAL_FAILURE(Typed(" (inkl. 19 % USt.)"));
    };
    const auto paymentChanged = [&] {
        ASSERT_NO_FATAL_FAILURE(ToEndOf(payment));
        PressKey("Backspace", "Backspace", 8, 0, "deleteBackward");
        ASSERT_NO_FATAL_FAILURE(Typed(" auf unser Konto bei der Hamburger Sparkasse."));
    };
    const auto postscriptBelow = [&] {
        ASSERT_NO_FATAL_FAILURE(IntoText());
        PressKey("End", "End", 35, kCtrl, "moveToEndOfDocument");
        ASSERT_TRUE(WaitFor("$('#Mailbody')[0].selectionStart === $('#Mailbody').val().length"));
        ASSERT_NO_FATAL_FAILURE(Typed("\n\n" + postscript));
    };
    const auto postscriptRightBelow = [&] {
        ASSERT_NO_FATAL_FAILURE(IntoText());
        PressKey("End", "End", 35, kCtrl, "moveToEndOfDocument");
        ASSERT_TRUE(WaitFor("$('#Mailbody')[0].selectionStart === $('#Mailbody').val().length"));
        ASSERT_NO_FATAL_FAILURE(Typed("\n" + postscript));
    };
    const std::string rewritten = "Hallo Herr Müller,\n\nwie besprochen erhalten Sie die Rechnung noch einmal; die "
                                  "Mahngebühr von 5,00 EUR entfällt.\n\nBei Fragen melden Sie sich gern.\n\nViele Grüße";
    const auto rewrite = [&] { ASSERT_NO_FATAL_FAILURE(Retype("Mailbody", rewritten)); };
    struct TCase {
        const char *State, *Signature;
        std::function<void()> Edit;
        std::string Template, NextMail;
    } const cases[] = {
        // The company's name stands for a signature that is not set.
        {"Reminder1", "", ownParagraph, head + own + "\n\n" + reminder1 + "\n\nMit freundlichen Grüßen",
         head + own + "\n\n" + reminder1 + "\n\n" + demand + "Mit freundlichen Grüßen\n\nWerkstatt Sommer GmbH"},
        // A signature that opens with a greeting of its own leaves that greeting as the text's.
        {"Reminder1", "Viele Grüße\nJana Sommer\nWerkstatt Sommer GmbH", ownParagraph,
         head + own + "\n\n" + reminder1 + "\n\nViele Grüße",
         head + own + "\n\n" + reminder1 + "\n\n" + demand + "Viele Grüße\nJana Sommer\nWerkstatt Sommer GmbH"},
        {"Open", "Jana Sommer\nWerkstatt Sommer GmbH", ownParagraph, head + own + "\n\n" + open + "\n\nMit freundlichen Grüßen",
         head + own + "\n\n" + open + "\n\nMit freundlichen Grüßen\n\n" + signature},
        // The lines the page added, changed by the user, go as the unchanged ones do.
        {"Reminder3", "Jana Sommer\nWerkstatt Sommer GmbH", taxNote, head + reminder3 + "\n\nMit freundlichen Grüßen",
         head + reminder3 + "\n\n" + demand + "Mit freundlichen Grüßen\n\n" + signature},
        {"Reminder3", "Jana Sommer\nWerkstatt Sommer GmbH", paymentChanged, head + reminder3 + "\n\nMit freundlichen Grüßen",
         head + reminder3 + "\n\n" + demand + "Mit freundlichen Grüßen\n\n" + signature},
        {"Reminder3", "Jana Sommer\nWerkstatt Sommer GmbH", postscriptBelow,
         head + reminder3 + "\n\nMit freundlichen Grüßen\n\n" + postscript,
         head + reminder3 + "\n\n" + demand + "Mit freundlichen Grüßen\n\n" + signature + "\n\n" + postscript},
        {"Reminder3", "Viele Grüße\nJana Sommer\nWerkstatt Sommer GmbH", postscriptRightBelow,
         head + reminder3 + "\n\nViele Grüße\n" + postscript,
         head + reminder3 + "\n\n" + demand + "Viele Grüße\nJana Sommer\nWerkstatt Sommer GmbH\n\n" +
             postscript},
        // A text the user wrote anew is his in every line, the fee he names in it included.
        {"Reminder3", "Jana Sommer\nWerkstatt Sommer GmbH", rewrite, rewritten,
         rewritten.substr(0, rewritten.rfind("\n\n") + 2) + demand + "Viele Grüße\n\n" + signature},
    };
    // Each case starts from the text a new project has.
    std::map<std::string, std::string> defaults;
    for (const TCase& c : cases)
        defaults[c.State] = Sql(std::string("SELECT DocumentTemplate FROM MailTemplates WHERE DocumentType = 'Invoice' "
                                            "AND DocumentState = '") + c.State + "'");
    std::size_t mails = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.State) + " signed \"" + c.Signature + "\", template " + json(c.Template).dump());
        kv::test::ExecSql(FProject, std::string("UPDATE Documents SET DocumentState = '") + c.State + "' WHERE ID IN (" +
                                        std::to_string(first) + ", " + std::to_string(second) + ")");
        kv::test::ExecSql(FProject, std::string("UPDATE SellerSettings SET CompanyEMailSignature = '") + c.Signature + "'");
        kv::test::ExecSql(FProject, "UPDATE MailTemplates SET DocumentTemplate = '" + defaults.at(c.State) +
                                        "' WHERE DocumentType = 'Invoice' AND DocumentState = '" + c.State + "'");
        Open("/mailsend.php?referer=list&ID=" + std::to_string(first));
        ASSERT_TRUE(WaitFor("$('#To').val() !== '' && $('#Mailbody').val() !== ''"));
        ASSERT_NO_FATAL_FAILURE(c.Edit());
        const std::string edited = Script("$('#Mailbody').val()");
        Click("saveAsTemplate");
        ASSERT_TRUE(WaitFor("$('#saveAsTemplate').prop('checked')"));
        std::size_t popups = Popups().size();
        Click("send");
        EXPECT_EQ(NextPopup(popups), kSent);
        EXPECT_TRUE(Unblocked());
        ASSERT_EQ(server.Received().size(), ++mails);
        EXPECT_EQ(server.Received().back().Envelope.at("rcpt_tos"), json::array({"eingang@altona.example"}));
        EXPECT_EQ(LastMailText(server), edited) << "the first buyer gets the text as the user left it";

        const std::string stored = Sql(std::string("SELECT DocumentTemplate FROM MailTemplates WHERE DocumentType = "
                                                   "'Invoice' AND DocumentState = '") + c.State + "'");
        EXPECT_EQ(json::parse(kv::base::Base64Decode(stored)).value("Mailbody", ""), c.Template);
        Open("/mailsend.php?referer=list&ID=" + std::to_string(second));
        ASSERT_TRUE(WaitFor("$('#To').val() !== '' && $('#Mailbody').val() !== ''"));
        EXPECT_EQ(Script("$('#Mailbody').val()"), c.NextMail);
        popups = Popups().size();
        Click("send");
        EXPECT_EQ(NextPopup(popups), kSent);
        EXPECT_TRUE(Unblocked());
        ASSERT_EQ(server.Received().size(), ++mails);
        EXPECT_EQ(server.Received().back().Envelope.at("rcpt_tos"), json::array({"einkauf@mueller-soehne.example"}));
        EXPECT_EQ(LastMailText(server), c.NextMail) << "what the second buyer gets";
    }
    EXPECT_TRUE(FMessages.empty()) << FMessages.front();
}

// A text that still holds the document's open amount, sum to pay, due date, number or its buyer's
// contact person once the page took its own lines out is not kept as the template and not sent: the
// page names the figure beside the text until the user takes it out or unticks "diesen Text als
// Vorlage speichern". Then the mail goes, and the next buyer's mail names his own figures once. The
// user writes with the keyboard: the amount's line broken after its colon, moved into a sentence of
// his own, moved as it stands (the page takes that out itself), an amount of his own ("offen:
// 1.208,33 €" with part of the invoice paid, also with a blank or a narrow no-break space as
// thousands mark), the due date (also without its year), the number (also joined to a word), a
// greeting to the contact person by her surname. A number of digits only, an amount within a longer
// word, and other dates, amounts, names and numbers are no figures of the document.
TEST_F(MailEndToEnd, ATemplateThatStillHoldsTheDocumentsFiguresIsRefusedUntilTheyAreTakenOut) {
    kv::test::TSMTPPeer server(PasswordServer(FServerCertificate));
    StoreAccount(PasswordAccount(server.Port()));
    // 711.61 EUR to the Bezirksamt Altona (RE-1005), then 246.93 EUR to Müller & Söhne (RE-1001).
    const std::int64_t first = FDocuments.at("xrechnung"), second = FDocuments.at("standard19");
    kv::test::ExecSql(FProject,
                      "UPDATE DocumentReminders SET ReminderCharge = 5, ReminderDays = 10 "
                      "WHERE ReminderLevel = 'Reminder3'");
    kv::test::ExecSql(FProject, "UPDATE Documents SET DocumentState = 'Reminder3' WHERE ID IN (" +
                                    std::to_string(first) + ", " + std::to_string(second) + ")");
    kv::test::ExecSql(
        FProject, "UPDATE SellerSettings SET CompanyEMailSignature = 'Jana Sommer\nWerkstatt Sommer GmbH'");
    const std::string templateQuery =
        "SELECT DocumentTemplate FROM MailTemplates WHERE DocumentType = 'Invoice' AND DocumentState = "
        "'Reminder3'";
    // The authority's contact person, as the first document's copy of its buyer names her.
    const std::string buyerQuery =
        "SELECT DocumentBuyersData FROM Documents WHERE ID = " + std::to_string(first);
    json buyer = json::parse(kv::base::Base64Decode(Sql(buyerQuery)));
    ASSERT_TRUE(buyer.is_array() && buyer.size() == 1) << buyer.dump();
    buyer[0]["BuyerContactPersonSalutation"] = "Frau";
    buyer[0]["BuyerContactPersonName"] = "Anna Schäfer";
    kv::test::ExecSql(FProject, "UPDATE Documents SET DocumentBuyersData = '" +
                                    kv::base::Base64Encode(buyer.dump()) + "' WHERE ID = " +
                                    std::to_string(first));
    Start();
    // The text a new project has, which the program puts in when it opens the project.
    const std::string defaultTemplate = Sql(templateQuery);

    const std::string head = "Sehr geehrte Damen und Herren,\n\n";
    const std::string reminder3 =
        "dies ist unsere letzte Mahnung. Geht der unten genannte Betrag nicht fristgerecht bei uns "
        "ein, geben wir die Forderung ohne weitere Ankündigung an ein Inkassobüro ab.";
    const std::string demand =
        "\n\nOffener Betrag: 246,93 EUR\nMahngebühr: 5,00 EUR\nZu zahlender Betrag: 251,93 EUR\n\n"
        "Bitte überweisen Sie den zu zahlenden Betrag innerhalb von 10 Tagen.";
    const std::string greeting = "\n\nMit freundlichen Grüßen",
                      signature = "\n\nJana Sommer\nWerkstatt Sommer GmbH";
    const std::string amountLine = "Offener Betrag: 711,61 EUR";
    // A paragraph of the user's own at the start of the text's third line.
    const auto ownParagraph = [&](const std::string& paragraph) {
        ASSERT_NO_FATAL_FAILURE(IntoText());
        for (int line = 0; line < 2; ++line) PressKey("ArrowDown", "ArrowDown", 40, 0, "moveDown");
        ASSERT_NO_FATAL_FAILURE(Typed(paragraph + "\n\n"));
    };
    const auto broken = [&] {
        // The caret after the colon: the amount and the blank before it go, a line break comes.
        ASSERT_NO_FATAL_FAILURE(ToEndOf(amountLine));
        for (int left = 0; left < 11; ++left) PressKey("ArrowLeft", "ArrowLeft", 37, 0, "moveLeft");
        PressKey("Delete", "Delete", 46, 0, "deleteForward");
        ASSERT_NO_FATAL_FAILURE(Typed("\n"));
        ASSERT_TRUE(WaitFor("$('#Mailbody').val().indexOf('Offener Betrag:\\n711,61 EUR\\n') !== -1"));
    };
    const auto movedInto = [&](const std::string& paragraph) {
        return [&, paragraph] {
            ASSERT_NO_FATAL_FAILURE(RemoveLine(amountLine, 1));
            ASSERT_NO_FATAL_FAILURE(ownParagraph(paragraph));
        };
    };
    // A paragraph of the user's own written, and taken out again.
    const auto written = [&](const std::string& paragraph) {
        return [&, paragraph] { ASSERT_NO_FATAL_FAILURE(ownParagraph(paragraph)); };
    };
    const auto removed = [&](const std::string& paragraph) {
        return [&, paragraph] { ASSERT_NO_FATAL_FAILURE(RemoveLine(paragraph, 2)); };
    };
    // The text's first line, its greeting, typed over: selected from its start to its end.
    const auto retyped = [&](const std::string& from, const std::string& to) {
        return [&, from, to] {
            ASSERT_NO_FATAL_FAILURE(IntoText());
            PressKey("End", "End", 35, kShift, "moveToEndOfLineAndModifySelection");
            ASSERT_TRUE(
                WaitFor("(function(){ var e = $('#Mailbody')[0]; return e.value.slice(e.selectionStart, "
                        "e.selectionEnd); })() === " +
                        json(from).dump()));
            ASSERT_NO_FATAL_FAILURE(Typed(to));
        };
    };
    const auto untick = [&] {
        Click("saveAsTemplate");
        ASSERT_TRUE(WaitFor("!$('#saveAsTemplate').prop('checked')"));
    };
    const std::string intoSentence = "Bitte beachten Sie den noch offenen Betrag: 711,61 EUR";
    const std::string partlyPaid = "offen: 1.208,33 €";
    const std::string dueDate = "Die Rechnung war am 16.03.2026 fällig.";
    const std::string number = "Es geht um unsere Rechnung RE-1005.";
    const std::string noFigures =
        "Bitte nennen Sie bei der Zahlung die Rechnung 2026001 und unser Zeichen HZ-711,61.";
    const std::string blankMark = "Offen sind noch 1 208,33 €.",
                      narrowMark = "Offen sind noch 1\u202F208,33 €.";
    const std::string withoutYear = "Bitte zahlen Sie bis zum 16.03.", joined = "Anbei die RE-1005-Rechnung.";
    const std::string head1 = "Sehr geehrte Damen und Herren,", toContact = "Hallo Frau Schäfer,";
    const std::string lookalikes =
        "Wie mit Frau Schäffer besprochen, gilt für AB-RE-1005 der 17.03. und der Betrag von 1 711,61 €.";
    struct TCase {
        std::string What;
        std::function<void()> Edit;
        // The document's figure as the page names it ("" for none), and what the user does then.
        std::string Figure, Kind;
        std::function<void()> Remedy;
        // The first document's number and amounts.
        std::string Number, Total, Paid;
        // Whether the text is kept as the template, and the paragraph of the user's own it keeps.
        bool Kept;
        std::string Own;
    } const cases[] = {
        {"the amount's line broken after its colon", broken, "711,61 EUR", "den offenen Betrag",
         [&] { ASSERT_NO_FATAL_FAILURE(RemoveLine("711,61 EUR", 1)); }, "RE-1005", "711.61", "0", true, ""},
        {"the amount's line moved into a sentence of the user's own", movedInto(intoSentence), "711,61 EUR",
         "den offenen Betrag", [&] { ASSERT_NO_FATAL_FAILURE(RemoveLine(intoSentence, 2)); }, "RE-1005",
         "711.61", "0", true, ""},
        {"the amount's line moved as it stands", movedInto(amountLine), "", "", nullptr, "RE-1005", "711.61",
         "0", true, ""},
        {"the open amount of a partly paid invoice written by the user, then the box unticked",
         [&] { ASSERT_NO_FATAL_FAILURE(ownParagraph(partlyPaid)); }, "1.208,33 €", "den offenen Betrag",
         untick, "RE-1005", "1500", "291.67", false, ""},
        {"the due date", [&] { ASSERT_NO_FATAL_FAILURE(ownParagraph(dueDate)); }, "16.03.2026",
         "das Fälligkeitsdatum", [&] { ASSERT_NO_FATAL_FAILURE(RemoveLine(dueDate, 2)); }, "RE-1005",
         "711.61", "0", true, ""},
        {"the number", [&] { ASSERT_NO_FATAL_FAILURE(ownParagraph(number)); }, "RE-1005", "die Nummer",
         [&] { ASSERT_NO_FATAL_FAILURE(RemoveLine(number, 2)); }, "RE-1005", "711.61", "0", true, ""},
        {"a number of digits only and the amount within a longer word",
         [&] { ASSERT_NO_FATAL_FAILURE(ownParagraph(noFigures)); }, "", "", nullptr, "2026001", "711.61", "0",
         true, noFigures + "\n\n"},
        {"the open amount with a blank as thousands mark", written(blankMark), "1 208,33 €",
         "den offenen Betrag", removed(blankMark), "RE-1005", "1500", "291.67", true, ""},
        {"the open amount with a narrow no-break space as thousands mark", written(narrowMark),
         "1\u202F208,33 €", "den offenen Betrag", removed(narrowMark), "RE-1005", "1500", "291.67", true, ""},
        {"the due date without its year", written(withoutYear), "16.03.", "das Fälligkeitsdatum",
         removed(withoutYear), "RE-1005", "711.61", "0", true, ""},
        {"the number joined to a word", written(joined), "RE-1005", "die Nummer", removed(joined), "RE-1005",
         "711.61", "0", true, ""},
        {"the contact person greeted by her surname", retyped(head1, toContact), "Schäfer",
         "den Namen des Ansprechpartners", retyped(toContact, head1), "RE-1005", "711.61", "0", true, ""},
        {"other dates, amounts, names and numbers", written(lookalikes), "", "", nullptr, "RE-1005", "711.61",
         "0", true, lookalikes + "\n\n"},
    };
    const std::string fieldMessage = "$('#Mailbody').closest('label').find('.fieldmessage').text()";
    std::size_t mails = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        kv::test::ExecSql(FProject, "UPDATE MailTemplates SET DocumentTemplate = '" + defaultTemplate +
                                        "' WHERE DocumentType = 'Invoice' AND DocumentState = 'Reminder3'");
        kv::test::ExecSql(FProject, "UPDATE Documents SET DocumentNumber = '" + c.Number +
                                        "', DocumentTotalAmount = " + c.Total +
                                        ", DocumentTotalAmountPaid = " + c.Paid +
                                        " WHERE ID = " + std::to_string(first));
        Open("/mailsend.php?referer=list&ID=" + std::to_string(first));
        ASSERT_TRUE(WaitFor("$('#To').val() !== '' && $('#Mailbody').val() !== ''"));
        ASSERT_NO_FATAL_FAILURE(c.Edit());
        Click("saveAsTemplate");
        ASSERT_TRUE(WaitFor("$('#saveAsTemplate').prop('checked')"));
        std::size_t popups = Popups().size();
        if (!c.Figure.empty()) {
            const std::string refusal =
                "Der Text enthält „" + c.Figure + "“, " + c.Kind +
                " dieses Dokuments; als Vorlage gespeichert, stünde diese Angabe in den E-Mails "
                "zu anderen Dokumenten. Bitte entfernen Sie sie aus dem Text oder speichern Sie "
                "den Text nicht als Vorlage.";
            Click("send");
            ASSERT_TRUE(WaitFor(fieldMessage + " !== ''"));
            EXPECT_EQ(Script(fieldMessage), refusal);
            EXPECT_EQ(
                Script("String($('.blockUI').length === 0 && document.activeElement.id === 'Mailbody')"),
                "true")
                << "nothing is on its way; the text has the focus";
            ASSERT_NO_FATAL_FAILURE(c.Remedy());
            EXPECT_TRUE(WaitFor(fieldMessage + " === ''")) << "the sentence goes with the figure";
        }
        const std::string sent = Script("$('#Mailbody').val()");
        Click("send");
        EXPECT_EQ(NextPopup(popups), kSent);
        EXPECT_TRUE(Unblocked());
        EXPECT_EQ(Popups().size(), popups + 1) << "one mail, no refusal before it";
        ASSERT_EQ(server.Received().size(), ++mails);
        EXPECT_EQ(server.Received().back().Envelope.at("rcpt_tos"), json::array({"eingang@altona.example"}));
        EXPECT_EQ(LastMailText(server), sent) << "the first buyer gets the text as the user left it";
        const std::string stored = Sql(templateQuery);
        if (c.Kept)
            EXPECT_EQ(json::parse(kv::base::Base64Decode(stored)).value("Mailbody", ""),
                      head + c.Own + reminder3 + greeting);
        else
            EXPECT_EQ(stored, defaultTemplate) << "not kept";

        Open("/mailsend.php?referer=list&ID=" + std::to_string(second));
        ASSERT_TRUE(WaitFor("$('#To').val() !== '' && $('#Mailbody').val() !== ''"));
        const std::string expected = head + c.Own + reminder3 + demand + greeting + signature;
        EXPECT_EQ(Script("$('#Mailbody').val()"), expected);
        popups = Popups().size();
        Click("send");
        EXPECT_EQ(NextPopup(popups), kSent);
        EXPECT_TRUE(Unblocked());
        ASSERT_EQ(server.Received().size(), ++mails);
        EXPECT_EQ(server.Received().back().Envelope.at("rcpt_tos"),
                  json::array({"einkauf@mueller-soehne.example"}));
        EXPECT_EQ(LastMailText(server), expected) << "what the second buyer gets";
    }
    EXPECT_TRUE(FMessages.empty()) << FMessages.front();
}

// A project made before the reminder texts named neither fee nor deadline still holds the earlier
// default texts: opened, it mails today's text with the level's deadline once; a text the user
// changed stays as he wrote it.
TEST_F(MailEndToEnd, AProjectMadeWithEarlierReminderTextsMailsOneDeadline) {
    const auto stored = [](const std::string& mailbody) {
        return kv::base::Base64Encode(json{{"Mailbody", mailbody}}.dump(-1, ' ', true));
    };
    const std::string earlier =
        "Sehr geehrte Damen und Herren,\r\n\r\nleider konnten wir für die anbei gesendete Rechnung noch keinen "
        "Zahlungseingang feststellen. Bitte überweisen Sie den offenen Betrag zuzüglich der Mahngebühr umgehend.\r\n"
        "\r\nMit freundlichen Grüßen\r\n";
    const std::string changed =
        "Sehr geehrte Damen und Herren,\r\n\r\ndies ist unsere letzte Mahnung. Begleichen Sie den offenen Betrag "
        "zuzüglich der Mahngebühr nicht innerhalb von 5 Tagen, geben wir die Forderung ohne weitere Ankündigung an "
        "ein Inkassobüro ab.\r\n\r\nMit freundlichen Grüßen\r\n";
    kv::test::ExecSql(FProject, "INSERT INTO MailTemplates (DocumentType, DocumentState, DocumentTemplate) VALUES "
                                "('Invoice', 'Reminder1', '" + stored(earlier) + "'), ('Invoice', 'Reminder3', '" +
                                    stored(changed) + "')");
    kv::test::ExecSql(FProject, "UPDATE DocumentReminders SET ReminderCharge = 0, ReminderDays = 7;"
                                "UPDATE Documents SET DocumentState = 'Reminder1' WHERE ID = " +
                                    std::to_string(FDocuments.at("standard19")) +
                                    ";UPDATE Documents SET DocumentState = 'Reminder3' WHERE ID = " +
                                    std::to_string(FDocuments.at("mixed")));
    Start();

    const std::string greeting = "\n\nMit freundlichen Grüßen\n\nWerkstatt Sommer GmbH";
    Open("/mailsend.php?referer=list&ID=" + std::to_string(FDocuments.at("standard19")));
    ASSERT_TRUE(WaitFor("$('#Mailbody').val() !== ''"));
    EXPECT_EQ(Script("$('#Mailbody').val()"),
              "Sehr geehrte Damen und Herren,\n\nleider konnten wir für die anbei gesendete Rechnung noch keinen "
              "Zahlungseingang feststellen.\n\nOffener Betrag: 246,93 EUR\n\nBitte überweisen Sie den offenen Betrag "
              "innerhalb von 7 Tagen." + greeting);
    Open("/mailsend.php?referer=list&ID=" + std::to_string(FDocuments.at("mixed")));
    ASSERT_TRUE(WaitFor("$('#Mailbody').val() !== ''"));
    EXPECT_EQ(Script("$('#Mailbody').val()"),
              "Sehr geehrte Damen und Herren,\n\ndies ist unsere letzte Mahnung. Begleichen Sie den offenen Betrag "
              "zuzüglich der Mahngebühr nicht innerhalb von 5 Tagen, geben wir die Forderung ohne weitere Ankündigung "
              "an ein Inkassobüro ab.\n\nOffener Betrag: 322,11 EUR\n\nBitte überweisen Sie den offenen Betrag "
              "innerhalb von 7 Tagen." + greeting);
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM MailTemplates"), "2");
    EXPECT_TRUE(FMessages.empty()) << FMessages.front();
}

// Without a server the mail goes to each recipient domain's mail host; the host takes the buyer's
// copy and refuses the account's copy address. A repeat leaves the buyer out only while what the
// attachments are made from stays as it was mailed: an invoice corrected, or the seller's IBAN
// corrected in "Meine Firma", goes to the buyer again; a PDF made anew from unchanged data does not,
// and neither does the mail once the copy address is corrected there.
TEST_F(MailEndToEnd, AMailRepeatedAfterAPartlyFailedSendReachesTheBuyerOnlyWhenItsDataChanged) {
    kv::test::TDNSPeer dns("mueller-soehne.example. 60 IN MX 10 127.0.0.1.\nkopie.test. 60 IN MX 10 127.0.0.1.\n"
                           "werkstatt-sommer.example. 60 IN MX 10 127.0.0.1.\n");
    kv::test::TSMTPPeer::TOptions refusing;
    refusing.Refuse = {"buchhaltung@kopie.test"};
    kv::test::TSMTPPeer host(refusing);
    kv::test::WriteWholeFile(FDir / "resolv.conf", "nameserver 127.0.0.1\n");
    kv::mail::TMailSendEnvironment base;
    base.DnsConfig.ResolvConf = (FDir / "resolv.conf").string();
    base.DnsConfig.Port = static_cast<std::uint16_t>(dns.Port());
    base.DirectDeliveryPort = static_cast<std::uint16_t>(host.Port());
    StoreAccount({{"SenderName", "Werkstatt Sommer"},
                  {"SenderEMailAddress", "rechnung@werkstatt-sommer.example"},
                  {"CcEMailAddresses", "buchhaltung@kopie.test"},
                  {"OutboxAuthVariant", "0"}});
    const std::int64_t id = FDocuments.at("standard19");
    const std::string positions = "SELECT DocumentPositions FROM Documents WHERE ID=" + std::to_string(id);
    Start(KV_WEB_FOLDER, base);

    const std::string buyer = "einkauf@mueller-soehne.example";
    const std::string partly = kErrorLead +
                               "Zustellung an kopie.test fehlgeschlagen: 550 5.1.1 <buchhaltung@kopie.test>: Recipient "
                               "address rejected: User unknown\nDiese Empfänger haben die E-Mail bereits erhalten: " +
                               buyer +
                               ". Ein erneuter Versand mit unverändertem Betreff, Text und Anhängen geht in dieser "
                               "Programmsitzung nur an die übrigen Empfänger.\nDie abgewiesene Adresse "
                               "buchhaltung@kopie.test ist unter „Meine Firma“ › „E-Mail-Versand“ als „Kopie an "
                               "(CC)“ eingetragen.";
    const auto correctPosition = [&] {
        std::string stored = kv::base::Base64Decode(Sql(positions));
        const std::string wrong = "Inspektion der Anlage";
        const std::size_t at = stored.find(wrong);
        ASSERT_NE(at, std::string::npos) << stored;
        stored.replace(at, wrong.size(), "Inspektion der Heizung");
        kv::test::ExecSql(FProject, "UPDATE Documents SET DocumentPositions = '" + kv::base::Base64Encode(stored) +
                                        "' WHERE ID=" + std::to_string(id));
    };
    const auto correctIBAN = [&] {
        SaveSellerField("CompanyIBAN", "DE89 3704 0044 0532 0130 00",
                        [&] { return Sql("SELECT CompanyIBAN FROM SellerSettings") == "DE89370400440532013000"; });
    };
    const std::string copy = "buchhaltung@werkstatt-sommer.example";
    const auto correctCopyAddress = [&] {
        SaveSellerField("CcEMailAddresses", copy, [&] { return StoredAccount().find(copy) != std::string::npos; });
    };
    struct TStep {
        const char* name;
        std::function<void()> correction;  // before the send; none: nothing changed
        std::string result;                // the page's answer
        std::size_t received;              // mails the mail host got after the send
        json recipients;                   // of the last of them
        std::string printed;               // what the last one's PDF shows
    } const steps[] = {
        {"the first send reaches the buyer", nullptr, partly, 1, {buyer}, "IBAN DE02 1203 0000 0000 2020 51"},
        {"the corrected invoice reaches the buyer again", correctPosition, partly, 2, {buyer}, "Inspektion der Heizung"},
        {"the unchanged invoice, printed anew, does not", nullptr, partly, 2, {buyer}, ""},
        {"the IBAN corrected in Meine Firma reaches the buyer again", correctIBAN, partly, 3, {buyer},
         "IBAN DE89 3704 0044 0532 0130 00"},
        {"the unchanged invoice with the new IBAN does not", nullptr, partly, 3, {buyer}, ""},
        {"with the copy address corrected in Meine Firma only the copy goes out", correctCopyAddress, kSent, 4, {copy},
         "IBAN DE89 3704 0044 0532 0130 00"},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.correction) step.correction();
        EXPECT_EQ(MailDocument(id, {"pdf"}), step.result);
        EXPECT_TRUE(Unblocked());
        ASSERT_EQ(host.Received().size(), step.received);
        EXPECT_EQ(host.Received().back().Envelope.at("rcpt_tos"), step.recipients);
        if (step.printed.empty()) continue;
        const json mail = kv::test::ReadMailWithPython(host.Received().back().Bytes, true);
        ASSERT_EQ(mail.at("attachments").size(), 1u);
        kv::test::WriteWholeFile(FDir / "received.pdf",
                                 kv::base::Base64Decode(mail["attachments"][0]["data"].get<std::string>()));
        const std::string printed = kv::test::PdfText(FDir / "received.pdf");
        EXPECT_NE(printed.find(step.printed), std::string::npos) << printed;
    }
    EXPECT_EQ(Sql("SELECT DocumentSeen FROM Documents WHERE ID=" + std::to_string(id)), "1");
}

TEST_F(MailEndToEnd, FailedDocumentMailsShowTheReasonAndLeaveTheDocumentUnseen) {
    const std::int64_t id = FDocuments.at("standard19");
    const std::string seen = "SELECT DocumentSeen FROM Documents WHERE ID=" + std::to_string(id);
    kv::test::TSMTPPeer server(PasswordServer(FServerCertificate));
    json account = PasswordAccount(server.Port());
    StoreAccount(account);
    Start();

    // An XRechnung of an invoice without the buyer reference cannot be made: the script's refusal is
    // shown as a message, the page says the mail was not built.
    // The invoice is finished: the refusal names no field of it and leads to its correction.
    const std::string refusal =
        " 422 E-Rechnung unvollständig\nDie E-Rechnung wurde nicht erstellt, weil Angaben fehlen oder nicht den "
        "Regeln der E-Rechnung entsprechen. Bitte ergänzen oder ändern Sie:\n- die Leitweg-ID bzw. Käuferreferenz "
        "des Kunden: Kunden › „Müller & Söhne KG“ › Rechnungsversand und E-Rechnung › „Leitweg-ID / "
        "Käuferreferenz“ (BT-10; BR-DE-15)\nDie Rechnung RE-1001 ist abgeschlossen; sie und ihre Kundendaten "
        "lassen sich nicht mehr ändern. Wählen Sie in der Liste der Rechnungen „Stornieren und korrigieren“ und "
        "ergänzen Sie die Angaben im neuen Entwurf; geänderte Kundendaten übernimmt der Entwurf, wenn Sie den "
        "Kunden darin erneut auswählen.";
    EXPECT_EQ(MailDocument(id, {"pdf", "xmlXRechnung3"}),
              "error: Die E-Mail-Erstellung ist fehlgeschlagen, Fehler:  " + refusal);
    EXPECT_TRUE(Unblocked());
    ASSERT_EQ(FMessages.size(), 1u);
    EXPECT_EQ(FMessages[0], refusal);

    account["SMTPPassword"] = "falsch";
    StoreAccount(account);

    EXPECT_EQ(MailDocument(id, {"pdf"}), kErrorLead + "535 5.7.8 Authentication credentials invalid");
    EXPECT_TRUE(Unblocked());

    // No server listens on the port.
    account = PasswordAccount(FreeLoopbackPort());
    StoreAccount(account);
    const std::string down = MailDocument(id, {"pdf"});
    EXPECT_EQ(down.rfind(kErrorLead, 0), 0u) << down;
    EXPECT_NE(down.find("127.0.0.1"), std::string::npos) << down;
    EXPECT_TRUE(Unblocked());

    // A server whose certificate is not the one the account names.
    const auto other = kv::test::TTestCertificate::Make(FDir.Path(), "other", "IP:127.0.0.1");
    account = PasswordAccount(server.Port());
    account["SMTPServerCertificateSHA256"] = other.SHA256;
    StoreAccount(account);
    const std::string untrusted = MailDocument(id, {"pdf"});
    EXPECT_EQ(untrusted.rfind(kErrorLead, 0), 0u) << untrusted;
    EXPECT_NE(untrusted.find("Das Zertifikat des Servers 127.0.0.1 stimmt nicht mit dem hinterlegten Fingerabdruck"),
              std::string::npos)
        << untrusted;

    EXPECT_TRUE(server.Received().empty());
    EXPECT_EQ(Popups().size(), 1u) << "one popup per failure, no success";

    // An account set to Outlook: there is no Outlook on this system.
    account["useOutlook"] = true;
    StoreAccount(account);
    FMessages.clear();
    const std::string outlook = MailDocument(id, {"pdf"});
    EXPECT_EQ(outlook.rfind(kErrorLead + "Kann Microsoft Outlook nicht ansteuern.", 0), 0u) << outlook;
    EXPECT_TRUE(Unblocked());
    EXPECT_EQ(Sql(seen), "0");
}

// The account's server refuses a recipient: the mail page shows the server's reply and one sentence
// that names the refused address and where the user wrote it. A later successful send settles the
// failures: their messages no longer stand above its confirmation.
TEST_F(MailEndToEnd, ARefusedAddressIsNamedWithWhereItWasWrittenAndASuccessSettlesTheFailure) {
    kv::test::TSMTPPeer::TOptions options = PasswordServer(FServerCertificate);
    options.Refuse = {"einkauf@mueler-soehne.example", "buchhaltung@kopie.test"};
    kv::test::TSMTPPeer server(options);
    json account = PasswordAccount(server.Port());
    account["CcEMailAddresses"] = "buchhaltung@werkstatt-sommer.example";
    StoreAccount(account);
    const std::int64_t id = FDocuments.at("standard19");
    Start();
    Open("/mailsend.php?referer=list&ID=" + std::to_string(id));
    ASSERT_TRUE(WaitFor("$('#To').val() !== '' && $('#Subject').val() !== ''"));
    const std::string buyer = Script("$('#To').val()");
    const std::string errorsShown = "$('#messagepopups .messagepopup.error').length";

    Retype("To", "einkauf@mueler-soehne.example");
    std::size_t before = Popups().size();
    Click("send");
    EXPECT_EQ(NextPopup(before), kErrorLead +
                                     "550 5.1.1 <einkauf@mueler-soehne.example>: Recipient address rejected: User "
                                     "unknown\nDie abgewiesene Adresse einkauf@mueler-soehne.example steht im Feld "
                                     "„An“.");
    EXPECT_TRUE(Unblocked());
    EXPECT_EQ(Script(errorsShown), "1");

    Retype("To", buyer);
    before = Popups().size();
    Click("send");
    EXPECT_EQ(NextPopup(before), kSent);
    EXPECT_TRUE(Unblocked());
    EXPECT_EQ(Script(errorsShown), "0") << "the failure's message stands above the confirmation";
    ASSERT_EQ(server.Received().size(), 1u);
    EXPECT_EQ(server.Received()[0].Envelope.at("rcpt_tos"),
              json::array({buyer, "buchhaltung@werkstatt-sommer.example"}));

    // A copy address mistyped in "Meine Firma".
    SaveSellerField("CcEMailAddresses", "buchhaltung@kopie.test",
                    [&] { return StoredAccount().find("buchhaltung@kopie.test") != std::string::npos; });
    EXPECT_EQ(MailDocument(id, {"pdf"}),
              kErrorLead +
                  "550 5.1.1 <buchhaltung@kopie.test>: Recipient address rejected: User unknown\nDie abgewiesene "
                  "Adresse buchhaltung@kopie.test ist unter „Meine Firma“ › „E-Mail-Versand“ als „Kopie an (CC)“ "
                  "eingetragen.");
    EXPECT_TRUE(Unblocked());
    EXPECT_EQ(server.Received().size(), 1u);
    EXPECT_TRUE(FMessages.empty()) << FMessages.front();
}

TEST_F(MailEndToEnd, TheSettingsPageTestsTheAccountItIsGivenAndKeepsItsCertificateFingerprint) {
    kv::test::TSMTPPeer server(PasswordServer(FServerCertificate));
    Start();

    // A wrong password: the reason in the page, nothing sent.
    FillMailSettings(server.Port(), "falsch");
    std::size_t before = Popups().size();
    Click("testMail");
    EXPECT_EQ(NextPopup(before), kErrorLead + "535 5.7.8 Authentication credentials invalid");
    EXPECT_TRUE(Unblocked());
    EXPECT_TRUE(server.Received().empty());

    // The right one: the test mail goes from the sender to himself over STARTTLS.
    Fill("SMTPPassword", "Geheim-42");
    before = Popups().size();
    Click("testMail");
    EXPECT_EQ(NextPopup(before), kSent);
    EXPECT_TRUE(Unblocked());
    ASSERT_EQ(server.Received().size(), 1u);
    const kv::test::TReceivedMail mail = server.Received()[0];
    EXPECT_NE(mail.Envelope.at("tls").get<std::string>(), "");
    EXPECT_EQ(mail.Envelope.at("mechanism"), "PLAIN");
    EXPECT_EQ(mail.Envelope.at("rcpt_tos"), json::array({"rechnung@werkstatt-sommer.example"}));
    EXPECT_EQ(kv::test::ReadMailWithPython(mail.Bytes).at("headers").at("Subject"), "Kalvora Test-E-Mail");

    // A fingerprint that is no SHA-256 is refused by the page; the right one is saved with the account.
    Fill("SMTPServerCertificateSHA256", "3F:A1");
    Click("save");
    ASSERT_TRUE(WaitFor("$('#SMTPServerCertificateSHA256').closest('label').find('.fieldmessage').text() !== '' || "
                        "$('#SMTPServerCertificateSHA256').hasClass('invalid')"));
    Fill("SMTPServerCertificateSHA256", ColonNotation(FServerCertificate.SHA256));
    Click("save");
    ASSERT_TRUE(Pump([&] {
        const std::string stored = Sql("SELECT CompanyEMailSettings FROM SellerSettings");
        return !stored.empty() && kv::base::Base64Decode(stored).find("SMTPServerCertificateSHA256") != std::string::npos;
    }));
    const json saved = json::parse(kv::base::Base64Decode(Sql("SELECT CompanyEMailSettings FROM SellerSettings")));
    EXPECT_EQ(saved.at("SMTPServerCertificateSHA256"), ColonNotation(FServerCertificate.SHA256));
    Open("/settings.php");
    EXPECT_EQ(Script("$('#SMTPServerCertificateSHA256').val()"), ColonNotation(FServerCertificate.SHA256));
}

// The built-in OAuth2 apps come without the client id their provider registered: the settings page
// says so below the choice, and the test mail refuses before any sign-in starts in the browser.
TEST_F(MailEndToEnd, AnOAuth2AppWithoutClientIdIsNamedBeforeAnySignIn) {
    const std::string note =
        "Diese OAuth2 App braucht die Client-ID, unter der sie beim Anbieter registriert ist; sie ist hier nicht "
        "hinterlegt, daher kann die Anmeldung nicht gelingen. Legen Sie unter \u201EOAuth2-Anbieter verwalten "
        "\u2026\u201C eine App mit Ihrer Client-ID an und w\u00E4hlen Sie diese.";
    const auto browserURL = FDir / "browser-url.txt";
    kv::base::SetDocumentOpener(kv::test::SourcePath("oauth_net/testdata/play-browser.sh").string());
    kv::test::TScopedEnvironment browser({{"KV_TEST_BROWSER_MODE", "record-only"},
                                          {"KV_TEST_BROWSER_URL", browserURL.string()}});
    const std::string builtIn = kv::net::GetBuiltInAppIds().at(0);
    json account = PasswordAccount(FreeLoopbackPort());
    account["OutboxAuthVariant"] = builtIn;
    StoreAccount(account);
    Start();

    Open("/settings.php");
    ASSERT_TRUE(WaitFor("$('#OutboxAuthVariant').val() === " + json(builtIn).dump()));
    ASSERT_TRUE(WaitFor("$('#OutboxAuthVariant').closest('label').find('.fieldmessage').text() === " +
                        json(note).dump()));
    std::size_t before = Popups().size();
    Click("testMail");
    EXPECT_EQ(NextPopup(before), "alert: " + note);
    EXPECT_TRUE(Unblocked());
    EXPECT_FALSE(std::filesystem::exists(browserURL));
}

// XOAUTH2 with the tokens of a real OAuth2 server: the server accepts only tokens that provider
// signed. A document mail never signs in; the test mail does, through the user's browser.
TEST_F(MailEndToEnd, AnOAuth2AccountIsSignedInByTheTestMailAndThenSendsDocuments) {
    std::unique_ptr<kv::test::TOAuth2MockProvider> provider;
    try {
        provider = std::make_unique<kv::test::TOAuth2MockProvider>();
    } catch (const std::exception& e) {
        GTEST_SKIP() << e.what();
    }
    const int redirectPort = FreeLoopbackPort();
    kv::base::SetDocumentOpener(kv::test::SourcePath("oauth_net/testdata/play-browser.sh").string());
    kv::test::TScopedEnvironment browser({{"KV_TEST_BROWSER_MODE", "follow"},
                                          {"KV_TEST_BROWSER_PAGE", (FDir / "browser-page.html").string()}});
    const json app{{"AppAuthName", "Testanbieter"},
                   {"AuthorizationEndpoint", provider->URL("/authorize")},
                   {"AccessTokenEndpoint", provider->URL("/token")},
                   {"GetUserEMailEndPoint", provider->URL("/userinfo")},
                   {"AppAccessData_ClientID", "kalvora-test"},
                   {"AppAccessData_ClientSecret", "geheim"},
                   {"Scopes", "openid email"},
                   {"redirect_url", "http://127.0.0.1"},
                   {"redirect_port", redirectPort}};
    std::string appId;
    {
        kv::net::TSASLOAuthDM manager;
        kv::net::TOAuth2App* added = manager.AddOAuth2Provider(app.dump());
        ASSERT_NE(added, nullptr);
        appId = added->ProviderInfo.ID;
    }
    kv::test::TSMTPPeer::TOptions options;
    options.TLS = "starttls";
    options.User = "anna@example.org";
    options.Password = "unbenutzt";
    options.TokenIssuer = provider->URL("");
    options.Mechanisms = "XOAUTH2";
    options.Certificate = &FServerCertificate;
    kv::test::TSMTPPeer server(options);
    json account = PasswordAccount(server.Port());
    account["SMTPUsername"] = "anna@example.org";
    account["SMTPPassword"] = "";
    account["OutboxAuthVariant"] = appId;
    StoreAccount(account);
    Start();

    // Before any sign-in a document mail says where to sign in.
    const std::int64_t id = FDocuments.at("standard19");
    EXPECT_EQ(MailDocument(id, {"pdf"}), kErrorLead + kv::net::kOAuth2SignInNeededHint);
    EXPECT_TRUE(Unblocked());

    // The settings page lists the app by the program's list and signs the account in with the test mail.
    Open("/settings.php");
    ASSERT_TRUE(WaitFor("$('#OutboxAuthVariant option[value=\"" + appId + "\"]').text() === 'OAuth2: Testanbieter'"));
    EXPECT_EQ(Script("$('#OutboxAuthVariant').val()"), appId);
    std::size_t before = Popups().size();
    Click("testMail");
    EXPECT_EQ(NextPopup(before), kSent);
    ASSERT_EQ(server.Received().size(), 1u);
    EXPECT_EQ(server.Received()[0].Envelope.at("mechanism"), "XOAUTH2");

    // The stored token serves the document mail.
    EXPECT_EQ(MailDocument(id, {"pdf"}), kSent);
    ASSERT_EQ(server.Received().size(), 2u);
    EXPECT_EQ(server.Received()[1].Envelope.at("mechanism"), "XOAUTH2");
    EXPECT_EQ(kv::test::ReadMailWithPython(server.Received()[1].Bytes).at("attachments").size(), 1u);
}

}  // namespace
}  // namespace kv::host
