// The class library's string list: ordered lines, also as a name=value list.
#include "base/string_list.h"

#include "base/exceptions.h"

namespace kv::base {

namespace {

// Lower-cases one code point for caseless comparison: ASCII letters and the Latin-1 capitals
// (U+00C0 to U+00DE but for the multiplication sign), which is what names in the program use.
char32_t FoldCase(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 32;
    // Adding 32 maps U+00C0..U+00DE onto U+00E0..U+00FE, for example Ä (C4) to ä (E4). U+00D7 is
    // left out because the sum would be the division sign, U+00F7.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    return c;
}

// Decodes one UTF-8 sequence at text[i]; malformed bytes come back as themselves, one at a time.
char32_t NextCodePoint(std::string_view text, std::size_t& i) {
    // The caller must make sure that i is inside the text. Each call moves i on by one or two
    // bytes, so loops over a text come to an end.
    unsigned char lead = static_cast<unsigned char>(text[i]);
    // Lead byte C3 covers U+00C0 to U+00FF, the range beyond ASCII that FoldCase deals with. C3 84
    // gives C0 | 04 = C4, which is Ä. Other multi-byte sequences are handed back byte by byte as
    // well.
    if (lead == 0xC3 && i + 1 < text.size()) {
        unsigned char next = static_cast<unsigned char>(text[i + 1]);
        if ((next & 0xC0) == 0x80) {
            i += 2;
            return 0xC0 | (next & 0x3F);
        }
    }
    ++i;
    return lead;
}

}  // namespace

// Each text has its own offset because a step may use one byte in one and two in the other. Both
// must be used up at the same time: "a" against "ab" leaves j at 1 and gives false.
bool SameTextIgnoreCase(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (FoldCase(NextCodePoint(a, i)) != FoldCase(NextCodePoint(b, j))) return false;
    }
    return i == a.size() && j == b.size();
}

// Uses the same decoding and folding steps as SameTextIgnoreCase; change them together, or equal
// texts get different keys. Each step uses at least one byte, so the reserved size is enough.
std::u32string CaseFoldKey(std::string_view text) {
    std::u32string key;
    key.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) key += FoldCase(NextCodePoint(text, i));
    return key;
}

// The first differing folded code point decides, and a text that is the beginning of the other
// sorts first: "a" comes before "AB". Letters are compared as lower case, so "_" (95) sorts before
// "Z", which counts as 122.
int CompareTextIgnoreCase(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t x = FoldCase(NextCodePoint(a, i)), y = FoldCase(NextCodePoint(b, j));
        if (x != y) return x < y ? -1 : 1;
    }
    if (i < a.size()) return 1;
    return j < b.size() ? -1 : 0;
}

TStringList::TStringList(std::initializer_list<std::string> lines) {
    for (const auto& line : lines) Add(line);
}

const TStringList::TEntry& TStringList::At(int index) const {
    if (index < 0 || index >= Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return FEntries[static_cast<std::size_t>(index)];
}

TStringList::TEntry& TStringList::At(int index) {
    // Goes through the const version so that the bounds check exists once; casting const away is
    // valid because this object is not const here.
    return const_cast<TEntry&>(static_cast<const TStringList&>(*this).At(index));
}

bool TStringList::SameText(std::string_view a, std::string_view b) const {
    return CaseSensitive ? a == b : SameTextIgnoreCase(a, b);
}

int TStringList::Add(std::string line) {
    FEntries.push_back(TEntry{std::move(line), nullptr, 0});
    return Count() - 1;
}

int TStringList::AddNested(std::string line, std::shared_ptr<TStringList> nested) {
    FEntries.push_back(TEntry{std::move(line), std::move(nested), 0});
    return Count() - 1;
}

void TStringList::Insert(int index, std::string line) {
    // Unlike At, an index equal to Count() is allowed here and appends the line.
    if (index < 0 || index > Count()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    FEntries.insert(FEntries.begin() + index, TEntry{std::move(line), nullptr, 0});
}

void TStringList::Delete(int index) {
    // Called only for its bounds check, which must come before the iterator arithmetic below.
    At(index);
    FEntries.erase(FEntries.begin() + index);
}

void TStringList::AddStrings(const TStringList& other) {
    // Copies whole entries: the tag comes along, and a nested list is shared with the other list,
    // not cloned.
    for (const auto& entry : other.FEntries) FEntries.push_back(entry);
}

std::string TStringList::Names(int index) const {
    const std::string& line = At(index).Text;
    std::size_t at = line.find(NameValueSeparator);
    return at == std::string::npos ? std::string() : line.substr(0, at);
}

std::string TStringList::ValueFromIndex(int index) const {
    const std::string& line = At(index).Text;
    std::size_t at = line.find(NameValueSeparator);
    // For "a=" the start equals the length of the line, which substr accepts and answers with an
    // empty text.
    return at == std::string::npos ? std::string() : line.substr(at + 1);
}

void TStringList::SetValueFromIndex(int index, std::string_view value) {
    TEntry& entry = At(index);
    std::size_t at = entry.Text.find(NameValueSeparator);
    // A line without a separator becomes the name as a whole: "x" set to "1" turns into "x=1". An
    // empty value leaves "x=" in the list, whereas SetValues deletes the line.
    std::string name = at == std::string::npos ? entry.Text : entry.Text.substr(0, at);
    entry.Text = name + NameValueSeparator + std::string(value);
}

int TStringList::IndexOf(std::string_view line) const {
    for (int i = 0; i < Count(); ++i)
        if (SameText(FEntries[static_cast<std::size_t>(i)].Text, line)) return i;
    return -1;
}

int TStringList::IndexOfName(std::string_view name) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string& line = FEntries[static_cast<std::size_t>(i)].Text;
        std::size_t at = line.find(NameValueSeparator);
        // A line without a separator has no name and is passed over, even if its whole text equals
        // the name sought.
        if (at != std::string::npos && SameText(std::string_view(line).substr(0, at), name)) return i;
    }
    return -1;
}

std::string TStringList::Values(std::string_view name) const {
    int index = IndexOfName(name);
    // An empty result can mean a missing name or a line such as "a="; IndexOfName tells the two
    // apart.
    return index < 0 ? std::string() : ValueFromIndex(index);
}

void TStringList::SetValues(std::string_view name, std::string_view value) {
    int index = IndexOfName(name);
    if (value.empty()) {
        if (index >= 0) Delete(index);
        return;
    }
    // The line takes the caller's spelling of the name, so "a=1" set through "A" to "9" becomes
    // "A=9". When a line is replaced, only its text changes; its nested list and tag remain.
    std::string line = std::string(name) + NameValueSeparator + std::string(value);
    if (index >= 0)
        FEntries[static_cast<std::size_t>(index)].Text = std::move(line);
    else
        Add(std::move(line));
}

std::string TStringList::Text() const {
    std::string text;
    for (const auto& entry : FEntries) text += entry.Text + LineBreak;
    return text;
}

void TStringList::SetText(std::string_view text) {
    Clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            Add(std::string(text.substr(start)));
            break;
        }
        Add(std::string(text.substr(start, end - start)));
        // CR LF is skipped as one break, otherwise it would yield an extra empty line. For "a\r\n"
        // the start moves from 0 to 3, the end of the text, so a final break adds no line, while
        // "a\n\nb" keeps its empty middle line.
        start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
}

std::string TStringList::DelimitedText(char delimiter, char quoteChar) const {
    std::string result;
    for (int i = 0; i < Count(); ++i) {
        const std::string& line = FEntries[static_cast<std::size_t>(i)].Text;
        bool quote = false;
        // Read as unsigned char, so that the bytes of non-ASCII letters are not negative and taken
        // for control characters.
        for (unsigned char c : line)
            if (c <= ' ' || c == static_cast<unsigned char>(delimiter) || c == static_cast<unsigned char>(quoteChar))
                quote = true;
        if (i > 0) result += delimiter;
        if (!quote) {
            result += line;
            continue;
        }
        result += quoteChar;
        for (char c : line) {
            // A quote inside the line is doubled, which SetDelimitedText turns back into one.
            if (c == quoteChar) result += quoteChar;
            result += c;
        }
        result += quoteChar;
    }
    return result;
}

void TStringList::SetDelimitedText(std::string_view text, char delimiter, char quoteChar, bool strictDelimiter) {
    Clear();
    // Unless strict, blanks and control characters separate items too: "a b,c" gives three items,
    // but two when strict.
    auto isSeparator = [&](char c) {
        return c == delimiter || (!strictDelimiter && static_cast<unsigned char>(c) <= ' ');
    };
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (!strictDelimiter && i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
    };
    skipBlanks();
    while (i < text.size()) {
        std::string item;
        if (text[i] == quoteChar) {
            ++i;
            while (i < text.size()) {
                if (text[i] == quoteChar) {
                    // Two quotes in a row stand for one in the item; a single one closes it. If
                    // the closing quote is absent, the item runs to the end of the text.
                    if (i + 1 < text.size() && text[i + 1] == quoteChar) {
                        item += quoteChar;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            while (i < text.size() && !isSeparator(text[i])) item += text[i++];
        }
        Add(std::move(item));
        skipBlanks();
        if (i < text.size() && text[i] == delimiter) {
            ++i;
            skipBlanks();
            // A delimiter at the very end announces one more, empty item that the loop would no
            // longer reach: "a," gives "a" and "".
            if (i == text.size()) Add("");
        }
    }
}

}  // namespace kv::base
