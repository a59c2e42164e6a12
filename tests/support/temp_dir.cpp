// Temporary folders of the tests and whole-file reads and writes.
#include "tests/support/temp_dir.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <stdlib.h>

namespace kv::test {

// Gives a test a fresh folder that goes away with its owner, and reads and writes files as raw
// bytes. Folders from MakeDeepFolder lie below a TTempDir, so they vanish with it. Construction,
// reading and writing throw on failure, while removal ignores errors.
TTempDir::TTempDir() {
    // mkdtemp replaces the six X in place, so the string must be writable and holds the real name
    // afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FPath = pattern;
}

TTempDir::~TTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
}

std::filesystem::path MakeDeepFolder(const TTempDir& dir, const std::string& name, std::size_t length) {
    std::string folder = (dir / name).string() + "-";
    // From 50 characters to a length of 160: 100 letters reach 150, a slash 151, nine letters 160.
    for (std::size_t letters = 0; folder.size() < length;) {
        // A slash never ends the path.
        const bool newName = letters == 100 && folder.size() + 1 < length;
        folder += newName ? '/' : 'x';
        letters = newName ? 0 : letters + 1;
    }
    std::filesystem::create_directories(folder);
    // create_directories obeys the umask, so the innermost folder gets its exact mode here.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    return folder;
}

std::string ReadWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteWholeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

std::filesystem::path SourcePath(const std::string& relative) {
    return std::filesystem::path(KV_SOURCE_DIR) / relative;
}

}  // namespace kv::test
