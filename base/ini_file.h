#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv::base {

// A settings file of sections with name=value lines ("[Section]", "Name=Value"). The file is read
// whole when the object is made (a missing or unreadable file reads as empty) and written whole by
// UpdateFile, through a temporary file beside it, so a failed write leaves the old file as it was.
// Section and value names compare without regard to case; lines it does not understand are kept.
class TIniFile {
public:
    explicit TIniFile(std::filesystem::path file);

    std::string ReadString(std::string_view section, std::string_view name, std::string_view fallback) const;
    void WriteString(std::string_view section, std::string_view name, std::string_view value);
    // False when the file could not be written.
    bool UpdateFile() const;

private:
    struct TSection {
        std::string Name;
        std::vector<std::string> Lines;  // as in the file, without the header
    };
    const TSection* FindSection(std::string_view name) const;

    std::filesystem::path FFile;
    std::vector<std::string> FLeadingLines;  // before the first section
    std::vector<TSection> FSections;
};

}  // namespace kv::base
