// The Debian packages the program needs while it runs, known by the files they install.
#include "base/runtime_check.h"

#include <system_error>

#include "base/message_box.h"

namespace kv::base {
namespace {

// True when the file exists below root; one path segment may be "*".
bool FileExists(const std::filesystem::path& root, const std::string& pattern) {
    // With the error_code overloads a missing or unreadable folder counts as an absent file
    // instead of throwing.
    std::error_code error;
    // The leading slashes must go, because root / "/usr/bin/x" would drop root and look at the
    // real system. The pattern needs at least one other character: for an empty one substr would
    // throw.
    std::string relative = pattern.substr(pattern.find_first_not_of('/'));
    std::size_t star = relative.find("/*/");
    if (star == std::string::npos) return std::filesystem::exists(root / relative, error);
    std::filesystem::path parent = root / relative.substr(0, star);
    std::string rest = relative.substr(star + 3);
    // When the parent cannot be opened, error is set and the loop ends before its first entry.
    for (std::filesystem::directory_iterator it(parent, error), end; !error && it != end; it.increment(error))
        if (it->is_directory(error) && std::filesystem::exists(it->path() / rest, error)) return true;
    return false;
}

}  // namespace

const std::vector<TRuntimePackage>& RuntimePackages() {
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid. The order here is the order of the packages in the message.
    static const std::vector<TRuntimePackage> packages = {
        {"chromium", "Programmfenster", {"/usr/lib/chromium/chromium"}, {}, true},
        {"php8.2-cgi", "PHP für die Seiten", {"/usr/bin/php-cgi8.2"}, "php-cgi"},
        {"php8.2-sqlite3", "PHP-Zugriff auf die Projektdatei", {"/usr/lib/php/*/sqlite3.so"}},
        {"php8.2-xml", "PHP-XML für E-Rechnungen", {"/usr/lib/php/*/dom.so"}},
        {"php8.2-mbstring", "PHP-Textfunktionen", {"/usr/lib/php/*/mbstring.so"}},
        {"xdg-utils", "Öffnen von Dokumenten und Web-Adressen", {"/usr/bin/xdg-open"}, "xdg-open"},
    };
    return packages;
}

// Keeps the order of the given list. A package with no files at all counts as missing.
std::vector<TRuntimePackage> MissingRuntimePackages(const std::vector<TRuntimePackage>& packages,
                                                    const std::filesystem::path& root) {
    std::vector<TRuntimePackage> missing;
    for (const auto& package : packages) {
        bool present = false;
        // Once one file is found, the remaining ones are no longer looked up on disk.
        for (const auto& file : package.Files) present = present || FileExists(root, file);
        if (!present) missing.push_back(package);
    }
    return missing;
}

std::string MissingRuntimeText(const std::vector<TRuntimePackage>& missing) {
    // Each entry of names brings its own leading space, so the names follow "apt install"
    // directly.
    std::string list, names;
    for (const auto& package : missing) {
        list += "  " + package.Package + " (" + package.Purpose + ")\n";
        names += " " + package.Package;
    }
    return "Auf diesem Rechner fehlen Pakete, die Kalvora zur Laufzeit braucht:\n" + list +
           "\nBitte installieren Sie sie, zum Beispiel mit:\n  sudo apt install" + names;
}

std::vector<TRuntimePackage> MissingAtStart(const TProgramFinder& findProgram, const std::filesystem::path& root) {
    std::vector<TRuntimePackage> missing;
    for (const auto& package : RuntimePackages()) {
        if (package.HasOwnNotice) continue;
        // One test per package: the finder alone decides when Program is set, even if the
        // package's files are there; otherwise the package goes through the file check as a list
        // of one.
        const bool present = package.Program.empty() ? MissingRuntimePackages({package}, root).empty()
                                                     : !findProgram(package.Program).empty();
        if (!present) missing.push_back(package);
    }
    return missing;
}

bool CheckRuntimeLibraries(const TProgramFinder& findProgram, const std::filesystem::path& root) {
    std::vector<TRuntimePackage> missing = MissingAtStart(findProgram, root);
    // Leaving here also keeps the text from being made for an empty list, which would end in an
    // install command without names.
    if (missing.empty()) return true;
    ShowMsgBox(MissingRuntimeText(missing), "Laufzeitbibliotheken fehlen/missing", mtError, mbOK);
    return false;
}

}  // namespace kv::base
