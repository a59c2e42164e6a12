#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/stream.h"
#include "base/string_list.h"
#include "platform/registry/registry_file.h"
#include "platform/registry/registry_value.h"

namespace kv::base {

using platform::HKEY_CLASSES_ROOT;
using platform::HKEY_CURRENT_USER;
using platform::HKEY_LOCAL_MACHINE;
using platform::THKey;

// The program's registry component: addresses one key as root (RegKey), area (a key path below the
// root) and section (a sub key below the area), and reads and writes values that are mostly stored
// as text. Every operation clears ErrorCode first and sets it when something fails; none raises:
//   0 success, 1 not readable, 2 not an integer, 3 value not deletable, 4 section not deletable,
//   5 not writable, 6 not a number.
// Reading a key that does not exist creates its (empty) key path, as the registry component always
// did. The value accessors, EraseSection and TryWriting need Area and Section; the section readers
// and DeleteValue need Area only. Without them an operation touches nothing, leaves ErrorCode 0 and
// shows "Bitte Area und Section angeben.".
// One instance serves one thread at a time; every user creates its own.
class TTheRegIniFile {
public:
    TTheRegIniFile() = default;

    THKey RegKey() const { return fHkey; }
    void SetRegKey(THKey value) { fHkey = value; }
    const std::string& Area() const { return fArea; }
    void SetArea(std::string value) { fArea = std::move(value); }
    const std::string& Section() const { return fSection; }
    void SetSection(std::string value) { fSection = std::move(value); }
    int ErrorCode() const { return fError; }
    // The 32-bit view of the registry; our store has one view only, so it only keeps the flag.
    bool WOW64() const { return FWOW64; }
    void SetWOW64(bool value) { FWOW64 = value; }

    // Text values. What is the value name; an empty name is the key's default value.
    std::string RStr(std::string_view What, std::string_view Default);
    void WStr(std::string_view What, std::string_view Value);
    // Stored as plain UTF-8 text, which our store keeps as it is; kept as separate names for callers.
    std::string RStrUTF8(std::string_view What, std::string_view Default);
    void WStrUTF8(std::string_view What, std::string_view Value);
    std::string RWStr(std::string_view What, std::string_view Default) { return RStrUTF8(What, Default); }
    void WWStr(std::string_view What, std::string_view Value) { WStrUTF8(What, Value); }

    // Numbers and Booleans stored as text: decimal integers, floats with five decimals and ".",
    // Booleans as "1" and "0".
    int RInt(std::string_view What, int Default);
    void WInt(std::string_view What, int Value);
    std::uint8_t RByte(std::string_view What, std::uint8_t Default);
    void WByte(std::string_view What, std::uint8_t Value);
    std::int64_t RInt64(std::string_view What, std::int64_t Default);
    void WInt64(std::string_view What, std::int64_t Value);
    double RFloat(std::string_view What, double Default);
    void WFloat(std::string_view What, double Value);
    bool RBool(std::string_view What, bool Default);
    void WBool(std::string_view What, bool Value);

    // REG_DWORD values.
    std::uint32_t RDWORD(std::string_view What, std::uint32_t Default);
    void WDWORD(std::string_view What, std::uint32_t Value);

    // REG_BINARY values. The stream form first writes the UTF-16 bytes of Default at Res's position;
    // when the value exists, Res then holds exactly its bytes. The string form carries the bytes
    // one per char and gives Default when the value is absent or empty.
    void RBin(std::string_view What, TMemoryStream& Res, std::string_view Default);
    void RBin(std::string_view What, std::string& Res, std::string_view Default);
    // All bytes of the stream, whatever its position.
    void WBin(std::string_view What, const TMemoryStream& Value);
    void WBin(std::string_view What, std::string_view Value);

    bool ValueExists(std::string_view What);
    // True when ErrorCode is 0 afterwards; a value that is not there cannot be deleted (code 3).
    bool DeleteValue(std::string_view Name);

    // Clears Strings and adds the names of the key's values (sub keys) in their order; code 1 when
    // there are none.
    void ReadSectionValues(TStringList& Strings);
    void ReadSectionKeys(TStringList& Strings);
    // Clears Strings and adds "name=data" per value, the data read as text whatever its type.
    void ReadSectionKeysAndValues(TStringList& Strings);
    // Adds the data of every value in order, without the names; Strings is not cleared first.
    void ReadStringList(TStringList& Strings);
    // Writes item i as the text value named "i"; values beyond the list's end are left alone.
    void WriteStringList(const TStringList& Strings);
    // Deletes every sub key of the section; then the section key itself (code 4 when that fails),
    // or, with false, every value of it, so the key stays, empty.
    void EraseSection(bool DeleteSectionKeySelf);
    // Writes and deletes the value "Test"; false with code 5 when the key is not writable.
    bool TryWriting();
    // Creates the key path with every missing level; a failure is silent.
    void CreateKey(THKey theHKey, std::string_view KeyStr);
    void CloseRegistry() { FWOW64 = false; }

private:
    // Resets ErrorCode and checks that Area (and Section when needed) are given.
    bool Begin(bool needsSection);
    std::string KeyPath() const;
    // Opens the key for reading: creates a missing key path, then reads. Code 1 when not openable.
    std::optional<platform::TRegistryFile> OpenForReading();
    std::optional<platform::TRegValue> ReadValue(std::string_view What);
    bool WriteValue(platform::TRegValue value);
    template <class TInteger>
    TInteger RInteger(std::string_view What, TInteger Default);

    std::string fArea;
    std::string fSection;
    int fError = 0;
    THKey fHkey = HKEY_CURRENT_USER;
    bool FWOW64 = false;
};

}  // namespace kv::base
