// Tests of one key of a registry tree with its values and sub keys.
#include "platform/registry/registry_key.h"

#include <gtest/gtest.h>

#include "platform/registry/registry_name.h"

namespace kv::platform {
namespace {

TEST(RegistryName, ComparesWithoutRegardToCaseOverUnicode) {
    struct TCase {
        std::string A, B;
        bool Same;
    };
    // A malformed byte is compared as 0x110000 plus its number, so a lone C3 differs from the
    // decoded U+00E4. "Options" and "Option" agree for six characters and fail because one text
    // has characters left.
    const TCase cases[] = {
        {"Software", "SOFTWARE", true}, {"Ärger über", "äRGER ÜBER", true},
        {"Привет", "пРИВЕТ", true},     {"straße", "STRASSE", false},  // one character never matches two
        {"Options", "Option", false},   {"", "", true},
        {"a\xFF", "A\xFF", true},  // bytes that are not UTF-8 compare as themselves
        {"\xC3", "\xC3\xA4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.A + " / " + c.B);
        EXPECT_EQ(SameRegistryName(c.A, c.B), c.Same);
    }
}

TEST(RegistryKeyPath, SplitsAtBackslashesAndRejectsEmptyNames) {
    EXPECT_EQ(SplitKeyPath("Software\\Harnwick Software\\"),
              (std::vector<std::string>{"Software", "Harnwick Software"}));
    // An empty list, which stands for the root, is a different result from nullopt, which stands
    // for a bad path.
    EXPECT_EQ(SplitKeyPath(""), std::vector<std::string>{});
    EXPECT_EQ(SplitKeyPath("\\\\"), std::vector<std::string>{});
    // The doubled backslash encloses an empty name; only those at the end are trimmed.
    EXPECT_EQ(SplitKeyPath("a\\\\b"), std::nullopt);
    EXPECT_EQ(SplitKeyPath("\\a"), std::nullopt);
}

TEST(RegistryTree, JsonRoundTripKeepsTypesCaseAndOrder) {
    TRegKey root;
    TRegKey& options = FindOrCreateKey(root, {"Software", "Zeta", "Options"});
    // Finds the existing "Software" and adds a second sub key to it. That may move "Zeta", but the
    // reference to "Options" stays valid, because it lies in the list owned by "Zeta", whose
    // memory moves along.
    FindOrCreateKey(root, {"SOFTWARE", "alpha"});
    options.SetValue(TRegValue::Text("Zahl", "1.21 ä\"\\"));
    options.SetValue(TRegValue::DWord("Mode", 7000));
    // The explicit length is needed because the bytes begin with a zero, where a plain C string
    // would end.
    options.SetValue(TRegValue::Binary("Blob", std::string("\x00\xFF\x10", 3)));
    options.SetValue(TRegValue::Text("ZAHL", "2"));  // same value, keeps its first name

    TRegKey back = RegistryTreeFromJson(RegistryTreeToJson(root));
    const TRegKey* software = FindKey(back, {"software"});
    ASSERT_NE(software, nullptr);
    // Stops the test on a wrong count, as the lines below index into the list.
    ASSERT_EQ(software->SubKeys.size(), 2u);
    EXPECT_EQ(software->Name, "Software");
    EXPECT_EQ(software->SubKeys[0].Name, "Zeta");
    EXPECT_EQ(software->SubKeys[1].Name, "alpha");
    const TRegKey* back_options = FindKey(back, {"software", "zeta", "OPTIONS"});
    ASSERT_NE(back_options, nullptr);
    ASSERT_EQ(back_options->Values.size(), 3u);
    EXPECT_EQ(back_options->Values[0].Name, "Zahl");
    EXPECT_EQ(back_options->Values[0].Data, "2");
    EXPECT_EQ(back_options->Values[1].Type, REG_DWORD);
    // Compares with the bytes of a fresh DWORD, 58 1B 00 00, so the number must survive both
    // conversions.
    EXPECT_EQ(back_options->Values[1].Data, TRegValue::DWord("", 7000).Data);
    EXPECT_EQ(back_options->Values[2].Type, REG_BINARY);
    EXPECT_EQ(back_options->Values[2].Data, std::string("\x00\xFF\x10", 3));
}

// The first two texts fail in the parser, the others in the checks on the parsed tree. 4294967296
// is one more than a DWORD holds, "abc" has an odd number of digits, and the last key name
// contains a backslash once the JSON escape is resolved.
TEST(RegistryTree, DamagedContentIsRejected) {
    const char* damaged[] = {
        "",
        "{\"keys\": {\"a\": {\"values\": {\"v\": {\"type\": \"REG_SZ\"",
        "[]",
        "{\"keys\": []}",
        "{\"values\": {\"v\": {\"type\": \"REG_MULTI_SZ\", \"data\": \"x\"}}}",
        "{\"values\": {\"v\": {\"type\": \"REG_DWORD\", \"data\": 4294967296}}}",
        "{\"values\": {\"v\": {\"type\": \"REG_DWORD\", \"data\": -1}}}",
        "{\"values\": {\"v\": {\"type\": \"REG_BINARY\", \"data\": \"abc\"}}}",
        "{\"values\": {\"v\": {\"type\": \"REG_BINARY\", \"data\": \"zz\"}}}",
        "{\"keys\": {\"a\\\\b\": {}}}",
    };
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        EXPECT_THROW(RegistryTreeFromJson(text), ERegistryFileDamaged);
    }
    // Both "values" and "keys" are optional, so an empty object is a valid, empty root.
    EXPECT_NO_THROW(RegistryTreeFromJson("{}"));
}

}  // namespace
}  // namespace kv::platform
