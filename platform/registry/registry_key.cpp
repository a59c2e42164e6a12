// One key of a registry tree with its values and sub keys.
#include "platform/registry/registry_key.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/registry/registry_name.h"
#include "platform/registry/registry_text.h"

namespace kv::platform {

namespace {

using TJson = nlohmann::ordered_json;

// Searches from the front and yields the first item whose Name matches, or end(). It serves values
// and sub keys alike, since both have a Name.
template <class TItem>
auto FindByName(std::vector<TItem>& items, std::string_view name) {
    return std::find_if(items.begin(), items.end(),
                        [&](const TItem& item) { return SameRegistryName(item.Name, name); });
}

std::string ToHex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    // The bytes must be unsigned here: a negative char would stay negative after the shift and
    // index outside the digits. 0xFF becomes "ff" and 0x10 becomes "10".
    for (unsigned char b : bytes) {
        hex += kDigits[b >> 4];
        hex += kDigits[b & 0xF];
    }
    return hex;
}

// Takes upper-case digits too, although ToHex writes lower case; -1 marks a character that is no
// hex digit.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string FromHex(const std::string& hex, const std::string& where) {
    // The even length is what lets the loop read hex[k + 1]. Empty text passes and gives empty
    // data.
    if (hex.size() % 2 != 0) throw ERegistryFileDamaged("odd number of hex digits in " + where);
    std::string bytes;
    for (std::size_t k = 0; k < hex.size(); k += 2) {
        int high = HexDigit(hex[k]), low = HexDigit(hex[k + 1]);
        if (high < 0 || low < 0) throw ERegistryFileDamaged("bad hex digit in " + where);
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

TJson ValueToJson(const TRegValue& value) {
    switch (value.Type) {
        case REG_DWORD: {
            std::uint32_t number = 0;
            // Starts at the last byte because Data is little-endian: 58 1B 00 00 becomes 0x1B58,
            // which is 7000. Data must hold at least four bytes, as TRegValue::DWord makes it.
            for (int k = 3; k >= 0; --k) number = (number << 8) | static_cast<unsigned char>(value.Data[k]);
            return TJson{{"type", "REG_DWORD"}, {"data", number}};
        }
        case REG_BINARY:
            return TJson{{"type", "REG_BINARY"}, {"data", ToHex(value.Data)}};
        case REG_SZ:
            break;
    }
    // Bytes that are not UTF-8 come from the 8-bit interface: stored as the text they stand for.
    return TJson{{"type", "REG_SZ"}, {"data", StoredText(value.Data)}};
}

TRegValue ValueFromJson(const std::string& name, const TJson& json, const std::string& where) {
    // Reading a member through the const operator[] requires that it exists, so contains is asked
    // first.
    if (!json.is_object() || !json.contains("type") || !json.contains("data") || !json["type"].is_string())
        throw ERegistryFileDamaged("value " + where + " lacks its type or data");
    const std::string type = json["type"].get<std::string>();
    const TJson& data = json["data"];
    if (type == "REG_SZ" && data.is_string()) return TRegValue::Text(name, data.get<std::string>());
    if (type == "REG_BINARY" && data.is_string())
        return TRegValue::Binary(name, FromHex(data.get<std::string>(), where));
    // The parser keeps -1 as a signed number and 1.0 as a floating-point one, so neither passes.
    // The limit is tested on 64 bits because 4294967296 would turn into 0 once narrowed.
    if (type == "REG_DWORD" && data.is_number_unsigned() && data.get<std::uint64_t>() <= 0xFFFFFFFFu)
        return TRegValue::DWord(name, static_cast<std::uint32_t>(data.get<std::uint64_t>()));
    throw ERegistryFileDamaged("value " + where + " has an unknown type or unfitting data");
}

// Recurses into the sub keys. A key's name is stored only as the member name in its parent's
// object, so the Name of the root is not written.
TJson KeyToJson(const TRegKey& key) {
    TJson values = TJson::object();
    for (const auto& value : key.Values) values[value.Name] = ValueToJson(value);
    TJson subKeys = TJson::object();
    for (const auto& subKey : key.SubKeys) subKeys[subKey.Name] = KeyToJson(subKey);
    // The JSON library turns a list of pairs that start with a string into an object, not an
    // array.
    return TJson{{"values", std::move(values)}, {"keys", std::move(subKeys)}};
}

// Fills a key whose Name the caller has already set, then recurses. The path in where serves the
// error messages; depth is 0 for the root, and 512 is the last level accepted. Both members may be
// absent.
void KeyFromJson(TRegKey& key, const TJson& json, const std::string& where, std::size_t depth) {
    if (!json.is_object()) throw ERegistryFileDamaged("key " + where + " is not an object");
    if (depth > kMaxKeyDepth)
        throw ERegistryFileDamaged("keys are nested deeper than " + std::to_string(kMaxKeyDepth) + " levels");
    if (auto values = json.find("values"); values != json.end()) {
        if (!values->is_object()) throw ERegistryFileDamaged("values of " + where + " are not an object");
        for (const auto& [name, value] : values->items()) {
            // A name that differs from an earlier one in letter case only is the same value.
            if (!key.FindValue(name)) key.Values.push_back(ValueFromJson(name, value, where + "\\" + name));
        }
    }
    if (auto subKeys = json.find("keys"); subKeys != json.end()) {
        if (!subKeys->is_object()) throw ERegistryFileDamaged("sub keys of " + where + " are not an object");
        for (const auto& [name, subKey] : subKeys->items()) {
            if (name.empty() || name.find('\\') != std::string::npos)
                throw ERegistryFileDamaged("bad key name \"" + name + "\" below " + where);
            // The first spelling wins: with "Soft" before "SOFT", the second key is dropped with
            // its whole content, neither merged nor checked.
            if (key.FindSubKey(name)) continue;
            key.SubKeys.push_back(TRegKey{name, {}, {}});
            // The reference to back() holds during the recursion, which appends only to lists
            // inside the new key, not to key.SubKeys.
            KeyFromJson(key.SubKeys.back(), subKey, where + "\\" + name, depth + 1);
        }
    }
}

}  // namespace

// The result points into Values, so adding or removing values can invalidate it. The same goes for
// FindSubKey and SubKeys.
TRegValue* TRegKey::FindValue(std::string_view name) {
    auto it = FindByName(Values, name);
    return it == Values.end() ? nullptr : &*it;
}

const TRegValue* TRegKey::FindValue(std::string_view name) const {
    // The cast is sound because the other overload changes nothing, and the result becomes const
    // again.
    return const_cast<TRegKey*>(this)->FindValue(name);
}

TRegKey* TRegKey::FindSubKey(std::string_view name) {
    auto it = FindByName(SubKeys, name);
    return it == SubKeys.end() ? nullptr : &*it;
}

const TRegKey* TRegKey::FindSubKey(std::string_view name) const {
    return const_cast<TRegKey*>(this)->FindSubKey(name);
}

void TRegKey::SetValue(TRegValue value) {
    if (TRegValue* existing = FindValue(value.Name)) {
        // The value may change its type here, while its place in the creation order stays.
        existing->Type = value.Type;
        existing->Data = std::move(value.Data);
    } else {
        Values.push_back(std::move(value));
    }
}

bool TRegKey::RemoveValue(std::string_view name) {
    auto it = FindByName(Values, name);
    if (it == Values.end()) return false;
    Values.erase(it);
    return true;
}

bool TRegKey::RemoveSubKey(std::string_view name) {
    auto it = FindByName(SubKeys, name);
    if (it == SubKeys.end()) return false;
    // Takes the whole subtree along and moves later siblings forward, so pointers to those no
    // longer fit.
    SubKeys.erase(it);
    return true;
}

// Cuts from left to right after trimming the end: "a\b\" becomes "a\b", then "a" and "b". A
// leading backslash is not trimmed and yields an empty name, hence nullopt.
std::optional<std::vector<std::string>> SplitKeyPath(std::string_view keyPath) {
    while (!keyPath.empty() && keyPath.back() == '\\') keyPath.remove_suffix(1);
    std::vector<std::string> names;
    // No names means the root key itself. Without this return the loop would see one empty name
    // and reject the path.
    if (keyPath.empty()) return names;
    std::size_t start = 0;
    while (true) {
        std::size_t end = keyPath.find('\\', start);
        std::string_view name =
            keyPath.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (name.empty()) return std::nullopt;
        names.emplace_back(name);
        if (names.size() > kMaxKeyDepth) return std::nullopt;
        if (end == std::string_view::npos) return names;
        start = end + 1;
    }
}

const TRegKey* FindKey(const TRegKey& root, const std::vector<std::string>& path) {
    const TRegKey* key = &root;
    for (const auto& name : path) {
        key = key->FindSubKey(name);
        if (!key) return nullptr;
    }
    return key;
}

TRegKey* FindKey(TRegKey& root, const std::vector<std::string>& path) {
    // Casting const away is allowed since root came in as non-const.
    return const_cast<TRegKey*>(FindKey(static_cast<const TRegKey&>(root), path));
}

// An empty path returns root. Names are used as given; SplitKeyPath is what refuses empty names
// and paths that are too long.
TRegKey& FindOrCreateKey(TRegKey& root, const std::vector<std::string>& path) {
    TRegKey* key = &root;
    for (const auto& name : path) {
        TRegKey* next = key->FindSubKey(name);
        if (!next) {
            key->SubKeys.push_back(TRegKey{name, {}, {}});
            // The pointer is taken after push_back, which may move the siblings to new memory.
            next = &key->SubKeys.back();
        }
        key = next;
    }
    return *key;
}

std::string RegistryTreeToJson(const TRegKey& root) {
    return KeyToJson(root).dump(2) + "\n";
}

TRegKey RegistryTreeFromJson(std::string_view json) {
    // With exceptions switched off, a syntax error gives a discarded value, which the next line
    // turns into this module's own exception.
    TJson parsed = TJson::parse(json, nullptr, false);
    if (parsed.is_discarded()) throw ERegistryFileDamaged("the file is not valid JSON");
    TRegKey root;
    KeyFromJson(root, parsed, "the root key", 0);
    return root;
}

}  // namespace kv::platform
