// The features of a page's window.open as the browser reports them.
#include "webview/window_features.h"

#include <gtest/gtest.h>

namespace kv::platform {
namespace {

// Feeds ready-split entries to the strict reader. A lone value still comes through in its field
// while its flag stays false: with "width=520px" refused, Height is 390 but HasSize is false.
TEST(WindowFeatures, PositionAndSizeCountOnlyWithBothOfTheirWholeNumbers) {
    struct TCase {
        std::vector<std::string> Features;
        bool HasPosition, HasSize;
        int Left, Top, Width, Height;
    } cases[] = {
        {{"left=30", "top=40", "width=520", "height=390", "menubar"}, true, true, 30, 40, 520, 390},
        {{"LEFT = -20", "Top=0"}, true, false, -20, 0, 0, 0},
        {{"width=520"}, false, false, 0, 0, 520, 0},
        {{"width=520px", "height=390"}, false, false, 0, 0, 0, 390},
        {{"width=", "height=99999999999"}, false, false, 0, 0, 0, 0},
        {{}, false, false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const TWindowFeatures features = WindowFeaturesOf(c.Features);
        // Names the failing row by its first entry; the empty list needs its own label, since
        // front() on an empty vector is undefined.
        SCOPED_TRACE(c.Features.empty() ? std::string("none") : c.Features.front());
        // EXPECT checks go on after a mismatch, so one run shows each wrong field of a row and
        // still reaches the later rows.
        EXPECT_EQ(features.HasPosition, c.HasPosition);
        EXPECT_EQ(features.HasSize, c.HasSize);
        EXPECT_EQ(features.Left, c.Left);
        EXPECT_EQ(features.Top, c.Top);
        EXPECT_EQ(features.Width, c.Width);
        EXPECT_EQ(features.Height, c.Height);
    }
}

// What a page hands to window.open, read as the browser reads it before it reports the features.
TEST(WindowFeatures, TheTextOfWindowOpenIsReadAsTheBrowserReadsIt) {
    // Rows trace the lenient reading: "width=,height" gives 1 and 1, because neither name has a
    // value; "0x20" stops at the "x" and gives 0, "1e3" gives 1, and "--4" gives 0 because a
    // second sign is no digit. A number too big for an int also becomes 0, yet it still counts as
    // given, so HasSize is true.
    struct TCase {
        const char* Text;
        bool HasPosition, HasSize;
        int Left, Top, Width, Height;
    } cases[] = {
        {"left=30,top=40,width=520,height=390", true, true, 30, 40, 520, 390},
        {"  LEFT = -20 ,\tTop\n=\r0 ", true, false, -20, 0, 0, 0},
        {"screenX=5,screenY=6,innerWidth=700,innerHeight=500", true, true, 5, 6, 700, 500},
        {"width=520px,height=+390.7", false, true, 0, 0, 520, 390},
        {"width=,height", false, true, 0, 0, 1, 1},
        {"width=yes height=TRUE", false, true, 0, 0, 1, 1},
        {"width=abc,height=99999999999", false, true, 0, 0, 0, 0},
        {"width 600 height 400", false, true, 0, 0, 1, 1},
        {"width==600,,height=,400", false, true, 0, 0, 600, 1},
        {"width=1,width=2,height=3", false, true, 0, 0, 2, 3},
        {"left=-,top=--4,width=0x20,height=1e3", true, true, 0, 0, 0, 1},
        {"popup,noopener", false, false, 0, 0, 0, 0},
        {"", false, false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const TWindowFeatures features = WindowFeaturesOfText(c.Text);
        EXPECT_EQ(features.HasPosition, c.HasPosition);
        EXPECT_EQ(features.HasSize, c.HasSize);
        EXPECT_EQ(features.Left, c.Left);
        EXPECT_EQ(features.Top, c.Top);
        EXPECT_EQ(features.Width, c.Width);
        EXPECT_EQ(features.Height, c.Height);
    }
}

}  // namespace
}  // namespace kv::platform
