// Tests of the Debian packages the program needs while it runs, known by the files they install.
#include "base/runtime_check.h"

#include <gtest/gtest.h>

#include "base/message_box.h"
#include "tests/support/temp_dir.h"

namespace kv::base {
namespace {

TEST(RuntimeCheck, NamesEveryPackageWhoseFilesAreMissing) {
    test::TTempDir root;
    const std::vector<TRuntimePackage> packages = {
        {"php8.2-cgi", "PHP", {"/usr/bin/php-cgi8.2"}},
        {"php8.2-mbstring", "Text", {"/usr/lib/php/*/mbstring.so"}},
        {"either", "one of two", {"/opt/a", "/opt/b"}},
    };
    // Runs the check anew at each call, so the same list can be held against the root folder as it
    // fills.
    auto missingNames = [&] {
        std::string names;
        for (const auto& package : MissingRuntimePackages(packages, root.Path())) names += package.Package + " ";
        return names;
    };
    // The root is still empty: the folder in front of the "*" does not exist either, which has to
    // count as missing and not as an error.
    EXPECT_EQ(missingNames(), "php8.2-cgi php8.2-mbstring either ");

    std::filesystem::create_directories(root / "usr/bin");
    // The wildcard has to match this folder, whose name stands nowhere in the package list.
    std::filesystem::create_directories(root / "usr/lib/php/20220829");
    std::filesystem::create_directories(root / "opt");
    test::WriteWholeFile(root / "usr/bin/php-cgi8.2", "");
    test::WriteWholeFile(root / "usr/lib/php/20220829/mbstring.so", "");
    // The folder opt exists by now, but neither of the two files in it, so "either" stays missing.
    EXPECT_EQ(missingNames(), "either ");
    // The second of the two files alone is enough.
    test::WriteWholeFile(root / "opt/b", "");
    EXPECT_EQ(missingNames(), "");
}

TEST(RuntimeCheck, TheMessageNamesTheInstallCommand) {
    // The file lists can stay empty, since the text is made from names and purposes only.
    std::string text = MissingRuntimeText({{"php8.2-cgi", "PHP für die Seiten", {}}, {"xdg-utils", "Öffnen", {}}});
    EXPECT_NE(text.find("php8.2-cgi (PHP für die Seiten)"), std::string::npos);
    EXPECT_NE(text.find("sudo apt install php8.2-cgi xdg-utils"), std::string::npos);
}

TEST(RuntimeCheck, TheStartUpCheckLooksForProgramsAsTheyAreStartedAndLeavesTheBrowserToItsNotice) {
    std::vector<TMsgBoxRequest> shown;
    // Keeps each request and answers it with idOK, so the test can count the boxes and read their
    // text.
    SetMsgBoxPresenter([&](const TMsgBoxRequest& request) {
        shown.push_back(request);
        return idOK;
    });
    const TProgramFinder everyProgram = [](const std::string& program) { return "/usr/bin/" + program; };
    const TProgramFinder noProgram = [](const std::string&) { return std::string(); };
    // Packages without a program are still looked up by their files, here below the real root, so
    // this needs the PHP modules installed on the machine.
    EXPECT_TRUE(CheckRuntimeLibraries(everyProgram, "/"));
    EXPECT_TRUE(shown.empty());

    // The programs' files below the root do not count: a program is there when it can be started.
    test::TTempDir root;
    std::filesystem::create_directories(root / "usr/bin");
    test::WriteWholeFile(root / "usr/bin/php-cgi8.2", "");
    std::filesystem::create_directories(root / "usr/lib/php/20220829");
    // mbstring.so is left out on purpose: of the three packages checked by their files, only that
    // one may be reported.
    for (const char* module : {"sqlite3.so", "dom.so"}) test::WriteWholeFile(root / "usr/lib/php/20220829" / module, "");
    EXPECT_FALSE(CheckRuntimeLibraries(noProgram, root.Path()));
    // Three packages are missing, but they share one box.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Caption, "Laufzeitbibliotheken fehlen/missing");
    EXPECT_EQ(shown[0].MsgType, mtError);
    // php8.2-cgi is listed although its file was written above, because the finder did not find
    // the program. Chromium has no file below this root either and is still not named.
    EXPECT_EQ(shown[0].PlainText,
              "Auf diesem Rechner fehlen Pakete, die Kalvora zur Laufzeit braucht:\n"
              "  php8.2-cgi (PHP für die Seiten)\n"
              "  php8.2-mbstring (PHP-Textfunktionen)\n"
              "  xdg-utils (Öffnen von Dokumenten und Web-Adressen)\n"
              "\nBitte installieren Sie sie, zum Beispiel mit:\n  sudo apt install php8.2-cgi php8.2-mbstring xdg-utils");
    SetMsgBoxPresenter(nullptr);
}

TEST(RuntimeCheck, ThisMachineHasWhatTheProgramNeeds) {
    // Checks the full list by files below "/", including the browser that the start-up check
    // skips. The text after << is made only when the expectation fails, and then names what to
    // install.
    EXPECT_TRUE(MissingRuntimePackages(RuntimePackages()).empty())
        << MissingRuntimeText(MissingRuntimePackages(RuntimePackages()));
}

}  // namespace
}  // namespace kv::base
