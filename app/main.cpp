// kv: the program. Checks that it can show windows, sets up Qt and the program's event loop, shows
// the main window (which opens the most recent project and the dashboard) and runs until the page
// posts "Quit" or the user closes the window; the main window then closes everything in order.

#include "app/graphical_session.h"

#include "base/ui/qt_event_loop.h"
#include "base/ui/qt_presenters.h"
#include "host/einvoice_validation_actions.h"
#include "host/main_window.h"
#include "host/pdf_signature_step.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

namespace {

bool HasSwitch(int argc, char** argv, const char* name) {
    for (int i = 1; i < argc; ++i)
        if (strcasecmp(argv[i], name) == 0) return true;
    return false;
}

int Run(int argc, char** argv) {
    QApplication application(argc, argv);
    // Message boxes are windows too; the program ends only through the main window.
    application.setQuitOnLastWindowClosed(false);
    // The native dialogs speak German, as the pages do.
    QTranslator translator;
    if (translator.load(QLocale(QLocale::German), "qtbase", "_",
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        application.installTranslator(&translator);
    kv::base::TQtEventLoop loop;
    kv::base::InstallQtPresenters();

    kv::host::TMainOptions options;
    options.EnableDevTools = HasSwitch(argc, argv, "/DevToolsEnabled");
    auto main = std::make_unique<kv::host::TMain>(options);
    main->SetValidationActions(std::make_shared<kv::host::TEInvoiceValidationActions>(*main));
    main->SetPDFSignatureStep(std::make_shared<kv::host::TPDFSignatureStep>());
    bool ended = false;
    main->OnTerminate = [&] {
        ended = true;
        loop.Terminate();
        application.quit();
    };
    const bool shown = main->FormShow();
    if (shown && !ended) application.exec();
    main.reset();
    return shown ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::string message = kv::app::MissingGraphicalSessionMessage(); !message.empty()) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return 1;
    }
    try {
        return Run(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Kalvora wurde wegen eines Fehlers beendet: %s\n", error.what());
        return 1;
    }
}
