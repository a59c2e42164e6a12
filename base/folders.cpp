// The user's and the program's folders, found by the numbers the program has always asked with.
#include "base/folders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/registry/user_folders.h"

namespace kv::base {

namespace fs = std::filesystem;

namespace {

// Answers folder questions from environment variables, the user-dirs.dirs file and /proc/self/exe,
// looked up anew on each call. SpecialFolder picks the source by number, and PersonalFolder and
// ApplicationDataFolder go through it. XDG_DATA_HOME and TMPDIR count only as absolute paths:
// unset, empty or relative, they become an empty string, which tells the caller to use its
// default.
std::string AbsoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    return value && fs::path(value).is_absolute() ? std::string(value) : std::string();
}

// The size test keeps the root: "/" stays "/", while "/srv/data//" becomes "/srv/data".
std::string WithoutTrailingDelimiter(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The folder user-dirs.dirs names for key (e.g. XDG_DOCUMENTS_DIR="$HOME/Dokumente"), else the
// home folder, which is what xdg-user-dir answers.
std::string XdgUserFolder(const std::string& key) {
    const std::string home = platform::UserHomeFolder().string();
    std::ifstream dirs(platform::UserConfigFolder() / "user-dirs.dirs");
    std::string line;
    while (std::getline(dirs, line)) {
        if (!line.starts_with(key + "=\"") || !line.ends_with('"')) continue;
        // Cuts out the text between the quotes: XDG_DOCUMENTS_DIR="$HOME/Dokumente" has 35
        // characters and a key of 17, so 15 characters are taken from position 19.
        std::string value = line.substr(key.size() + 2, line.size() - key.size() - 3);
        if (value.starts_with("$HOME")) value = home + value.substr(5);
        // A relative value is passed over and reading goes on, so the first absolute entry for the
        // key wins.
        if (fs::path(value).is_absolute()) return WithoutTrailingDelimiter(value);
    }
    return WithoutTrailingDelimiter(home);
}

}  // namespace

std::string IncludeTrailingPathDelimiter(std::string path) {
    if (!path.ends_with('/')) path += '/';
    return path;
}

std::string SpecialFolder(int FolderNumber) {
    switch (FolderNumber) {
        case CSIDL_PERSONAL:
            return XdgUserFolder("XDG_DOCUMENTS_DIR");
        case CSIDL_APPDATA: {
            std::string data = AbsoluteVariable("XDG_DATA_HOME");
            return WithoutTrailingDelimiter(
                data.empty() ? (platform::UserHomeFolder() / ".local/share").string() : data);
        }
        default:
            return std::string();
    }
}

std::string PersonalFolder() {
    return SpecialFolder(CSIDL_PERSONAL);
}

std::string ApplicationDataFolder() {
    return SpecialFolder(CSIDL_APPDATA);
}

std::string ProgramFolder() {
    std::error_code error;
    // With the error argument a failed read gives an empty result instead of an exception.
    fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : IncludeTrailingPathDelimiter(program.parent_path().string());
}

std::string TempFolder() {
    std::string folder = AbsoluteVariable("TMPDIR");
    if (folder.empty()) folder = "/tmp";
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    return IncludeTrailingPathDelimiter(folder);
}

}  // namespace kv::base
