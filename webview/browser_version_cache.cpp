// The version each browser program reported, kept across runs of the program.
#include "webview/browser_version_cache.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace kv::platform {

namespace {

// Remembers in a small text file which version a browser program reported, keyed by the program's
// path and a stamp of its file. A caller takes the stamp, looks it up, and after a miss stores the
// version it found under that stamp. Lookups and stores read the file anew, so an object holds
// nothing but the path. Trouble with the file ends in a miss or an unsaved version, not in an
// error.
std::filesystem::path CacheFolder() {
    // A relative path is passed over, since it would move the cache with the working directory.
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && std::filesystem::path(cache).is_absolute())
        return cache;
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home && *home ? home : "/tmp") / ".cache";
}

std::string ProgramName() {
    std::error_code ec;
    // On failure the link reads as an empty path, which the next line turns into "kv".
    std::string name = std::filesystem::read_symlink("/proc/self/exe", ec).stem().string();
    return ec || name.empty() ? std::string("kv") : name;
}

// The field order is the column order, and the brace initialisers below rely on it.
struct TLine {
    std::string Stamp, Version, Program;
};

// A missing file gives no lines. Only the first two tabs separate, so a program path may itself
// contain tabs: in "s1\t1.0\t/opt/a" they are at 2 and 6, and the version is the 3 characters from
// 3.
std::vector<TLine> ReadLines(const std::filesystem::path& file) {
    std::vector<TLine> lines;
    std::ifstream in(file);
    for (std::string text; std::getline(in, text);) {
        const auto first = text.find('\t');
        const auto second = first == std::string::npos ? first : text.find('\t', first + 1);
        if (second == std::string::npos) continue;  // a damaged line is only a miss
        lines.push_back({text.substr(0, first), text.substr(first + 1, second - first - 1), text.substr(second + 1)});
    }
    return lines;
}

}  // namespace

TBrowserVersionCache::TBrowserVersionCache(std::filesystem::path cacheFile)
    : FFile(cacheFile.empty() ? CacheFolder() / ProgramName() / "browser-versions" : std::move(cacheFile)) {}

std::string TBrowserVersionCache::FileStamp(const std::filesystem::path& program) {
    struct stat info {};
    if (::stat(program.c_str(), &info) != 0) return {};
    std::ostringstream stamp;
    // Compared only as text for equality, so the nanoseconds need no padding.
    stamp << info.st_ctim.tv_sec << '.' << info.st_ctim.tv_nsec << ':' << info.st_size << ':' << info.st_ino;
    return stamp.str();
}

std::optional<std::string> TBrowserVersionCache::Find(const std::filesystem::path& program,
                                                      const std::string& stamp) const {
    if (stamp.empty()) return std::nullopt;
    for (const TLine& line : ReadLines(FFile))
        if (line.Program == program.string() && line.Stamp == stamp && !line.Version.empty()) return line.Version;
    return std::nullopt;
}

void TBrowserVersionCache::Store(const std::filesystem::path& program, const std::string& stamp,
                                 const std::string& version) const {
    // A tab in the version would shift the path's column, and a newline in either would split the
    // line.
    if (stamp.empty() || version.find_first_of("\t\n") != std::string::npos ||
        program.string().find('\n') != std::string::npos)
        return;
    std::vector<TLine> lines = ReadLines(FFile);
    // Matches by path whatever the stamp, which keeps one line per program.
    std::erase_if(lines, [&](const TLine& line) { return line.Program == program.string(); });
    lines.push_back({stamp, version, program.string()});
    std::error_code ec;
    std::filesystem::create_directories(FFile.parent_path(), ec);
    // Written aside and renamed, so a second program starting at the same time reads a whole file.
    const std::filesystem::path temp = FFile.string() + ".tmp-" + std::to_string(::getpid());
    {
        std::ofstream out(temp, std::ios::trunc);
        for (const TLine& line : lines) out << line.Stamp << '\t' << line.Version << '\t' << line.Program << '\n';
        // Also catches a failed open, which leaves the stream in a failed state.
        if (!out.flush()) {
            out.close();
            std::filesystem::remove(temp, ec);
            return;
        }
    }
    // If this fails, the former cache file stays as it was.
    std::filesystem::rename(temp, FFile, ec);
    if (ec) std::filesystem::remove(temp, ec);
}

}  // namespace kv::platform
