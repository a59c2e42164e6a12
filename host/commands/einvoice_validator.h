#pragma once

#include "host/einvoice/einvoice_scripts.h"

#include <cstddef>
#include <string>

namespace kv::host {

class TEdgeBrowserWrapper;

// The browser's limits: for an address, and for a page handed over as text.
constexpr std::size_t kMaxAddressLength = 2 * 1024 * 1024;
constexpr std::size_t kMaxPageLength = 2 * 1024 * 1024;

// Why the readable view of a page of that size is not shown.
std::string TooLargeToShowText(std::size_t pageBytes);
class ICommandHost;

// Checks and shows e-invoice files (CII XML or hybrid PDF) through the UI folder's scripts
// (einvoice_scripts.h) run by the CGI runner, and shows their HTML report in a pop-up window of
// the main window. While a script runs, the given browser's page (if any) is covered and the
// program keeps processing its messages (the script runs on a worker thread). A script
// that cannot run at all is told in the program's message box ("Aufruf gescheitert ..."); an
// exception of the CGI runner goes on to the caller with the page uncovered again. The verdict is
// the report's "X-Kalvora-Verdict" header only: invoice text inside the report cannot fake it.
class TEInvoiceValidator {
public:
    explicit TEInvoiceValidator(ICommandHost& main) : FMain(main) {}

    // True only when the file passed and showAlways is false (then no window opens); otherwise the
    // report window ("KoSIT Validator für " + file) is shown until the user closes it, and false.
    bool RunKositValidator(const std::string& fileName, TEdgeBrowserWrapper* browser, bool showAlways);
    // The same against the XML schema ("Xsd Validator für " + file).
    bool RunXsdValidator(const std::string& fileName, TEdgeBrowserWrapper* browser, bool showAlways);
    // Shows the invoice as a readable page ("Visualisierung für " + file); always false. The page
    // travels in the pop-up's address (showcontent.php) when it fits one, else as the pop-up's text;
    // a page too large for that too is not shown, and the message box says why.
    bool VisualizeEInvoice(const std::string& fileName, TEdgeBrowserWrapper* browser);

private:
    bool RunValidator(TEInvoiceScript script, const std::string& fileName, TEdgeBrowserWrapper* browser,
                      bool showAlways);
    // The script's reply (header block and body); false when it could not run (the user was told).
    bool RunScript(TEInvoiceScript script, const std::string& fileName, TEdgeBrowserWrapper* browser,
                   std::string& output);
    void RunInPage(TEdgeBrowserWrapper* browser, const std::string& script);

    ICommandHost& FMain;
};

}  // namespace kv::host
