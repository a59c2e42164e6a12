// Checking e-invoice files with the UI folder's scripts and showing their reports.
#include "host/commands/einvoice_validator.h"

#include "host/einvoice/cgi_reply.h"
#include "host/browser/await.h"
#include "host/einvoice/cgi_runner.h"
#include "host/commands/command_host.h"
#include "host/browser/edge_browser_wrapper.h"
#include "host/commands/reply_scripts.h"
#include "host/browser/ui_origin.h"

#include "appdata/file_display.h"
#include "base/event_loop.h"
#include "base/folders.h"
#include "base/message_box.h"
#include "base/url_encoding.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <functional>
#include <thread>

namespace kv::host {

namespace {

// Uncovers the page however the run ends.
class TPageCover {
public:
    TPageCover(std::function<void(const std::string&)> run, const std::string& blockText) : FRun(std::move(run)) {
        FRun(BlockScript(blockText));
        // The overlay is painted before the script blocks the main thread.
        kv::base::EventLoop().ProcessMessages();
        std::this_thread::yield();
        kv::base::EventLoop().ProcessMessages();
    }
    ~TPageCover() { FRun(UnblockScript()); }
    TPageCover(const TPageCover&) = delete;
    TPageCover& operator=(const TPageCover&) = delete;

private:
    std::function<void(const std::string&)> FRun;
};

// Runs the script on a worker thread while the main thread keeps processing messages: the window
// keeps painting, and the covered page shows what is being done for as long as the script runs.
bool RunCGIProcessingMessages(const std::string& scriptFile, const std::string& cgiProgram,
                              const kv::base::TStringList& params, TCGIOutput& output) {
    TCompletionFlag done{0};
    bool produced = false;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            produced = RunCGIProgram(scriptFile, cgiProgram, params, output);
        } catch (...) {
            failure = std::current_exception();
        }
        done.store(1);
    });
    // The runner ends the script at its time limit, so the worker always comes back.
    while (done.load() == 0 && !kv::base::EventLoop().Terminated()) WaitForFlagProcessingMessages(done, 1000);
    worker.join();
    if (failure) std::rethrow_exception(failure);
    return produced;
}

}  // namespace

bool TEInvoiceValidator::RunKositValidator(const std::string& fileName, TEdgeBrowserWrapper* browser,
                                           bool showAlways) {
    return RunValidator(TEInvoiceScript::KositValidator, fileName, browser, showAlways);
}

bool TEInvoiceValidator::RunXsdValidator(const std::string& fileName, TEdgeBrowserWrapper* browser,
                                         bool showAlways) {
    return RunValidator(TEInvoiceScript::XsdValidator, fileName, browser, showAlways);
}

bool TEInvoiceValidator::RunValidator(TEInvoiceScript script, const std::string& fileName,
                                      TEdgeBrowserWrapper* browser, bool showAlways) {
    std::string output;
    if (!RunScript(script, fileName, browser, output)) return false;
    const TCGIReply reply = ParseCGIReply(output);
    if (!showAlways && ValidationPassed(reply.Header("X-Kalvora-Verdict"))) return true;
    FMain.ShowPopupModal("", WithoutByteOrderMark(reply.Body), EInvoiceScriptInfo(script).CaptionPrefix + fileName,
                         {});
    return false;
}

bool TEInvoiceValidator::VisualizeEInvoice(const std::string& fileName, TEdgeBrowserWrapper* browser) {
    std::string output;
    if (!RunScript(TEInvoiceScript::DocumentReader, fileName, browser, output)) return false;
    const std::string page = WithoutByteOrderMark(ParseCGIReply(output).Body);
    // Shown through the request handler's showcontent page, which forbids scripts in what it shows
    // and answers each character of its content as one byte: ShowContentValue carries the page's
    // UTF-8 bytes that way. A pop-up with an address takes its caption from the address, so the
    // caption travels in it.
    const std::string caption = EInvoiceScriptInfo(TEInvoiceScript::DocumentReader).CaptionPrefix + fileName;
    const std::string url = std::string(kv::host::UIOrigin) + "/showcontent.php?Content-Type=" +
                            kv::base::URLEncodeText("text/html") + "&Content=" + kv::appdata::ShowContentValue(page) +
                            "&windowCaption=" + kv::base::URLEncodeText(caption);
    if (url.size() <= kMaxAddressLength) {
        FMain.ShowPopupModal(url, "", caption, {});
    } else if (page.size() <= kMaxPageLength) {
        // The page of a large invoice does not fit an address: it goes to the pop-up as its text, as
        // a report does (the page itself forbids scripts).
        FMain.ShowPopupModal("", page, caption, {});
    } else {
        kv::base::ShowMsgBox(TooLargeToShowText(page.size()), "Kalvora", kv::base::mtError, kv::base::mbOK);
    }
    return false;
}

std::string TooLargeToShowText(std::size_t pageBytes) {
    char megabytes[32];
    std::snprintf(megabytes, sizeof megabytes, "%.1f", static_cast<double>(pageBytes) / (1024 * 1024));
    std::string shown = megabytes;
    std::replace(shown.begin(), shown.end(), '.', ',');
    return "Die lesbare Ansicht dieser Rechnung ist mit " + shown +
           " MB zu gro\xC3\x9F f\xC3\xBCr das Anzeigefenster (h\xC3\xB6" "chstens 2 MB). Pr\xC3\xBC" "fen Sie die Rechnung "
           "mit dem KoSIT Validator oder \xC3\xB6" "ffnen Sie die Datei in einem anderen Programm.";
}

bool TEInvoiceValidator::RunScript(TEInvoiceScript script, const std::string& fileName,
                                   TEdgeBrowserWrapper* browser, std::string& output) {
    const TEInvoiceScriptInfo& info = EInvoiceScriptInfo(script);
    TPageCover cover([&](const std::string& text) { RunInPage(browser, text); }, info.BlockText);
    const std::string ui = FMain.StartUIRootFolder();
    const std::string baseDirectory =
        info.TakesBaseDirectory ? KositBaseDirectory(kv::base::ApplicationDataFolder()) : std::string();
    TCGIOutput result;
    std::string failure;
    try {
        // Nothing on standard output: what the script said on standard error is the best reason.
        if (!RunCGIProcessingMessages(ui + info.FileName, PHPCGIPath(ui),
                                      EInvoiceScriptParameters(script, fileName, baseDirectory), result))
            failure = CGIRunFailedText(result.Errors);
    } catch (const CGITimeLimitException& timeLimit) {
        failure = CGIRunFailedText(timeLimit);
    }
    if (!failure.empty()) {
        kv::base::ShowMsgBox(failure, "Kalvora", kv::base::mtError, kv::base::mbOK);
        return false;
    }
    output = std::move(result.Output);
    return true;
}

void TEInvoiceValidator::RunInPage(TEdgeBrowserWrapper* browser, const std::string& script) {
    if (browser && FMain.IsLiveBrowser(browser)) browser->ExecuteScriptNoRes(script);
}

}  // namespace kv::host
