// The unpack progress lines shown on the terminal.
#include "install/unpacker/progress_lines.h"

namespace kv::install {

namespace {
constexpr std::uint64_t ProgressMinimumSize = 102400;
}

std::string TUnzipProgressLines::Report(const std::string& name, std::uint64_t size, std::uint64_t position) {
    // Counts before the early returns, so small entries take a number too; consecutive reports
    // with one name count once.
    if (name != FLastFileName) {
        ++FFileCounter;
        FLastFileName = name;
    }
    if (position == 0 || size <= ProgressMinimumSize) return {};
    // Whole-number division: 21000 of 200000 gives 10 again. The size check above also keeps zero
    // out.
    const std::uint64_t percent = position * 100 / size;
    if (percent % 10 != 0) return {};
    return "Entpacke Datei " + std::to_string(FFileCounter) + " " + std::to_string(percent) + "%\r\n";
}

}  // namespace kv::install
