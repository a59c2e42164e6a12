#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

namespace kv::install {

class EUnzipError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The most an archive may unpack to, all entries together.
inline constexpr std::uint64_t MaxUnpackedBytes = 512ull * 1024 * 1024;

// Called while an entry is written: its name, its uncompressed size and the bytes written so far.
using TUnzipProgress = std::function<void(const std::string& name, std::uint64_t size, std::uint64_t position)>;

// The entry name as a relative path inside the target, or an empty path when the name would leave
// it (absolute, a drive, "..", a backslash, a NUL).
std::filesystem::path SafeEntryPath(const std::string& entryName);

// Extracts every entry of archive into target (which must exist). Raises EUnzipError with a German
// message for a missing or damaged archive, an entry that would land outside target, a symbolic link
// entry, an archive that would unpack to more than MaxUnpackedBytes, and an entry that unpacks to more
// than its header states. Every entry is checked before the first is written.
void ExtractArchive(const std::filesystem::path& archive, const std::filesystem::path& target,
                    const TUnzipProgress& progress = {});

}  // namespace kv::install
