#pragma once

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

std::string ReadWholeFile(const std::filesystem::path& file);
void WriteWholeFile(const std::filesystem::path& file, const std::string& bytes);

// A path inside the source tree, for fixtures checked in beside the tests.
std::filesystem::path SourcePath(const std::string& relative);

}  // namespace kv::test
