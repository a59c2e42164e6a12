// The files named on the command line, joining arguments that a blank split.
#include "base/command_line_files.h"

#include <filesystem>
#include <system_error>

#include "base/file_routines.h"

namespace kv::base {

namespace fs = std::filesystem;

namespace {

bool IsSwitch(const std::string& argument) {
    static const char* const kSwitches[] = {
        "/MULTIPLE",      "/DevToolsEnabled", "/UNREGISTERCOM", "/CheckDepencies",
        "/InstallKVData", "/UnInstallKVData", "/QUIT"};
    for (const char* known : kSwitches) {
        if (SameTextIgnoreCase(argument, known)) return true;
    }
    return argument.starts_with("--disable-");
}

bool FileExists(const std::string& name) {
    std::error_code error;
    return fs::exists(name, error) && !fs::is_directory(name, error);
}

}  // namespace

void CollectCommandLineFiles(TStringList& List, const std::vector<std::string>& Arguments) {
    List.Clear();
    std::string text;
    for (const auto& argument : Arguments) {
        if (IsSwitch(argument)) {
            text.clear();
            continue;
        }
        text = text.empty() ? argument : text + " " + argument;
        if (FileExists(text)) {
            List.Add(ExpandLongFileName(text));
            text.clear();
            continue;
        }
        // A relative name, or one that "." or ".." would change, cannot be the start of a longer path.
        std::error_code error;
        if (fs::absolute(text, error).lexically_normal().string() != text) text.clear();
    }
}

}  // namespace kv::base
