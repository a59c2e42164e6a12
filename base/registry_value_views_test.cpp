// Tests of registry values read as text whatever their stored type.
#include "base/registry_value_views.h"

#include <gtest/gtest.h>

namespace kv::base {
namespace {

using platform::TRegValue;

TEST(RegistryValueViews, TextAndBytesFollowTheWindowsRegistry) {
    struct TCase {
        TRegValue Value;
        std::string Text;
        std::string Bytes;
    };
    const TCase cases[] = {
        {TRegValue::Text("v", "ä1"), "ä1",
         std::string("\xE4\x00"
                     "1\x00\x00\x00",
                     6)},
        {TRegValue::Text("v", std::string("a\0b", 3)), "a", std::string("a\0\0\0b\0\0\0", 8)},
        {TRegValue::Text("v", "\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80",
         std::string("\x3D\xD8\x00\xDE\x00\x00", 6)},
        {TRegValue::DWord("v", 0x00410042), "BA", std::string("\x42\x00\x41\x00", 4)},
        {TRegValue::Binary("v", std::string("h\0i\0\0\0x\0", 8)), "hi", std::string("h\0i\0\0\0x\0", 8)},
        // An unpaired surrogate, and an odd byte at the end that makes no code unit.
        {TRegValue::Binary("v", std::string("\x00\xD8"
                                            "A",
                                            3)),
         "\xEF\xBF\xBD",
         std::string("\x00\xD8"
                     "A",
                     3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(RegValueAsText(c.Value), c.Text);
        EXPECT_EQ(RegValueAsBytes(c.Value), c.Bytes);
    }
}

}  // namespace
}  // namespace kv::base
