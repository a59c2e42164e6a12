#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace kv::test {

// A fresh folder below the system temp folder, removed with everything in it when the object dies.
class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    std::filesystem::path operator/(const std::string& name) const { return FPath / name; }

private:
    std::filesystem::path FPath;
};

// A folder inside dir whose path has length characters (at least dir's path, name and a dash), made
// with mode 0700: name, a dash and letters, in names of 100 letters at most, as no name in a path may
// pass 255 bytes.
std::filesystem::path MakeDeepFolder(const TTempDir& dir, const std::string& name, std::size_t length);

std::string ReadWholeFile(const std::filesystem::path& file);
void WriteWholeFile(const std::filesystem::path& file, const std::string& bytes);

// A path inside the source tree, for fixtures checked in beside the tests.
std::filesystem::path SourcePath(const std::string& relative);

}  // namespace kv::test
