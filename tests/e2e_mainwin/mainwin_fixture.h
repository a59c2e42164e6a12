#pragma once

#include "tests/support/temp_dir.h"
#include "tests/support/wait_limit.h"

#include <filesystem>
#include <string>

namespace kv::host {
class TEdgeBrowserWrapper;
}

namespace kv::test {

// A project file with one buyer and one invoice for her (RE-1001 over 182.66 EUR), made the way the
// program makes a project; returns the invoice's id.
std::int64_t MakeProjectWithInvoice(const std::filesystem::path& project);
// Copies the fixture UI folder of these tests to folder.
void CopyFixtureUI(const std::filesystem::path& folder);
// A program that records every target it is asked to open, one per line, in log.
std::filesystem::path WriteOpenRecorder(const std::filesystem::path& folder,
                                        const std::filesystem::path& log);
// The text pdftotext reads from a PDF file.
std::string PdfText(const std::filesystem::path& pdf);
// A click of the mouse on the middle of the page's first element that selector names, sent as the
// browser's own input events (what a person's click gives, unlike a script's element.click());
// false when no such element is on the page.
bool MouseClick(kv::host::TEdgeBrowserWrapper& browser, const std::string& selector);

}  // namespace kv::test
