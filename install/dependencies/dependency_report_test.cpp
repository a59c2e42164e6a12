// Tests of the dependency check: the Debian packages whose run-time files are missing, one line each.
#include "install/dependencies/dependency_report.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"

namespace kv::install {
namespace {

namespace fs = std::filesystem;

// Plants three files below a made-up root and compares the whole result, so a missing, extra or
// reordered line fails as well as a wrong text.
TEST(DependencyReport, NamesEachMissingPackageOnItsOwnLine) {
    kv::test::TTempDir root;
    // a machine with the browser and PHP's CGI program, nothing else
    fs::create_directories(root / "usr/lib/chromium");
    // The planted files are empty: the expected lines hold only while a file counts as present by
    // its existence, not by its content.
    kv::test::WriteWholeFile(root / "usr/lib/chromium/chromium", "");
    fs::create_directories(root / "usr/bin");
    kv::test::WriteWholeFile(root / "usr/bin/php-cgi8.2", "");
    fs::create_directories(root / "usr/lib/x86_64-linux-gnu");
    kv::test::WriteWholeFile(root / "usr/lib/x86_64-linux-gnu/libmariadb.so.3", "");

    const std::vector<std::string> lines = MissingDependencyLines(root.Path());
    EXPECT_EQ(lines, (std::vector<std::string>{"Fehlendes Paket: php8.2-sqlite3 (PHP-Zugriff auf die Projektdatei)",
                                               "Fehlendes Paket: php8.2-xml (PHP-XML für E-Rechnungen)",
                                               "Fehlendes Paket: php8.2-mbstring (PHP-Textfunktionen)",
                                               "Fehlendes Paket: xdg-utils (Öffnen von Dokumenten und Web-Adressen)"}));
    // Taking the last planted library away adds one line, and back() pins it to the end of the
    // list.
    fs::remove(root / "usr/lib/x86_64-linux-gnu/libmariadb.so.3");
    EXPECT_EQ(MissingDependencyLines(root.Path()).back(), "Fehlendes Paket: libmariadb3 (MySQL/MariaDB-Client)");
}

TEST(DependencyReport, TheProgramPrintsItsStartLineAndEndsWithZero) {
    // The program checks the real root, so which packages it names depends on the machine; only
    // the start line and the exit code are compared.
    const kv::test::TToolRun run = kv::test::RunTool(KV_DEPENDENCIES_TOOL, "ignored arguments");
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Status(), "Kalvora prüfe abhängige Module...");
}

}  // namespace
}  // namespace kv::install
