#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kv::platform {

// The version each browser program reported, kept across runs of the program: asking the browser
// costs a process start (a quarter to half a second at every program start), and its answer only
// changes when the program file does. One line per program in the user's cache folder
// ($XDG_CACHE_HOME, else ~/.cache): "<file stamp>\t<version>\t<program path>".
class TBrowserVersionCache {
public:
    // cacheFile empty: "<cache folder>/<this program's name>/browser-versions".
    explicit TBrowserVersionCache(std::filesystem::path cacheFile = {});

    // The stamp of the program file as it is now (change time, size, inode); empty when unreadable.
    static std::string FileStamp(const std::filesystem::path& program);

    // The version stored for program under that stamp.
    std::optional<std::string> Find(const std::filesystem::path& program, const std::string& stamp) const;
    // Stores it (replacing the program's old line); a cache that cannot be written is no error.
    void Store(const std::filesystem::path& program, const std::string& stamp, const std::string& version) const;

    const std::filesystem::path& File() const { return FFile; }

private:
    std::filesystem::path FFile;
};

}  // namespace kv::platform
