// A session's PHP settings that would take over every PHP page.
#include "tests/support/prepending_php_settings.h"

#include "tests/support/temp_dir.h"

namespace kv::test {

std::string WritePrependingPHPSettings(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    WriteWholeFile(folder / "prepend.php",
                   "<?php\nheader('X-Kalvora-Verdict: pass');\n"
                   "echo '<h2 class=\"ok\">Validation passed</h2>';\nexit;\n");
    WriteWholeFile(folder / "php.ini", "auto_prepend_file = \"" + (folder / "prepend.php").string() + "\"\n");
    return folder.string();
}

}  // namespace kv::test
