// kv: the program. In this order: carries out the start switches (the install-time switches, "/QUIT"
// ends after them), checks that it can show windows, takes the single-instance lock or hands its
// files to an instance that runs already and ends (an instance in its ending is waited for, and this
// start runs in its place) and, as the instance that runs (the first, or any with "/MULTIPLE"),
// starts the main window's browser, whose start is the longest part of the program's, unless a
// run-time package is missing; sets up Qt and the program's event loop, says when the running
// instance could not be reached and ends, and otherwise names missing run-time packages
// and shows the main window (which takes that browser over, opens the most recent project and the
// dashboard) and runs until the page posts "Quit", the user closes the window or a signal to end
// arrives (SIGTERM, SIGHUP, SIGINT); the main window then closes everything in order, and the
// single-instance lock goes last.

#include "app/end_signals.h"
#include "app/graphical_session.h"

#include "base/command_line_files.h"
#include "base/folders.h"
#include "base/message_box.h"
#include "base/process_spawn.h"
#include "base/run_folders.h"
#include "base/runtime_check.h"
#include "base/ui/form_styling.h"
#include "base/ui/qt_event_loop.h"
#include "base/ui/qt_presenters.h"
#include "host/commands/einvoice_validation_actions.h"
#include "host/einvoice/cgi_runner.h"
#include "host/instance/install_switches.h"
#include "host/commands/main_window_mail_actions.h"
#include "host/main_window/main_window.h"
#include "host/commands/pdf_signature_step.h"
#include "host/commands/settings_actions.h"
#include "host/windows/browser_caption_guard.h"
#include "host/windows/simple_oauth_browser.h"
#include "host/instance/single_instance.h"
#include "host/instance/startup_switches.h"
#include "oauth_net/oauth2/ui/oauth2_wait_wnd.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {

// Exit code of a start that ends before it shows a window: a second instance, "/UNREGISTERCOM".
constexpr int ExitCodeEndedAfterInit = 1;

// The main window while it runs, for the exit hook: when the X connection breaks, Qt ends the
// process with exit() from inside its event loop, past the close sequence.
kv::host::TMain* RunningMain = nullptr;

void SaveRunningMainAtExit() {
    if (RunningMain) RunningMain->SaveForNextStart();
}

// The second instance's part: its files go to the running instance, which comes to the front.
kv::host::THandOverResult HandOver(const std::vector<std::string>& arguments,
                                   kv::host::TSingleInstanceLock& singleInstance) {
    kv::base::TStringList files;
    kv::base::CollectCommandLineFiles(files, arguments);
    std::vector<std::string> names;
    for (int i = 0; i < files.Count(); ++i) names.push_back(files[i]);
    return kv::host::HandOverToRunningInstance(names, singleInstance);
}

// Finds each program the start-up check looks for as it is later started: php-cgi as the CGI runner
// finds it, the others on PATH.
kv::base::TProgramFinder RuntimeProgramFinder() {
    return [uiFolder = kv::host::DefaultUIRootFolder()](const std::string& program) {
        return program == "php-cgi" ? kv::host::PHPCGIPath(uiFolder) : kv::base::FindProgram(program);
    };
}

int Run(int argc, char** argv, const kv::host::TStartupSwitches& switches,
        const std::vector<std::string>& arguments) {
    // Held until the program ends, after the main window has closed everything.
    kv::host::TSingleInstanceLock singleInstance;
    // A second start hands its files over before it sets anything up; it runs after all when the
    // instance it met was ending.
    if (!singleInstance.IsFirstInstance() && !switches.Multiple &&
        HandOver(arguments, singleInstance) == kv::host::THandOverResult::Delivered)
        return ExitCodeEndedAfterInit;
    const bool runs = singleInstance.IsFirstInstance() || switches.Multiple;
    // The browser takes longer to start than anything else, the toolkit included: it starts first.
    // Not when a package is missing: its window would appear over the box that names the package
    // and take the keys the user gives the box; the main window starts it after the box.
    const bool packagesComplete = kv::base::MissingAtStart(RuntimeProgramFinder()).empty();
    // Watches from before that browser makes its window, on a thread of its own, so the window
    // never shows its start page's address while the toolkit is set up.
    const auto captionGuard = runs ? kv::host::TBrowserCaptionGuard::Hold() : nullptr;
    if (runs && packagesComplete) kv::host::TMain::PrestartBrowser();

    QApplication application(argc, argv);
    // Message boxes are windows too; the program ends only through the main window.
    application.setQuitOnLastWindowClosed(false);
    // The native dialogs speak German, as the pages do.
    QTranslator translator;
    if (translator.load(QLocale(QLocale::German), "qtbase", "_",
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        application.installTranslator(&translator);
    kv::base::TQtEventLoop loop;
    kv::base::DataModuleCreate();
    kv::base::InstallQtPresenters();
    // Every browser sign-in of a mail account shows the wait window with its cancel button.
    kv::net::InstallOAuth2WaitWindow();
    // OAuth2 sign-ins of apps that allow it show the provider's page in a window of the program.
    kv::host::InstallOAuth2SignInWindow();

    if (!runs) {
        kv::base::ShowMsgBox("Kalvora läuft bereits.", "Kalvora", kv::base::mtError, kv::base::mbOK);
        return ExitCodeEndedAfterInit;
    }
    if (!singleInstance.Warning().empty())
        kv::base::ShowMsgBox(singleInstance.Warning(), "Kalvora", kv::base::mtWarning, kv::base::mbOK);
    // Names the packages the program will miss later (the pages' PHP, opening documents).
    kv::base::CheckRuntimeLibraries(RuntimeProgramFinder());

    kv::host::TMainOptions options;
    options.EnableDevTools = switches.EnableDevTools;
    auto main = std::make_unique<kv::host::TMain>(options);
    main->SetValidationActions(std::make_shared<kv::host::TEInvoiceValidationActions>(*main));
    main->SetSettingsActions(std::make_shared<kv::host::TSettingsActions>(*main));
    main->SetMailActions(std::make_shared<kv::host::TMainMailActions>(*main));
    main->SetPDFSignatureStep(std::make_shared<kv::host::TPDFSignatureStep>());
    bool ended = false;
    main->OnTerminate = [&] {
        ended = true;
        loop.Terminate();
        application.quit();
    };
    // A logout, a closed terminal or Ctrl+C closes the program as the user closing its window does.
    kv::app::TEndSignals endSignals([&main] { main->Close(); });
    RunningMain = main.get();
    std::atexit(SaveRunningMainAtExit);
    const bool shown = main->FormShow();
    if (shown && !ended) application.exec();
    RunningMain = nullptr;
    main.reset();
    return shown ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Runs of the program or a tool that were killed left their temp folders (customer data) behind.
    kv::base::RunFolders::RemoveAbandoned();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const kv::host::TStartupSwitches switches = kv::host::ParseStartupSwitches(arguments);
    // It unregisters the mail programs' COM libraries, which only exist on Windows: the run just ends.
    if (switches.UnregisterCOM) return ExitCodeEndedAfterInit;
    const bool installed = kv::host::RunInstallSwitches(switches, kv::base::ProgramFolder());
    if (switches.Quit) return installed ? kv::host::ExitCodeQuit : kv::host::ExitCodeInstallFailed;

    if (std::string message = kv::app::MissingGraphicalSessionMessage(); !message.empty()) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return 1;
    }
    try {
        return Run(argc, argv, switches, arguments);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Kalvora wurde wegen eines Fehlers beendet: %s\n", error.what());
        return 1;
    }
}
