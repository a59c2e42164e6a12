#pragma once

#include "host/main_window/file_dialog_runner.h"
#include "base/ui/qt_event_loop.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_limit.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv::host {
class TEdgeBrowserWrapper;
class TMain;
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
// false when no such element is on the page or another element covers its middle.
bool MouseClick(kv::host::TEdgeBrowserWrapper& browser, const std::string& selector);
// Saves what the browser's page shows as name.png in the build's screenshot folder, for a person to
// look at; false when the browser gave no picture.
bool SaveScreenshot(kv::host::TEdgeBrowserWrapper& browser, const std::string& name);
// Text typed into the element that has the focus, sent as the browser's own input (the page sees
// trusted input events, as from a keyboard).
void TypeText(kv::host::TEdgeBrowserWrapper& browser, const std::string& text);
// Text typed into the field that selector names, as a person types it: a click into the field, the
// text once the field has the focus, and back only when the field shows it. Input events travel
// apart from the scripts that aim the next click (scroll its element into view, measure it): a
// click or text still on its way when they run meets a page that moved under it (typing scrolls its
// field back into view) and lands in another field. False, with the reason on stderr, when the
// focus or the text did not arrive.
bool TypeInto(kv::host::TEdgeBrowserWrapper& browser, const std::string& selector, const std::string& text);
// One press of Return in the element that has the focus, as the keyboard gives it.
void PressEnter(kv::host::TEdgeBrowserWrapper& browser);

// The window of a browser of the program as the user sees it: the program's window that holds the
// browser's window (which the window manager lists for a moment before it is taken in); 0 while
// there is none.
std::uint32_t ProgramWindowHolding(kv::host::TEdgeBrowserWrapper& browser);

// Lets the program handle its events until done holds; false when the limit passed first. A cap for
// a stuck test, never a speed check: a loaded machine may take long.
bool Pump(const std::function<bool()>& done, std::chrono::seconds timeout = WaitLimit);

// The user's settings and data folders inside dir for as long as the result lives, and no desktop
// programs (so that the open recorder opens every document); with runtimeFolder also a private
// runtime folder, so the window's hand-over server stays within the test.
std::unique_ptr<TScopedEnvironment> UseUserFoldersIn(const std::filesystem::path& dir, bool runtimeFolder = false);

// Lets the program handle its events until its window shows the dashboard as the user sees it: the
// browser made, the project's windows made, the browser's window inside the program window (which
// carries the program's caption) and the page's content there (DashboardShown); false when the
// limit passed first.
bool WaitForDashboard(kv::host::TMain& main);

// Makes project the program's most recent one, the project its window opens at the start.
void RememberRecentProject(const std::string& project);

// For as long as it lives, the program's message boxes and shown messages are added to messages
// instead of shown; a box is answered with OK, or with what yesNo gives where it asks yes or no.
class TMessageRecorder {
public:
    explicit TMessageRecorder(std::vector<std::string>& messages, std::function<int()> yesNo = {});
    ~TMessageRecorder();
    TMessageRecorder(const TMessageRecorder&) = delete;
    TMessageRecorder& operator=(const TMessageRecorder&) = delete;
};

// Answers the file dialogs as a user would: the next prepared answer, or cancel when none is left.
// Where the dialog has the validation check box, the answer says whether the user leaves it ticked;
// the filter stays as the dialog opened with it unless the answer picks one.
class TScriptedDialogs : public kv::host::IFileDialogRunner {
public:
    struct TAnswer {
        std::string FileName;
        bool Validate = false;
        std::optional<int> FilterIndex = std::nullopt;
    };
    std::deque<TAnswer> Answers;
    // What each dialog showed when it opened: proposed file name and template.
    std::vector<std::string> Proposed, Templates;

    bool Execute(kv::base::TMyOpenDialog& dialog) override;
};

// A folder of links to the laid-out UI folder's files whose e-invoice script (zugferdcreate.php) is
// a stand-in: it writes the file "started" into the folder, waits until the test writes "go" there,
// and then runs the program's own script; after 30 s without "go" it fails with "Das Fenster stand
// still.". Returns the folder.
std::filesystem::path UIFolderWithHeldEInvoiceScript(const std::filesystem::path& uiFolder,
                                                     const std::filesystem::path& folder);

// The program's event loop for one test, ended when the program closes as the program's main ends
// it; the suite's loop is back afterwards.
class TProgramLoop {
public:
    TProgramLoop();
    ~TProgramLoop();
    TProgramLoop(const TProgramLoop&) = delete;
    TProgramLoop& operator=(const TProgramLoop&) = delete;
    void Terminate();

private:
    kv::base::IEventLoop& FSuiteLoop;
    std::unique_ptr<kv::base::TQtEventLoop> FLoop;
};

}  // namespace kv::test
