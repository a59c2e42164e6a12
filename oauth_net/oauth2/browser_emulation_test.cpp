// Tests of the browser-emulation mode the embedded sign-in sets around its window.
#include "oauth_net/oauth2/browser_emulation.h"

#include <gtest/gtest.h>

#include "base/registry_ini_file.h"

namespace kv::net {
namespace {

TEST(BrowserEmulation, MajorVersionOfAVersionText) {
    struct TCase {
        const char* Text;
        int Major;
    } cases[] = {{"", 5},   {"11.0.9600.19036", 11}, {"7.0", 7}, {"8.00.6001", 8}, {"11", 0}, {"x.1", 0},
                 {".5", 0}, {"99999999999.1", 0}};
    for (const TCase& c : cases) EXPECT_EQ(IEMajorVersion(c.Text), c.Major) << c.Text;
}

// No IE engine exists here: the mode stored for the program is read as it was, and setting one
// writes nothing, so the sign-in's set and restore leave the settings as they were.
TEST(BrowserEmulation, ReadsTheStoredModeAndNeverWritesWithoutAnIEEngine) {
    EXPECT_EQ(GetIEVersionFromRegistry(), "0");
    EXPECT_EQ(GetIEVersion(), "0");
    EXPECT_EQ(GetMshtmledVersion(), "");
    EXPECT_EQ(BrowserEmulationValueName(), "kv_oauth_net_oauth2_test");

    kv::base::TTheRegIniFile registry;
    registry.SetArea(kBrowserEmulationArea);
    registry.SetSection(kBrowserEmulationSection);
    const std::string name = BrowserEmulationValueName();
    registry.DeleteValue(name);
    EXPECT_EQ(GetBrowserEmulationMode(), 7000);
    SetBrowserEmulationMode(kSignInBrowserEmulationMode);
    EXPECT_FALSE(registry.ValueExists(name));

    struct TCase {
        std::uint32_t Stored;
        int Read;
    } cases[] = {{8000, 8000}, {11001, 11001}, {5000, 7000}, {0, 7000}};
    for (const TCase& c : cases) {
        registry.WDWORD(name, c.Stored);
        EXPECT_EQ(GetBrowserEmulationMode(), c.Read) << c.Stored;
        SetBrowserEmulationMode(kSignInBrowserEmulationMode);
        EXPECT_EQ(registry.RDWORD(name, 1), c.Stored);
    }
    registry.DeleteValue(name);
}

}  // namespace
}  // namespace kv::net
