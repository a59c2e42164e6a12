#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv::base {

// An ordered list of text lines, as the class library's string list. Lines of the form
// name<separator>value make it a name=value list: names are found without regard to letter case
// (unless CaseSensitive), and the value is everything after the first separator.
// Each line can carry a nested list (request parameters with brackets) and a number (an index).
class TStringList {
public:
    struct TEntry {
        std::string Text;
        std::shared_ptr<TStringList> Nested;
        std::int64_t Tag = 0;
    };

    TStringList() = default;
    TStringList(std::initializer_list<std::string> lines);

    char NameValueSeparator = '=';
    bool CaseSensitive = false;
    // Line break used by Text(); the program's text files and replies use CR LF.
    std::string LineBreak = "\r\n";

    int Count() const { return static_cast<int>(FEntries.size()); }
    bool Empty() const { return FEntries.empty(); }
    const std::string& operator[](int index) const { return At(index).Text; }
    std::string& operator[](int index) { return At(index).Text; }
    const TEntry& Entry(int index) const { return At(index); }
    TEntry& Entry(int index) { return At(index); }

    int Add(std::string line);
    int AddNested(std::string line, std::shared_ptr<TStringList> nested);
    void Insert(int index, std::string line);
    void Delete(int index);
    void Clear() { FEntries.clear(); }
    void Assign(const TStringList& other) { *this = other; }
    void AddStrings(const TStringList& other);

    // The part before the first separator; empty when the line has none.
    std::string Names(int index) const;
    // The part after the first separator; empty when the line has none.
    std::string ValueFromIndex(int index) const;
    void SetValueFromIndex(int index, std::string_view value);

    int IndexOf(std::string_view line) const;
    int IndexOfName(std::string_view name) const;
    // The value of the first line with this name; empty when there is none.
    std::string Values(std::string_view name) const;
    // Replaces the first line with this name or appends one; an empty value deletes the line.
    void SetValues(std::string_view name, std::string_view value);

    // All lines, each followed by LineBreak.
    std::string Text() const;
    // Replaces the lines with those of text, split at CR LF, CR or LF.
    void SetText(std::string_view text);

    // Lines joined by delimiter, each quoted with quoteChar when it holds the delimiter, the quote,
    // a blank or a control character (the class library's DelimitedText).
    std::string DelimitedText(char delimiter = ',', char quoteChar = '"') const;
    void SetDelimitedText(std::string_view text, char delimiter = ',', char quoteChar = '"',
                          bool strictDelimiter = false);
    std::string CommaText() const { return DelimitedText(',', '"'); }
    void SetCommaText(std::string_view text) { SetDelimitedText(text, ',', '"'); }

    auto begin() const { return FEntries.begin(); }
    auto end() const { return FEntries.end(); }

    bool SameText(std::string_view a, std::string_view b) const;

private:
    const TEntry& At(int index) const;
    TEntry& At(int index);

    std::vector<TEntry> FEntries;
};

// ASCII-and-Latin letters compared without regard to case (UTF-8 aware for the Latin-1 range).
bool SameTextIgnoreCase(std::string_view a, std::string_view b);
// A key of the text that two texts share exactly when SameTextIgnoreCase holds (for hashing names).
std::u32string CaseFoldKey(std::string_view text);
// Orders texts as SameTextIgnoreCase compares them: below 0, 0 or above 0.
int CompareTextIgnoreCase(std::string_view a, std::string_view b);

}  // namespace kv::base
