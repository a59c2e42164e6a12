// The official e-invoice rules beside the source tree, run for tests.
#include "tests/einvoice/einvoice_kit.h"

#include <unistd.h>

#include <filesystem>

#include "tests/support/tool_run.h"

namespace kv::test {
namespace {

// Single quotes for the shell RunTool hands its arguments to.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace

std::string EInvoiceKitValidator() {
    // In CI the clone has shared/ beside it; a worktree finds it one level further up.
    for (const char* relative : {"/../shared/einvoice/validate", "/../../shared/einvoice/validate"}) {
        std::filesystem::path candidate =
            std::filesystem::path(KV_SOURCE_DIR + std::string(relative)).lexically_normal();
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

TEInvoiceVerdict CheckEInvoiceWithKit(const std::string& file, bool xrechnung) {
    TEInvoiceVerdict verdict;
    const std::string validator = EInvoiceKitValidator();
    if (validator.empty()) return verdict;
    TToolRun run = RunTool(validator, Quoted(file) + (xrechnung ? " --xrechnung" : ""));
    verdict.Checked = true;
    verdict.Report = run.Output;
    std::string last = run.Output;
    while (!last.empty() && last.back() == '\n') last.pop_back();
    last = last.substr(last.find_last_of('\n') == std::string::npos ? 0 : last.find_last_of('\n') + 1);
    verdict.Passed = run.ExitCode == 0 && last == "PASS";
    return verdict;
}

}  // namespace kv::test
