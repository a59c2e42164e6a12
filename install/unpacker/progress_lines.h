#pragma once

#include <cstdint>
#include <string>

namespace kv::install {

// The unpack progress shown on the terminal: entries are counted as the reader reports them, and an
// entry above 100 KiB gets a line "Entpacke Datei <n> <percent>%" whenever the percentage is a
// multiple of ten (a percentage may be written more than once).
class TUnzipProgressLines {
public:
    // The line to write for this report, or an empty text.
    std::string Report(const std::string& name, std::uint64_t size, std::uint64_t position);

private:
    int FFileCounter = 0;
    std::string FLastFileName;
};

}  // namespace kv::install
