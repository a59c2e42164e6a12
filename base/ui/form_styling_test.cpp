// Tests of the forms' DPI figures from Qt's per-monitor scaling, and the labelled bevel they draw.
#include "base/ui/form_styling.h"

#include <gtest/gtest.h>


#include "base/ui/test_application.h"

namespace kv::base {
namespace {

using TSegments = std::vector<std::pair<int, int>>;

TEST(FormStyling, BevelLinesFollowTheCaptionsAlignment) {
    struct {
        Qt::Alignment Alignment;
        TSegments Lines;
    } cases[] = {{Qt::AlignLeft, {{64, 300}}},
                 {Qt::AlignHCenter, {{0, 118}, {182, 300}}},
                 {Qt::AlignRight, {{0, 236}}}};
    for (const auto& c : cases) EXPECT_EQ(BevelSegments(300, 60, 4, c.Alignment), c.Lines);
}

TEST(FormStyling, TheBevelGrowsToItsCaption) {
    test::TestApplication();
    TLabelBevel bevel("Optionale Angaben");
    QFont large = bevel.font();
    large.setPointSize(30);
    bevel.setFont(large);
    bevel.setFixedHeight(5);
    bevel.grab();  // paints it
    EXPECT_EQ(bevel.height(), QFontMetrics(large).height() + 2);
    EXPECT_EQ(GetScaledFontSize(8, &bevel), 8 * GetPixelsPerInch(&bevel) / 96);
}

}  // namespace
}  // namespace kv::base
