#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry_key.h"
#include "platform/registry/registry_value.h"

namespace kv::platform {

// One registry root kept in one JSON file. Every call reads the file afresh, so several instances
// and several processes see each other's changes. A change takes an exclusive lock on a lock file
// beside it (flock), reads the current content, applies the change and replaces the file with a
// completely written and flushed temporary file (rename), so a crash at any moment leaves either the
// old or the new content, and two processes writing at once lose nothing.
//
// Key paths are names separated by backslashes ("Software\Harnwick Software"); the empty path is the
// root key. A file whose content is damaged is moved aside (".damaged-<time>") by the next change,
// which then starts from an empty tree; until then it reads as empty.
class TRegistryFile {
public:
    TRegistryFile(std::filesystem::path fileName, bool writable);

    const std::filesystem::path& FileName() const { return FFileName; }
    bool Writable() const { return FWritable; }

    bool KeyExists(std::string_view keyPath) const;
    std::optional<TRegValue> ReadValue(std::string_view keyPath, std::string_view name) const;
    // The values or sub-key names of a key in creation order; nullopt when the key does not exist.
    std::optional<std::vector<TRegValue>> ReadValues(std::string_view keyPath) const;
    std::optional<std::vector<std::string>> ReadSubKeyNames(std::string_view keyPath) const;

    // The changes return false when the root is read-only, the path is malformed, the file cannot be
    // written, or (deletes) the key or value does not exist.
    bool CreateKey(std::string_view keyPath);
    // Creates the key when missing; an existing value of that name keeps the case of its name.
    bool WriteValue(std::string_view keyPath, TRegValue value);
    bool DeleteValue(std::string_view keyPath, std::string_view name);
    // Deletes the key with everything below it; the root key cannot be deleted.
    bool DeleteKey(std::string_view keyPath);
    // Empties the key of its values and sub keys (creating it when missing); keeps the key itself.
    bool ClearKey(std::string_view keyPath);
    // In one step: the key (created when missing) holds exactly these values and no sub keys.
    bool ReplaceKey(std::string_view keyPath, std::vector<TRegValue> values);

    // Runs when the new content is written and flushed, just before it replaces the file. Lets the
    // crash tests end the process at the most delicate moment; unset in the program.
    std::function<void()> OnBeforeReplace;

private:
    TRegKey Load() const;
    // Applies edit under the lock and stores the result; edit returns false to leave the file as is.
    bool Change(std::string_view keyPath,
                const std::function<bool(TRegKey& root, const std::vector<std::string>& path)>& edit);
    bool Save(const TRegKey& root);
    void RemoveLeftOverTempFiles() const;
    bool MoveDamagedFileAside(const std::string& reason) const;

    std::filesystem::path FFileName;
    bool FWritable;
};

// The file of a root key: HKEY_CURRENT_USER in $XDG_CONFIG_HOME (else ~/.config)/kalvora/registry,
// writable; HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT in /etc/xdg/kalvora/registry, read-only, so
// writing there fails as it does for a user without administrator rights.
TRegistryFile RegistryFileOf(THKey root);

}  // namespace kv::platform
