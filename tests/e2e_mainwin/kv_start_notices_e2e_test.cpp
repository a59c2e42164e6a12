// What the built program kv tells at its start, before its window, on a machine that lacks a package
// it needs: PHP missing from where the program later starts it (its PATH), and the browser package
// missing altogether. Each notice is read from the screen as the user sees it and answered with the
// keyboard.

#include "tests/e2e_mainwin/program_session.h"

#include "platform/registry/registry_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/x_session.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace kv::test;
namespace fs = std::filesystem;

constexpr const char* PackagesCaption = "Laufzeitbibliotheken fehlen/missing";
constexpr const char* BrowserHeading = "Browser-Komponente fehlt / Browser component missing";
constexpr const char* WindowCaptionStart = "Kalvora 1.21 [";
// Where the text of a box with a heading begins, below the heading.
constexpr int HeadingHeight = 80;

// A PATH with every program of the system's PATH but PHP's CGI program: a machine where the package
// is not installed, as far as the program can tell when it starts it.
std::string PathWithoutPHP(const TTempDir& dir) {
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= path.size();) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(path.substr(start, end - start), error)) {
            const std::string name = entry.path().filename().string();
            if (name.starts_with("php-cgi") || fs::exists(bin / name)) continue;
            fs::create_symlink(entry.path(), bin / name, error);
        }
        start = end + 1;
    }
    return "PATH=" + bin.string();
}

// Starts the installed program as on a machine without the browser package: in a mount namespace of
// its own, the browser's folder is empty.
TRun StartWithoutBrowser(const TInstalledProgram& installed, const std::vector<std::string>& environment,
                         const fs::path& errorLog) {
    return StartInMountNamespace(installed.Program(), "mount -t tmpfs none /usr/lib/chromium", environment, errorLog);
}

// Closes the box with Escape as the user does, and waits until it is gone.
bool CloseBoxWithEscape(TScreen& screen, const std::string& display, const char* caption) {
    PressKey(display, "Escape");
    return WaitFor([&] { return screen.FindWindow(caption) == 0; });
}

TEST(KvStart, NamesAPackageMissingWhereTheProgramLooksForItAndGoesOn) {
    TXSession x;
    ASSERT_FALSE(x.Display().empty());
    TTempDir dir;
    TInstalledProgram installed(dir);
    std::vector<std::string> environment = ProgramEnvironment(dir, x.Display(), RunMarker(dir));
    TScreen screen(x.Display());

    std::vector<std::string> withoutPHP = environment;
    withoutPHP.push_back(PathWithoutPHP(dir));
    TRun run = StartProgram(installed.Program(), {}, withoutPHP, dir / "errors.txt");
    xcb_window_t box = 0;
    ASSERT_TRUE(WaitFor([&] { return (box = screen.FindWindow(PackagesCaption)) != 0; }))
        << ReadWholeFile(run.ErrorLog);
    // Only PHP's CGI program is missing; the browser has a notice of its own.
    EXPECT_EQ(CopiedParagraph(screen, x.Display(), box),
              "Auf diesem Rechner fehlen Pakete, die Kalvora zur Laufzeit braucht:\n"
              "php8.2-cgi (PHP für die Seiten)\n"
              "\nBitte installieren Sie sie, zum Beispiel mit:\nsudo apt install php8.2-cgi");
    // The program window comes only after the box: appearing over it, it would take the box's keys.
    EXPECT_EQ(screen.FindWindow(WindowCaptionStart), 0u);
    ASSERT_TRUE(CloseBoxWithEscape(screen, x.Display(), PackagesCaption));
    ASSERT_TRUE(WaitFor([&] { return screen.FindWindow(WindowCaptionStart) != 0; })) << ReadWholeFile(run.ErrorLog);
    installed.Command("1 Quit");
    ASSERT_EQ(WaitForExit(run.Pid), 0) << ReadWholeFile(run.ErrorLog);
    ASSERT_TRUE(WaitUntilNoWindow(screen, WindowCaptionStart));

    // With everything there the window comes without a box: the box would hold the start up.
    fs::remove(installed.UI() / "command.txt");
    run = StartProgram(installed.Program(), {}, environment, dir / "errors.txt");
    ASSERT_TRUE(WaitFor([&] { return screen.FindWindow(WindowCaptionStart) != 0; })) << ReadWholeFile(run.ErrorLog);
    EXPECT_EQ(screen.FindWindow(PackagesCaption), 0u);
    installed.Command("1 Quit");
    ASSERT_EQ(WaitForExit(run.Pid), 0) << ReadWholeFile(run.ErrorLog);
}

TEST(KvStart, TellsOfAMissingBrowserUntilTheUserSaysNotAgain) {
    TXSession x;
    ASSERT_FALSE(x.Display().empty());
    TTempDir dir;
    TInstalledProgram installed(dir);
    const std::vector<std::string> environment = ProgramEnvironment(dir, x.Display(), RunMarker(dir));
    TScreen screen(x.Display());

    TRun run = StartWithoutBrowser(installed, environment, dir / "errors.txt");
    // The box carries the program's title, as every box of the program does; the missing part is
    // its heading.
    const xcb_window_t box = WaitForBoxTakingKeys(screen, run.Pid);
    ASSERT_NE(box, 0u) << ReadWholeFile(run.ErrorLog);
    EXPECT_EQ(screen.Title(box), "Kalvora");
    // The box's check box lies before its button, which has the focus: one step back ticks it.
    PressKey(x.Display(), "shift+Tab");
    PressKey(x.Display(), "space");
    EXPECT_EQ(CopiedParagraph(screen, x.Display(), box), BrowserHeading);
    EXPECT_EQ(CopiedParagraph(screen, x.Display(), box, HeadingHeight),
              "Das Debian-Paket \"chromium\" ist auf Ihrem Rechner nicht installiert, diese Komponente ist notwendig "
              "damit Kalvora seine Seiten eingebettet anzeigen kann.\n\n"
              "The Debian package \"chromium\" is not installed on your computer, Kalvora needs this component to "
              "show its pages.\n\nsudo apt-get install chromium");
    PressKey(x.Display(), "Escape");
    // The program cannot show its pages and says so before it ends.
    ASSERT_TRUE(WaitFor([&] {
        const auto windows = screen.WindowsOfProcess(run.Pid);
        return windows.size() == 1 && windows.front() != box;
    })) << ReadWholeFile(run.ErrorLog);
    const xcb_window_t message = WaitForBoxTakingKeys(screen, run.Pid);
    ASSERT_NE(message, 0u) << ReadWholeFile(run.ErrorLog);
    EXPECT_EQ(CopiedBoxText(screen, x.Display(), message), "Edge/WebView2 not exists");
    PressKey(x.Display(), "Escape");
    EXPECT_EQ(WaitForExit(run.Pid), 1) << ReadWholeFile(run.ErrorLog);
    ASSERT_TRUE(WaitUntilNoWindow(screen, "Kalvora"));

    const kv::platform::TRegistryFile registry(dir / "config" / "kalvora" / "registry" / "HKEY_CURRENT_USER.json", false);
    const auto stored = registry.ReadValue("Software\\Harnwick Software\\EdgeWebView", installed.Program().string());
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->Data, "1");

    // The next start goes straight to the program's own message.
    run = StartWithoutBrowser(installed, environment, dir / "errors.txt");
    ASSERT_NE(WaitForBoxTakingKeys(screen, run.Pid), 0u) << ReadWholeFile(run.ErrorLog);
    PressKey(x.Display(), "Return");
    EXPECT_EQ(WaitForExit(run.Pid), 1) << ReadWholeFile(run.ErrorLog);
}

}  // namespace
