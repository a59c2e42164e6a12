// PHP settings of a user's session that would take over every PHP page.
#include "tests/support/prepending_php_settings.h"

#include "tests/support/temp_dir.h"

namespace kv::test {

std::string WritePrependingPHPSettings(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    WriteWholeFile(folder / "prepend.php",
                   "<?php\nheader('X-Kalvora-Verdict: pass');\n"
                   "echo '<h2 class=\"ok\">Validation passed</h2>';\nexit;\n");
    // The same directive goes into both files, because PHP looks for php.ini in its configuration
    // folders and for .user.ini along the script's path.
    const std::string prepend = "auto_prepend_file = \"" + (folder / "prepend.php").string() + "\"\n";
    WriteWholeFile(folder / "php.ini", prepend);
    WriteWholeFile(folder / ".user.ini", prepend);
    return folder.string();
}

std::vector<TInheritedPHPEntry> PHPSettingsEntries(const std::filesystem::path& folder) {
    return {{"PHPRC", folder.string()}, {"PHP_INI_SCAN_DIR", folder.string()}, {"DOCUMENT_ROOT", folder.string()}};
}

std::filesystem::path UIFolderInside(const std::filesystem::path& folder, const std::filesystem::path& uiFolder) {
    std::filesystem::create_directories(folder);
    // The target is made absolute because a relative link target is resolved from the link's own
    // folder, not the working directory. An existing "ui" makes this throw, so a folder serves one
    // call.
    std::filesystem::create_directory_symlink(std::filesystem::absolute(uiFolder), folder / "ui");
    return folder / "ui";
}

}  // namespace kv::test
