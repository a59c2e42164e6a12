#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry_value.h"

namespace kv::platform {

// One key of a registry tree with its values and sub keys, both in the order they were created.
// Names are found without regard to case (SameRegistryName).
struct TRegKey {
    std::string Name;
    std::vector<TRegValue> Values;
    std::vector<TRegKey> SubKeys;

    TRegValue* FindValue(std::string_view name);
    const TRegValue* FindValue(std::string_view name) const;
    TRegKey* FindSubKey(std::string_view name);
    const TRegKey* FindSubKey(std::string_view name) const;

    // Replaces the data of the value with that name (keeping its name's case) or appends it.
    void SetValue(TRegValue value);
    bool RemoveValue(std::string_view name);
    bool RemoveSubKey(std::string_view name);
};

// How deep keys nest below the root, as in the Windows registry. A file with deeper keys is damaged.
inline constexpr std::size_t kMaxKeyDepth = 512;

// A key path such as "Software\Harnwick Software\Kalvora" split into its names. Trailing
// backslashes are ignored; nullopt for a path with an empty name in it or more than kMaxKeyDepth names.
std::optional<std::vector<std::string>> SplitKeyPath(std::string_view keyPath);

// The key at path below root; nullptr when a key on the way is missing.
const TRegKey* FindKey(const TRegKey& root, const std::vector<std::string>& path);
TRegKey* FindKey(TRegKey& root, const std::vector<std::string>& path);
// The key at path below root, creating every missing key on the way.
TRegKey& FindOrCreateKey(TRegKey& root, const std::vector<std::string>& path);

// A registry file whose content does not describe a registry tree.
class ERegistryFileDamaged : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file form of a tree: a JSON object {"values": {name: {"type": ..., "data": ...}},
// "keys": {name: {...}}} per key, in creation order. Text data is UTF-8, DWORD data a number,
// binary data lower-case hex.
std::string RegistryTreeToJson(const TRegKey& root);
// Raises ERegistryFileDamaged when the text is not such a JSON object.
TRegKey RegistryTreeFromJson(std::string_view json);

}  // namespace kv::platform
