// kv-validate: checks an e-invoice (CII XML or hybrid PDF) the way the program does, for developers
// and tests: the UI folder's KositValidator.php through the CGI runner, verdict from its header.
//
//   kv-validate FILE [--xrechnung] [--ui DIR]
//
// --xrechnung applies the XRechnung rules whatever the invoice's specification identifier says.
// Prints one line per violated rule (id and text), then "PASS" or "FAIL errors=N".
// Exit codes: 0 PASS, 1 FAIL, 2 the check could not run (arguments, file, PHP, reply). A file the check
// refuses (missing, too large, no invoice in it) gets the check's German reason alone on standard
// error, as the program's report window gives it.

#include <filesystem>
#include <iostream>
#include <string>

#include "base/folders.h"
#include "base/name_value_lists.h"
#include "base/run_folders.h"
#include "host/einvoice/cgi_reply.h"
#include "host/einvoice/cgi_runner.h"
#include "host/einvoice/einvoice_scripts.h"
#include "host/einvoice/script_parameter_names.h"
#include "host/einvoice/validation_report_rows.h"

namespace {

using namespace kv;

// The lead of the check's own refusals, for the tool's.
constexpr const char* CouldNotRun = "Die Prüfung konnte nicht ausgeführt werden: ";

int Usage() {
    std::cerr << "usage: kv-validate FILE [--xrechnung] [--ui DIR]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Runs of the program or a tool that were killed left their temp folders (customer data) behind.
    kv::base::RunFolders::RemoveAbandoned();
    std::string file, uiFolder = KV_DEFAULT_UI_FOLDER;
    bool xrechnung = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--xrechnung") {
            xrechnung = true;
        } else if (arg == "--ui" && i + 1 < argc) {
            uiFolder = argv[++i];
        } else if (arg.starts_with("--") || !file.empty()) {
            return Usage();
        } else {
            file = arg;
        }
    }
    if (file.empty()) return Usage();

    try {
        const std::string ui = base::IncludeTrailingPathDelimiter(std::filesystem::absolute(uiFolder).string());
        const auto& script = host::EInvoiceScriptInfo(host::TEInvoiceScript::KositValidator);
        auto params = host::EInvoiceScriptParameters(host::TEInvoiceScript::KositValidator,
                                                     std::filesystem::absolute(file).string(), "");
        if (xrechnung) base::SetStringsValue(params, host::ScriptParameter::Scenario, "XRechnung");
        host::TCGIOutput output;
        if (!host::RunCGIProgram(ui + script.FileName, host::PHPCGIPath(ui), params, output)) {
            std::cerr << host::CGIRunFailedText(output.Errors) << "\n";
            return 2;
        }
        const host::TCGIReply reply = host::ParseCGIReply(output.Output);
        const std::string verdict = reply.Header("X-Kalvora-Verdict");
        if (verdict.empty()) {
            std::cerr << CouldNotRun << "Die Antwort von " << script.FileName << " enthält kein Prüfergebnis.\n";
            return 2;
        }
        const std::string report = host::WithoutByteOrderMark(reply.Body);
        const auto errors = host::ReportedErrors(report);
        if (host::ValidationPassed(verdict)) {
            std::cout << "PASS\n";
            return 0;
        }
        // A failing check names at least one rule; a report without any says why it could not run.
        if (errors.empty()) {
            const std::string refusal = host::ReportedRefusal(report);
            if (refusal.empty())
                std::cerr << CouldNotRun << "Der Bericht von " << script.FileName
                          << " nennt weder eine verletzte Regel noch einen Grund.\n";
            else
                std::cerr << refusal << "\n";
            return 2;
        }
        for (const auto& error : errors) std::cout << error.Id << " " << error.Text << "\n";
        std::cout << "FAIL errors=" << errors.size() << "\n";
        return 1;
    } catch (const host::CGITimeLimitException& timeLimit) {
        std::cerr << host::CGIRunFailedText(timeLimit) << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 2;
    }
}
