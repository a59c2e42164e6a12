// The check of a hybrid PDF timed as the program window runs it, beside kv-validate of the same file.
#include "bench/einvoice_window_road.h"

#include "base/ui/file_dialogs.h"
#include "base/shell_execute.h"
#include "host/commands/einvoice_validation_actions.h"
#include "host/main_window/main_window.h"
#include "host/windows/popup_windows.h"
#include "tests/e2e_mainwin/mainwin_fixture.h"
#include "tests/e2e_mainwin/qt_suite_screen.h"
#include "tests/einvoice/einvoice_fixture.h"
#include "tests/support/temp_dir.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kv::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Answers every save dialog with the next file and the validation box ticked.
class TTickedAnswers : public host::IFileDialogRunner {
public:
    // Set before each run's command and read again after the verdict, so the file the window
    // writes is the one timed and validated.
    std::string Next;
    // Gives the file name to any dialog, but sets the tag only on the one whose template is
    // "KoSITValidator". Returning true answers without user input.
    bool Execute(base::TMyOpenDialog& dialog) override {
        dialog.SetFileName(Next);
        if (dialog.Template == "KoSITValidator") dialog.Tag = 1;
        return true;
    }
};

// Takes a copy, so sorting leaves the caller's run order alone. An even count yields the upper
// middle value: 1, 2, 3, 4 gives values[2] = 3. An empty list gives 0.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Milliseconds since the epoch of the file's last change: when the window had written and signed it.
double ModifiedAtMs(const std::string& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) return 0;
    // Wall-clock time, comparable with the page's Date.now(): 2 s and 500000000 ns become 2500 ms.
    return status.st_mtim.tv_sec * 1000.0 + status.st_mtim.tv_nsec / 1e6;
}

// Wall time of the whole child command, shell start included; -1 marks a run that did not exit
// with status 0.
double KvValidateMs(const std::string& kvValidate, const std::string& file) {
    const std::string command = "'" + kvValidate + "' '" + file + "' >/dev/null 2>&1";
    const auto start = Clock::now();
    const int status = std::system(command.c_str());
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // The exit status is meaningful only after a normal exit, hence the order of the two tests.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

}  // namespace

bool MeasureWindowCheckRoad(int rounds, const std::string& kvValidate) {
    test::TQtSuiteScreen screen("kv_bench_einvoice");
    if (screen.Display().empty()) {
        std::fprintf(stderr, "no virtual screen: the window's road is not measured\n");
        return false;
    }
    test::TTempDir dir;
    auto environment = test::UseUserFoldersIn(dir.Path());
    base::SetDocumentOpener(test::WriteOpenRecorder(dir.Path(), dir / "opened.txt").string());
    std::vector<std::string> messages;
    test::TMessageRecorder recorder(messages);
    const std::string project = (dir / "road.kv").string();
    const test::TEInvoiceFixture fixture = test::CreateEInvoiceFixture(project);
    test::RememberRecentProject(project);

    // Shared with the window's options, so changing Next here reaches the dialogs the window runs
    // later.
    auto answers = std::make_shared<TTickedAnswers>();
    host::TMainOptions options;
    options.UIRootFolder = std::string(KV_WEB_FOLDER) + "/";
    options.Dialogs = answers;
    auto main = std::make_unique<host::TMain>(options);
    // The actions need the finished window object, so they are attached after its construction and
    // before it is shown.
    main->SetValidationActions(std::make_shared<host::TEInvoiceValidationActions>(*main));
    const auto script = [&](const std::string& js) { return main->mainEdgeBrowser().ExecuteScript(js, true); };
    // The tests run from left to right: the browser must exist before its address is read, and the
    // script runs only on the dashboard. KvPostMessage must be defined because every run sends its
    // command through it.
    if (!main->FormShow() || !test::Pump([&] {
            return main->mainEdgeBrowser().WebViewCreated() && main->PDFCreatorWnd() &&
                   main->mainEdgeBrowser().LocationURL().ends_with("/dashboard.html") &&
                   script("String(document.readyState === 'complete' && typeof KvPostMessage === 'function')") == "true";
        })) {
        std::fprintf(stderr, "the program window did not show its dashboard\n");
        return false;
    }
    // A failing check opens its report window: closed at once, the run then says so.
    bool reportShown = false;
    // Declared after the window and the flag its handler refers to, so it is destroyed before
    // both. It fires only while events are processed, as during the waits below.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (host::TnewWindowWnd* popup = main->OpenPopup()) {
            reportShown = true;
            popup->Close();
        }
    });
    closer.start(100);

    const std::string id = std::to_string(fixture.Documents.at("mixed"));
    std::vector<double> roads, commands, validations;
    std::printf("check after writing a hybrid PDF, as the window runs it (%d runs; the first warms up):\n", rounds + 1);
    // Run 0 is the extra one: rounds = 10 gives runs 0 to 10, of which ten count.
    for (int i = 0; i <= rounds; ++i) {
        answers->Next = (dir / ("RechnungRE-1002-" + std::to_string(i) + ".pdf")).string();
        // Keeps only the first popup since the reset, stamped before it is displayed. Each run
        // wraps the previous wrapper; the outermost records first, and the inner ones then find
        // the verdict filled and just pass the call on.
        script("window.kvVerdict = ''; (function(show) { window.ShowMessagePopup = function(text, kind) {"
               " if (!window.kvVerdict) { window.kvVerdict = kind + ': ' + text; window.kvVerdictAt = Date.now(); }"
               " return show(text, kind); }; })(window.ShowMessagePopup); 1");
        // The system clock, not the steady one, because this is subtracted from a time the page
        // takes with Date.now().
        const double commandAt =
            std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
        script("KvPostMessage('CreatePDFZUGFeRD: " + id + ";Invoice;RE-1002'); 1");
        // The page stamped the time itself, so the polling interval here adds nothing to the
        // result.
        if (!test::Pump([&] { return script("window.kvVerdict") != ""; })) {
            std::fprintf(stderr, "run %d: no verdict shown\n", i);
            return false;
        }
        const std::string verdict = script("window.kvVerdict");
        // Searches within the text, since the verdict begins with the popup's kind. A report
        // window fails the run even if the text reports success.
        if (verdict.find("Die XML-Daten wurden erfolgreich validiert.") == std::string::npos || reportShown) {
            std::fprintf(stderr, "run %d: %s\n", i, verdict.c_str());
            return false;
        }
        const double verdictAt = std::stod(script("String(window.kvVerdictAt)"));
        // Both are epoch milliseconds: written at 1000500 and shown at 1000740 gives 240 ms.
        const double road = verdictAt - ModifiedAtMs(answers->Next);
        // Started after the verdict, so it does not compete with the window's own check.
        const double validate = KvValidateMs(kvValidate, answers->Next);
        std::printf("  run %2d: command to verdict %8.1f ms, file written to verdict %8.1f ms, kv-validate %7.1f ms\n",
                    i, verdictAt - commandAt, road, validate);
        if (i == 0) continue;
        commands.push_back(verdictAt - commandAt);
        roads.push_back(road);
        validations.push_back(validate);
    }
    // The printed factor divides two separate medians, not run by run: 300 ms against 200 ms gives
    // 1.50x.
    const double road = Median(roads), validate = Median(validations);
    std::printf("%-44s median %8.1f ms\n", "command to verdict shown (whole action)", Median(commands));
    std::printf("%-44s median %8.1f ms   kv-validate of the same file %7.1f ms: %5.2fx (goal at most 2x)\n",
                "check: hybrid written to verdict shown", road, validate, road / validate);
    // Means that all runs completed; a factor above the goal still returns true.
    return true;
}

}  // namespace kv::bench
