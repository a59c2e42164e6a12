#pragma once

// Runs of the built program kv as a user starts it, and the window manager's view of the virtual
// screen they show on.

#include "tests/support/temp_dir.h"
#include "tests/support/x_session.h"
#include "tests/support/wait_limit.h"

#include <sys/types.h>
#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace kv::test {

// The program installed in a folder of its own, with the fixture UI folder beside it.
class TInstalledProgram {
public:
    explicit TInstalledProgram(const TTempDir& dir);
    std::filesystem::path Program() const { return FFolder / "kv"; }
    std::filesystem::path UI() const { return FFolder / "kv_web"; }
    // Writes a command the fixture pages post (each text once).
    void Command(const std::string& text) const;

private:
    std::filesystem::path FFolder;
};

struct TRun {
    pid_t Pid = -1;
    std::filesystem::path ErrorLog;
};

// Starts program with arguments; environment entries "NAME=value" are set, a bare "NAME" is removed.
// The run's error output goes to errorLog.
TRun StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                  const std::vector<std::string>& environment, const std::filesystem::path& errorLog);

// The exit code, or nullopt when the program did not end within the cap (it is killed then).
std::optional<int> WaitForExit(pid_t pid, std::chrono::seconds cap = WaitLimit);

// Polls done until it holds; false when the cap passed first. A cap for a stuck test, never a speed
// check.
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds cap = WaitLimit);

// An environment entry "NAME=value" that tells the processes of one test's runs (under dir) from
// all others on the machine.
std::string RunMarker(const TTempDir& dir);

// The environment of one test's runs: private settings, data, temporary and runtime folders under dir,
// the display, and marker (an entry "NAME=value" that tells the runs' processes apart).
std::vector<std::string> ProgramEnvironment(const TTempDir& dir, const std::string& display,
                                            const std::string& marker);

// Starts program (without arguments) in a mount namespace of its own, after prepare (a shell command
// run as root of that namespace, e.g. a mount) changed what the program finds on the machine.
TRun StartInMountNamespace(const std::filesystem::path& program, const std::string& prepare,
                           const std::vector<std::string>& environment, const std::filesystem::path& errorLog);
// Runs command (a shell command) in the mount namespace of a run started by StartInMountNamespace:
// what the program finds from then on. False when it failed.
bool RunInNamespaceOf(const TRun& run, const std::string& command);

// Processes that carry marker in their environment and have not ended. A process seen marked once
// counts until it has ended (gone, or a zombie): an ending process gives up its memory first, and its
// environment reads empty while it still runs, holding what it held open.
std::vector<pid_t> ProcessesMarked(const std::string& marker);
// The command line of a process, its arguments joined by blanks.
std::string CommandLineOf(pid_t pid);

// Presses and releases a key (an xdotool key name such as "Escape") on the display, as the user's
// keyboard does: it goes to the window that has the focus.
void PressKey(const std::string& display, const std::string& key);

// Types text on the keyboard, as the user does: it goes to the window that has the focus.
void TypeText(const std::string& display, const std::string& text);

// Clicks the first mouse button count times at a point of the screen, as the user does.
void ClickAt(const std::string& display, int x, int y, int count = 1);

// The window manager's view of the screen, through a connection of the test's own.
class TScreen {
public:
    explicit TScreen(const std::string& display);
    ~TScreen();
    TScreen(const TScreen&) = delete;
    TScreen& operator=(const TScreen&) = delete;

    // The client windows whose titles start with prefix, in the window manager's order.
    std::vector<xcb_window_t> FindWindows(const std::string& prefix);
    // The first of them; 0 when there is none.
    xcb_window_t FindWindow(const std::string& prefix);
    // The windows shown straight on the screen (no window manager holds them) whose titles start
    // with prefix.
    std::vector<xcb_window_t> FindUnmanagedWindows(const std::string& prefix);
    // The window manager's border around the window: left, right, top (with the title bar) and
    // bottom; empty when no window manager decorates it.
    std::vector<std::uint32_t> FrameExtents(xcb_window_t window);
    std::string Title(xcb_window_t window);
    // The window's class as a task bar groups it by: instance and class, each ended by a zero.
    std::string WindowClass(xcb_window_t window);
    // The window's icon (_NET_WM_ICON): width, height and the pixels; empty when it has none.
    std::vector<std::uint32_t> Icon(xcb_window_t window);
    // The title the page shown in the program window gives itself: the title of the browser's window
    // that the window holds; empty while it holds none.
    std::string PageTitle(xcb_window_t window);
    // The process that made the window held inside the program window (its browser); 0 while it
    // holds none.
    pid_t HeldProcessOf(xcb_window_t window);
    // The browser's window held inside the program's window; 0 while it holds none.
    xcb_window_t HeldWindow(xcb_window_t window);
    // Asks the window manager to make the window the active one as the program that made it does
    // (source 1), with no time of a user's action.
    void RequestActivationAsItsProgram(xcb_window_t window);
    // The process that made the window, as the window names it; 0 when it names none.
    pid_t ProcessOf(xcb_window_t window);
    // The client windows that the process pid made (their _NET_WM_PID): a program's own boxes,
    // told from the window of its browser, which carries the program's title too.
    std::vector<xcb_window_t> WindowsOfProcess(pid_t pid);
    // The window the window manager calls active.
    xcb_window_t ActiveWindow();
    // The check window a running window manager names on the root window; 0 when none announced itself.
    xcb_window_t WindowManagerCheck();
    // The client window that lies over all others.
    xcb_window_t TopWindow();
    // The client windows as the window manager stacks them, the lowest first.
    std::vector<xcb_window_t> Stacking();
    // The client window that has the keyboard's focus, itself or in a window it holds (0: none; the
    // focused window itself when no client window holds it).
    xcb_window_t InputFocus();
    // Whether the window is minimised.
    bool Minimised(xcb_window_t window);
    // Left and top of the window's contents on the screen, width and height.
    std::array<int, 4> Geometry(xcb_window_t window);
    // Asks the window manager to move the window, as a user dragging it would.
    void Move(xcb_window_t window, int left, int top);
    void Close(xcb_window_t window);
    // Destroys the window as any other program on the display may, without asking its owner.
    void Destroy(xcb_window_t window);
    void Minimise(xcb_window_t window);
    // A plain window of the test's own, mapped and made active as the user's click on its task bar
    // entry does.
    xcb_window_t OpenOtherWindow(const std::string& title);
    // The text on the clipboard, as a program pasting it gets it; empty when none answers.
    std::string ClipboardText();
    // The colour the screen shows at a point, as 0xRRGGBB.
    std::uint32_t Colour(int x, int y);

private:
    xcb_atom_t Atom(const char* name);
    std::vector<std::uint32_t> Property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
    std::string Text(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
    void SendToWindowManager(xcb_window_t window, xcb_atom_t type, std::array<std::uint32_t, 5> data);

    xcb_connection_t* FConnection;
    xcb_window_t FRoot = 0;
};

// The installed program on a virtual screen of its own, for a fixture that runs it as a user does:
// its folder, its environment, marked so that whatever a failed test left running ends with the
// fixture, and the test's view of the screen.
class TProgramOnScreen {
protected:
    // windowManager: the screen starts with one (false: the test starts it later).
    explicit TProgramOnScreen(bool windowManager = true);
    ~TProgramOnScreen();

    // Where the program keeps its lock and its hand-over socket in runs with the environment as it
    // is now: the folder the program's own function gives for the runs' runtime folder, a short one
    // of the user's in /tmp when that is too deep for a socket (as below a deep temp folder). Such a
    // short folder is the fixture's alone and goes with it.
    std::filesystem::path RuntimeFolder();

    TXSession FX;
    TTempDir FDir;
    TInstalledProgram FInstalled;
    std::string FMarker;
    std::vector<std::string> FEnvironment;
    TScreen FScreen;

private:
    std::set<std::filesystem::path> FShortRuntimeFolders;
};

// Waits until a window of the process pid is the active one, lies on top, and has stood so for the
// half second in which a question of the program ignores keys (so that a key meant for another
// window answers nothing): from then on the window takes the keys the user gives. Returns the
// window, 0 when none came.
xcb_window_t WaitForBoxTakingKeys(TScreen& screen, pid_t pid);

// Waits until the window manager lists no window whose title starts with prefix. A window of a
// program that has ended stays listed until the window manager has seen it go: a test that starts
// the program again waits for this, or it could take the old window for the new start's.
bool WaitUntilNoWindow(TScreen& screen, const std::string& prefix);

// The text of the window's paragraph at the given height below its top, as the user copies it: a
// triple click into it (in the window's middle) selects the paragraph, the copy key puts it on the
// clipboard. Empty when nothing came to the clipboard within wait (a caller that polls until the
// text is there waits briefly for each copy).
std::string CopiedParagraph(TScreen& screen, const std::string& display, xcb_window_t window, int top = 40,
                            std::chrono::seconds wait = WaitLimit);
// The text of a box of one paragraph, as the user copies it: it lies somewhere above the button,
// beside the icon; a triple click there selects it. What the clipboard held before is no copy of the
// box. Empty, and a failure, when nothing came.
std::string CopiedBoxText(TScreen& screen, const std::string& display, xcb_window_t box);

// Waits until the fixture page in the window shows its body as the user sees it: its heading
// "Übersicht" is copied from its place. The page's title comes with its head, before its body is
// laid out; a click before then meets no link and no field. False, with the text copied last in
// copied, when it did not come.
bool WaitForDashboardHeading(TScreen& screen, const std::string& display, xcb_window_t window,
                             std::string& copied);

// Whether the note field of the fixture page in the window (the right half of the bar along the
// page's bottom) shows the keyboard focus, as the page colours it then: the page is the active one
// and the keys the user types go into the note.
bool NoteShowsFocus(TScreen& screen, xcb_window_t window);

// Every title that a window made on the screen after the watch began carries while it stands: the
// titles are read on each change, from the window's creation on, through a connection of the
// test's own. A title that reads as an address and still stands on the next look (a look lets the
// program's event loop run in between) counts as shown, unless the window stands inside a window
// of a program then (no one sees its title; that window shows its own).
class TCaptionWatch {
public:
    explicit TCaptionWatch(const std::string& display);
    ~TCaptionWatch();
    TCaptionWatch(const TCaptionWatch&) = delete;
    TCaptionWatch& operator=(const TCaptionWatch&) = delete;

    // Takes the changes since the last look; call it often while the windows come up.
    void Look();
    // The addresses shown as captions so far.
    const std::vector<std::string>& AddressesShown() const { return FShown; }
    // Every title the window carried so far, in their order, each as often as it came again.
    const std::vector<std::string>& Titles(xcb_window_t window) { return FTitles[window]; }

private:
    std::string Title(xcb_window_t window);
    // Whether the window is held inside a window of a program (a window manager's frame carries no
    // process id), where nobody sees its title.
    bool HeldByAProgram(xcb_window_t window);

    xcb_connection_t* FConnection;
    xcb_window_t FRoot = 0;
    xcb_atom_t FNetWmName = 0, FNetWmPid = 0;
    struct TAddressTitle {
        std::string Title;
        std::chrono::steady_clock::time_point Seen;
    };
    static constexpr std::chrono::milliseconds kShownAfter{100};
    std::map<xcb_window_t, TAddressTitle> FAddressTitles;
    std::vector<std::string> FShown;
    std::map<xcb_window_t, std::vector<std::string>> FTitles;
};

// Every change of a window's title as the X server reports it: a connection of the test's own, on a
// thread of its own, follows the property changes of every window made on the screen after the
// watch began and reads WM_NAME or _NET_WM_NAME anew on each reported change of it. Nothing is
// sampled: each change counts, with the value read right after it.
class TTitleChanges {
public:
    explicit TTitleChanges(const std::string& display);
    ~TTitleChanges();
    TTitleChanges(const TTitleChanges&) = delete;
    TTitleChanges& operator=(const TTitleChanges&) = delete;

    struct TChange {
        std::string Property;  // "WM_NAME" or "_NET_WM_NAME"
        std::string Value;
        // The window was held inside another program's window then (no window manager lists it).
        bool Held = false;
    };
    // The window's title changes so far, in their order.
    std::vector<TChange> Of(xcb_window_t window);
    // The windows that came into that window of a program so far.
    std::vector<xcb_window_t> HeldBy(xcb_window_t window);

private:
    class TWatch;
    std::unique_ptr<TWatch> FWatch;
};

// Whether a window title reads as an address rather than a caption.
bool IsAddress(const std::string& title);

}  // namespace kv::test
