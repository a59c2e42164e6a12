// Settings files of sections with name=value lines.
#include "base/ini_file.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <system_error>

namespace kv::base {
namespace {

// Keeps a settings file in memory as lines grouped by section, so that text it cannot interpret
// survives a rewrite. The constructor splits the file into leading lines and sections, ReadString
// and WriteString search those lines by name, and UpdateFile writes everything out again. Changes
// made by WriteString reach the disk only through UpdateFile.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Blank text returns early; after that a last non-blank character is certain to exist, so the
// length cannot wrap around.
std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The name of a "Name=Value" line; empty for any other line.
std::string_view NameOf(std::string_view line) {
    const auto equals = line.find('=');
    return equals == std::string_view::npos ? std::string_view() : Trimmed(line.substr(0, equals));
}

}  // namespace

TIniFile::TIniFile(std::filesystem::path file) : FFile(std::move(file)) {
    std::ifstream input(FFile, std::ios::binary);
    std::string line;
    while (std::getline(input, line)) {
        // Binary reading leaves the CR of a CR LF ending in the line. It must go, because
        // UpdateFile adds CR LF to each line itself.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string_view trimmed = Trimmed(line);
        // The size is tested first because front() and back() need a non-empty view.
        if (trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']') {
            // Blanks inside the brackets are dropped, so "[ Main ]" is found as "Main" and written
            // back as "[Main]".
            FSections.push_back({std::string(Trimmed(trimmed.substr(1, trimmed.size() - 2))), {}});
        } else {
            (FSections.empty() ? FLeadingLines : FSections.back().Lines).push_back(line);
        }
    }
}

// The first of several sections with the same name wins. The pointer refers into FSections and
// holds only until that vector changes.
const TIniFile::TSection* TIniFile::FindSection(std::string_view name) const {
    for (const auto& section : FSections)
        if (SameName(section.Name, name)) return &section;
    return nullptr;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view name, std::string_view fallback) const {
    // The first matching line decides, split at its first "=": "a=b=c" gives "b=c". An empty
    // value, as in "a=", is returned as empty; the fallback is for missing names only.
    if (const TSection* found = FindSection(section))
        for (const std::string& line : found->Lines)
            if (const auto lineName = NameOf(line); !lineName.empty() && SameName(lineName, name))
                return std::string(Trimmed(std::string_view(line).substr(line.find('=') + 1)));
    return std::string(fallback);
}

void TIniFile::WriteString(std::string_view section, std::string_view name, std::string_view value) {
    TSection* found = nullptr;
    for (auto& candidate : FSections)
        if (!found && SameName(candidate.Name, section)) found = &candidate;
    // The pointer stays valid for the rest of the method, since no further section is added.
    if (!found) found = &FSections.emplace_back(TSection{std::string(section), {}});
    const std::string line = std::string(name) + "=" + std::string(value);
    for (std::string& existing : found->Lines)
        if (const auto lineName = NameOf(existing); !lineName.empty() && SameName(lineName, name)) {
            // Replacing in place keeps the order of the lines and leaves later duplicates alone,
            // which ReadString does not reach.
            existing = line;
            return;
        }
    found->Lines.push_back(line);
}

bool TIniFile::UpdateFile() const {
    std::ostringstream text;
    for (const auto& line : FLeadingLines) text << line << "\r\n";
    for (const auto& section : FSections) {
        text << "[" << section.Name << "]\r\n";
        for (const auto& line : section.Lines) text << line << "\r\n";
    }
    std::filesystem::path temporary = FFile;
    // Appends to the whole file name, "a.ini" becoming "a.ini.new", so the temporary file lies in
    // the same folder as its target.
    temporary += ".new";
    {
        std::ofstream output(temporary, std::ios::binary | std::ios::trunc);
        output << text.str();
        output.flush();
        // Tested after the flush, so that errors in writing buffered text show up before the old
        // file is replaced.
        if (!output) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, FFile, error);
    if (error) std::filesystem::remove(temporary, error);
    return !error;
}

}  // namespace kv::base
