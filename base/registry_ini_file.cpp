// The program's registry component: one key addressed by root, area and section.
#include "base/registry_ini_file.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/registry_value_views.h"
#include "base/show_message.h"

namespace kv::base {

using platform::RegistryFileOf;
using platform::TRegistryFile;
using platform::TRegValue;

namespace {

// These numbers reach callers through ErrorCode and are listed in the header, so an existing one
// must keep its meaning.
constexpr int kUnreadable = 1;
constexpr int kNotAnInteger = 2;
constexpr int kValueNotDeletable = 3;
constexpr int kSectionNotDeletable = 4;
constexpr int kNotWritable = 5;
constexpr int kNotANumber = 6;

// Text made of blanks alone becomes empty. The result points into the caller's text and must not
// outlive it.
std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A decimal integer with an optional sign and leading blanks, nothing after it, within TInteger.
template <class TInteger>
std::optional<TInteger> ParseInteger(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    // from_chars reads a leading "-" but refuses a "+", so the plus sign is taken off by hand.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    // Parsed at 64 bits for every target type, so that a value too large for the target is still
    // read and can be refused by the range check: "256" for a byte parses here and fails there.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The comparison with the end refuses trailing characters: "12abc" parses as 12 but stops at
    // the "a".
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    if (value < std::numeric_limits<TInteger>::min() || value > std::numeric_limits<TInteger>::max())
        return std::nullopt;
    return static_cast<TInteger>(value);
}

// A number with "." as decimal point whatever the locale; blanks around it are allowed.
std::optional<double> ParseFloat(std::string_view text) {
    // Tabs and trailing blanks are accepted here, whereas ParseInteger skips leading spaces only.
    text = TrimBlanks(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "1,5" stops at the comma and is refused as incomplete. from_chars also reads "inf" and
    // "nan", which the last condition turns away.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace

// Must run before any access, because the helpers below only ever set fError and never clear it. A
// missing area or section is reported by the message alone; the code stays 0, so callers cannot
// recognise this case by ErrorCode.
bool TTheRegIniFile::Begin(bool needsSection) {
    fError = 0;
    if (fArea.empty() || (needsSection && fSection.empty())) {
        ShowMessage("Bitte Area und Section angeben.");
        return false;
    }
    return true;
}

// Joins area and section with exactly one added backslash when the area does not end in one:
// "\Software\" and "Software" with the section "Options" both give "Software\Options". With an
// empty section the path ends in the backslash.
std::string TTheRegIniFile::KeyPath() const {
    std::string_view area = fArea;
    if (area.starts_with('\\')) area.remove_prefix(1);
    std::string path(area);
    if (!path.ends_with('\\')) path += '\\';
    return path + fSection;
}

// Even a pure look-up can therefore change the store. Where the missing path cannot be created,
// the read fails with code 1.
std::optional<TRegistryFile> TTheRegIniFile::OpenForReading() {
    TRegistryFile file = RegistryFileOf(fHkey);
    const std::string path = KeyPath();
    if (!file.KeyExists(path) && !file.CreateKey(path)) {
        fError = kUnreadable;
        return std::nullopt;
    }
    return file;
}

// Expects that the caller has passed Begin. An absent value and a key that cannot be opened both
// end in code 1 and are not told apart.
std::optional<TRegValue> TTheRegIniFile::ReadValue(std::string_view What) {
    std::optional<TRegistryFile> file = OpenForReading();
    if (!file) return std::nullopt;
    std::optional<TRegValue> value = file->ReadValue(KeyPath(), What);
    if (!value) fError = kUnreadable;
    return value;
}

bool TTheRegIniFile::WriteValue(TRegValue value) {
    if (RegistryFileOf(fHkey).WriteValue(KeyPath(), std::move(value))) return true;
    fError = kNotWritable;
    return false;
}

// Default stands in only when nothing could be read. A value that exists with empty text comes
// back as empty text with code 0.
std::string TTheRegIniFile::RStr(std::string_view What, std::string_view Default) {
    if (!Begin(true)) return std::string(Default);
    std::optional<TRegValue> value = ReadValue(What);
    return value ? RegValueAsText(*value) : std::string(Default);
}

void TTheRegIniFile::WStr(std::string_view What, std::string_view Value) {
    if (!Begin(true)) return;
    WriteValue(TRegValue::Text(std::string(What), std::string(Value)));
}

std::string TTheRegIniFile::RStrUTF8(std::string_view What, std::string_view Default) {
    return RStr(What, Default);
}

void TTheRegIniFile::WStrUTF8(std::string_view What, std::string_view Value) {
    WStr(What, Value);
}

template <class TInteger>
TInteger TTheRegIniFile::RInteger(std::string_view What, TInteger Default) {
    // Reading with an empty default lets absent and empty values share the next line. They still
    // differ in ErrorCode: RStr leaves 1 for an absent value and 0 for an empty one.
    std::string text = RStr(What, "");
    if (text.empty()) return Default;
    std::optional<TInteger> value = ParseInteger<TInteger>(text);
    if (!value) {
        fError = kNotAnInteger;
        return Default;
    }
    return *value;
}

int TTheRegIniFile::RInt(std::string_view What, int Default) {
    return RInteger<int>(What, Default);
}
void TTheRegIniFile::WInt(std::string_view What, int Value) {
    WStr(What, std::to_string(Value));
}
std::uint8_t TTheRegIniFile::RByte(std::string_view What, std::uint8_t Default) {
    return RInteger<std::uint8_t>(What, Default);
}
void TTheRegIniFile::WByte(std::string_view What, std::uint8_t Value) {
    WStr(What, std::to_string(Value));
}
std::int64_t TTheRegIniFile::RInt64(std::string_view What, std::int64_t Default) {
    return RInteger<std::int64_t>(What, Default);
}
void TTheRegIniFile::WInt64(std::string_view What, std::int64_t Value) {
    WStr(What, std::to_string(Value));
}

double TTheRegIniFile::RFloat(std::string_view What, double Default) {
    std::string text = RStr(What, "");
    if (text.empty()) return Default;
    std::optional<double> value = ParseFloat(text);
    if (!value) {
        fError = kNotANumber;
        return Default;
    }
    return *value;
}

void TTheRegIniFile::WFloat(std::string_view What, double Value) {
    // Fixed notation of the largest double takes 309 digits; with sign, point and five decimals
    // that is 316 characters, so the buffer holds every finite value.
    char buffer[400];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, Value, std::chars_format::fixed, 5);
    WStr(What, error == std::errc() ? std::string_view(buffer, end - buffer) : std::string_view("0.00000"));
}

// Only the exact text "1" is true. Any other integer is false, "2" and even "01" included, while
// text that is no integer, such as "ja", gives Default with code 0.
bool TTheRegIniFile::RBool(std::string_view What, bool Default) {
    std::string text = RStr(What, "");
    if (text.empty()) return Default;
    if (!ParseInteger<std::int64_t>(text)) return Default;  // not an error for a Boolean
    return text == "1";
}

void TTheRegIniFile::WBool(std::string_view What, bool Value) {
    WStr(What, Value ? "1" : "0");
}

std::uint32_t TTheRegIniFile::RDWORD(std::string_view What, std::uint32_t Default) {
    if (!Begin(true)) return Default;
    if (What.empty()) {
        fError = kUnreadable;
        return Default;
    }
    std::optional<TRegValue> value = ReadValue(What);
    if (!value) return Default;
    // The type of the value is not checked, only that it has exactly four bytes.
    const std::string bytes = RegValueAsBytes(*value);
    if (bytes.size() != 4) {
        fError = kUnreadable;
        return Default;
    }
    std::uint32_t number = 0;
    // The lowest byte is stored first, so the loop runs from the last byte down. 7000 is 0x1B58,
    // stored as 58 1B 00 00: the two zeros add nothing, then 0x1B becomes 0x1B00 and 0x58
    // completes it.
    for (int k = 3; k >= 0; --k) number = (number << 8) | static_cast<unsigned char>(bytes[k]);
    return number;
}

void TTheRegIniFile::WDWORD(std::string_view What, std::uint32_t Value) {
    if (!Begin(true)) return;
    WriteValue(TRegValue::DWord(std::string(What), Value));
}

void TTheRegIniFile::RBin(std::string_view What, TMemoryStream& Res, std::string_view Default) {
    if (!Begin(true)) return;
    // Written before the look-up, so that the default is what remains in the stream on each
    // failure below.
    Res.WriteBytes(TextAsUTF16LEBytes(Default));
    if (What.empty()) {
        fError = kUnreadable;
        return;
    }
    std::optional<TRegValue> value = ReadValue(What);
    if (!value) return;
    const std::string bytes = RegValueAsBytes(*value);
    // Cuts off whatever the default or earlier content left beyond the value's length; an empty
    // value therefore leaves an empty stream, unlike in the string form.
    Res.SetSize(static_cast<std::int64_t>(bytes.size()));
    Res.Bytes().replace(0, bytes.size(), bytes);
}

void TTheRegIniFile::RBin(std::string_view What, std::string& Res, std::string_view Default) {
    // Set ahead of the check, so the caller gets Default even when area or section is missing. The
    // stream form leaves Res untouched in that case.
    Res = std::string(Default);
    if (!Begin(true)) return;
    if (What.empty()) {
        fError = kUnreadable;
        return;
    }
    std::optional<TRegValue> value = ReadValue(What);
    if (!value) return;
    std::string bytes = RegValueAsBytes(*value);
    if (!bytes.empty()) Res = std::move(bytes);
}

void TTheRegIniFile::WBin(std::string_view What, const TMemoryStream& Value) {
    WBin(What, Value.Bytes());
}

void TTheRegIniFile::WBin(std::string_view What, std::string_view Value) {
    if (!Begin(true)) return;
    WriteValue(TRegValue::Binary(std::string(What), std::string(Value)));
}

bool TTheRegIniFile::ValueExists(std::string_view What) {
    if (!Begin(true)) return false;
    // Goes through the normal read, so asking for a value creates a missing key path and sets code
    // 1 when the value is absent.
    return ReadValue(What).has_value();
}

bool TTheRegIniFile::DeleteValue(std::string_view Name) {
    // Returns true although nothing was deleted, in keeping with the rule that the result is true
    // whenever ErrorCode is 0.
    if (!Begin(false)) return true;
    TRegistryFile file = RegistryFileOf(fHkey);
    const std::string path = KeyPath();
    // The key is opened for writing first, which creates it when missing.
    if (!(file.KeyExists(path) || file.CreateKey(path)) || !file.DeleteValue(path, Name))
        fError = kValueNotDeletable;
    return fError == 0;
}

void TTheRegIniFile::ReadSectionValues(TStringList& Strings) {
    if (!Begin(false)) return;
    Strings.Clear();
    if (std::optional<TRegistryFile> file = OpenForReading()) {
        for (const auto& value : file->ReadValues(KeyPath()).value_or(std::vector<TRegValue>{}))
            Strings.Add(value.Name);
    }
    // One check covers three cases: the key could not be opened, its values could not be read, or
    // it has none.
    if (Strings.Empty()) fError = kUnreadable;
}

void TTheRegIniFile::ReadSectionKeys(TStringList& Strings) {
    if (!Begin(false)) return;
    Strings.Clear();
    if (std::optional<TRegistryFile> file = OpenForReading()) {
        for (auto& name : file->ReadSubKeyNames(KeyPath()).value_or(std::vector<std::string>{}))
            Strings.Add(std::move(name));
    }
    if (Strings.Empty()) fError = kUnreadable;
}

void TTheRegIniFile::ReadSectionKeysAndValues(TStringList& Strings) {
    if (!Begin(false)) return;
    Strings.Clear();
    if (std::optional<TRegistryFile> file = OpenForReading()) {
        for (const auto& value : file->ReadValues(KeyPath()).value_or(std::vector<TRegValue>{}))
            Strings.Add(value.Name + "=" + RegValueAsText(value));
    }
    if (Strings.Empty()) fError = kUnreadable;
}

void TTheRegIniFile::ReadStringList(TStringList& Strings) {
    TStringList lines;
    ReadSectionKeysAndValues(lines);
    for (const auto& line : lines) {
        // Splits at the first "=", so data may contain further ones: "1=b=c" yields "b=c".
        std::size_t separator = line.Text.find('=');
        Strings.Add(separator == std::string::npos ? std::string() : line.Text.substr(separator + 1));
    }
}

void TTheRegIniFile::WriteStringList(const TStringList& Strings) {
    for (int i = 0; i < Strings.Count(); ++i) WStr(std::to_string(i), Strings[i]);
}

void TTheRegIniFile::EraseSection(bool DeleteSectionKeySelf) {
    // The section is required here, as an empty one would make the path that of the whole area.
    if (!Begin(true)) return;
    TRegistryFile file = RegistryFileOf(fHkey);
    const std::string path = KeyPath();
    if (DeleteSectionKeySelf) {
        if (!file.DeleteKey(path)) fError = kSectionNotDeletable;
        return;
    }
    // The key stays; its sub keys and values go. As when the values are listed and deleted one by
    // one, a key without values ends with code 1 and values that cannot be deleted with code 3.
    TStringList values;
    // This call resets fError and leaves 1 for a key without values, so the code is set anew on
    // both ways out below. It also creates a missing key, which then counts as one without values.
    ReadSectionValues(values);
    const bool hadValues = !values.Empty();
    if (!file.ClearKey(path)) {
        fError = hadValues ? kValueNotDeletable : kUnreadable;
        return;
    }
    fError = hadValues ? 0 : kUnreadable;
}

bool TTheRegIniFile::TryWriting() {
    if (!Begin(true)) return false;
    TRegistryFile file = RegistryFileOf(fHkey);
    const std::string path = KeyPath();
    // A successful probe removes its value again, but a key that the write had to create stays.
    if (!file.WriteValue(path, TRegValue::Text("Test", "test")) || !file.DeleteValue(path, "Test")) {
        fError = kNotWritable;
        return false;
    }
    return true;
}

void TTheRegIniFile::CreateKey(THKey theHKey, std::string_view KeyStr) {
    // Works on its own arguments only: RegKey, Area and Section play no part, and ErrorCode keeps
    // its former value.
    RegistryFileOf(theHKey).CreateKey(KeyStr);
}

}  // namespace kv::base
