// Tests of the forms' DPI figures from Qt's per-monitor scaling, and the labelled bevel they draw.
#include "base/ui/form_styling.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QMessageBox>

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

// The dialogs take the message font only from a family that is installed; Tahoma is not on this
// machine, so the program's start leaves the platform's font, and an installed family shows the rule.
TEST(FormStyling, TheMessageFontIsTakenOnlyWhenItsFamilyIsInstalled) {
    test::TestApplication();
    const QFont before = QApplication::font("QMessageBox");
    ASSERT_FALSE(QFontDatabase::families().contains("Tahoma", Qt::CaseInsensitive));
    DataModuleCreate();
    EXPECT_EQ(QApplication::font("QMessageBox"), before);
    EXPECT_FALSE(UseMessageFontWhenInstalled("No Such Family", 8));
    EXPECT_EQ(QApplication::font("QMessageBox"), before);

    const QString installed = QFontDatabase::families().value(0);
    ASSERT_FALSE(installed.isEmpty());
    ASSERT_TRUE(UseMessageFontWhenInstalled(installed, 8));
    QMessageBox box;
    box.ensurePolished();  // as showing it does: a widget takes its class's font when polished
    EXPECT_EQ(box.font().family(), installed);
    EXPECT_EQ(box.font().pointSize(), 8);
    for (const char* dialogClass : {"QDialog", "QMessageBox"}) QApplication::setFont(before, dialogClass);
}

}  // namespace
}  // namespace kv::base
