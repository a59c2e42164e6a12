/*
 * Checks that a registry value can be read both as text and as raw bytes whatever its type, with
 * UTF-16LE as the byte form of text, and that malformed input turns into replacement characters.
 */
#include "platform/registry/registry_value.h"

#include <gtest/gtest.h>

namespace kv::platform {
namespace {

TEST(RegistryValue, TextAndBytesViewsFollowTheWindowsRegistry) {
    struct TCase {
        TRegValue Value;
        std::string Text;
        std::string Bytes;
    };
    // Text gains a two-byte terminator, so "ä1" takes six bytes. Reading as text stops at the
    // first zero character, and the DWORD's bytes 42 00 41 00 read as "BA".
    const TCase cases[] = {
        {TRegValue::Text("v", "ä1"), "ä1", std::string("\xE4\x00" "1\x00\x00\x00", 6)},
        {TRegValue::Text("v", std::string("a\0b", 3)), "a", std::string("a\0\0\0b\0\0\0", 8)},
        {TRegValue::Text("v", "\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80", std::string("\x3D\xD8\x00\xDE\x00\x00", 6)},
        {TRegValue::DWord("v", 0x00410042), "BA", std::string("\x42\x00\x41\x00", 4)},
        {TRegValue::Binary("v", std::string("h\0i\0\0\0x\0", 8)), "hi", std::string("h\0i\0\0\0x\0", 8)},
        // An unpaired surrogate and an odd trailing byte.
        {TRegValue::Binary("v", std::string("\x00\xD8" "A", 3)), "\xEF\xBF\xBD", std::string("\x00\xD8" "A", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(c.Value.AsText(), c.Text);
        EXPECT_EQ(c.Value.AsBytes(), c.Bytes);
    }
}

// One replacement per bad byte is expected: C3 gives one, and the encoded surrogate ED A0 80 gives
// three.
TEST(RegistryValue, MalformedUtf8BecomesReplacementCharacters) {
    EXPECT_EQ(Utf16LeToUtf8(Utf8ToUtf16Le("a\xC3(\xED\xA0\x80z")),
              "a\xEF\xBF\xBD(\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDz");
}

}  // namespace
}  // namespace kv::platform
