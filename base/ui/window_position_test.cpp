// Tests of a form's stored position and size, applied on the monitors there are now and kept again.
#include "base/ui/window_position.h"

#include <gtest/gtest.h>

#include <QWidget>

#include "base/ini_file.h"
#include "base/registry_ini_file.h"
#include "base/ui/test_application.h"
#include "tests/support/temp_dir.h"

namespace kv::base {
namespace {

// Checks the placement arithmetic on made-up monitors, then saves and restores real widgets
// through a stream, an ini file and the registry. The first test needs no QApplication, since
// ComputePlacement takes plain values; the others create one before their first QWidget. Each
// storage test saves a normal form, maximizes it and saves again to see which values survive. The
// two monitors here stand side by side, the second beginning at x 1920 where the first ends.
const TMonitorArea primary1920{QRect(0, 0, 1920, 1080), true};
const TMonitorArea second1280{QRect(1920, 0, 1280, 1024), false};

// The rows go through the branches of ComputePlacement. In "too far right", left 900 plus width
// 1200 passes 1920, so left becomes 1920 - 1200 = 720.
TEST(WindowPosition, PlacementFollowsTheStoredValuesAndKeepsTheFormOnScreen) {
    struct TCase {
        const char* What;
        // The rows give these as top, left, height, width, maximized, monitor, while QRect takes
        // left, top, width, height: {100, 900, 700, 1200} is a form at x 900, y 100.
        TStoredPosition Stored;
        TFormPlacement Form;
        std::vector<TMonitorArea> Monitors;
        bool AllowMaximized;
        QRect Bounds;
        bool Maximized;
        TReposMonitor Monitor;
    } cases[] = {
        {"first start: centred in design size", {}, {QRect(10, 10, 800, 600)}, {primary1920}, false,
         QRect(560, 240, 800, 600), false, TReposMonitor::rposPrimary},
        {"first start, primary listed second", {}, {QRect(10, 10, 800, 600)}, {second1280, primary1920}, false,
         QRect(560, 240, 800, 600), false, TReposMonitor::rposPrimary},
        {"too far right: pulled back", {100, 900, 700, 1200}, {QRect(0, 0, 640, 480)}, {primary1920}, false,
         QRect(720, 100, 1200, 700), false, TReposMonitor::rposPrimary},
        {"wider than the monitor: left 0", {0, 300, 700, 2500}, {QRect(0, 0, 640, 480)}, {primary1920}, false,
         QRect(0, 0, 2500, 700), false, TReposMonitor::rposPrimary},
        {"second monitor gone: first monitor, left 0 applied", {10, 0, 500, 600, 0, 1}, {QRect(50, 50, 640, 480)},
         {primary1920}, false, QRect(0, 10, 600, 500), false, TReposMonitor::rposPrimary},
        {"negative left ignored", {20, -8, 500, 600}, {QRect(50, 50, 640, 480)}, {primary1920}, false,
         QRect(50, 20, 600, 500), false, TReposMonitor::rposPrimary},
        {"stored maximized, not allowed", {20, 30, 500, 600, 1}, {QRect(0, 0, 640, 480)}, {primary1920}, false,
         QRect(30, 20, 600, 500), false, TReposMonitor::rposPrimary},
        {"stored maximized, allowed", {20, 30, 500, 600, 1}, {QRect(0, 0, 640, 480)}, {primary1920}, true,
         QRect(30, 20, 600, 500), true, TReposMonitor::rposPrimary},
        {"second monitor reaches across the first", {20, 2500, 500, 600, 0, 1}, {QRect(0, 0, 640, 480)},
         {primary1920, second1280}, false, QRect(2500, 20, 600, 500), false, TReposMonitor::rposSecondary},
        {"second monitor, too far right", {20, 3000, 500, 600, 0, 1}, {QRect(0, 0, 640, 480)},
         {primary1920, second1280}, false, QRect(2600, 20, 600, 500), false, TReposMonitor::rposSecondary},
        {"fixed border keeps its size, clamped on two monitors", {900, 1800, 500, 600},
         {QRect(0, 0, 400, 300), false, TFormBorder::Fixed}, {primary1920, second1280}, false,
         QRect(1520, 780, 400, 300), false, TReposMonitor::rposPrimary},
        {"tool window keeps its size", {20, 1700, 500, 600}, {QRect(0, 0, 400, 300), false, TFormBorder::ToolWindow},
         {primary1920}, false, QRect(1320, 20, 400, 300), false, TReposMonitor::rposPrimary},
    };
    for (const auto& c : cases) {
        TPlacementResult result = ComputePlacement(c.Stored, c.Form, c.Monitors, c.AllowMaximized);
        // The row's What is printed on failure, as the loop would otherwise not tell which case
        // broke.
        EXPECT_EQ(result.Bounds, c.Bounds) << c.What;
        EXPECT_EQ(result.Maximized, c.Maximized) << c.What;
        EXPECT_EQ(result.Monitor, c.Monitor) << c.What;
    }
}

// Writes one form twice into the same stream, first normal, then maximized. Five 32-bit values and
// the monitor byte make the 21 bytes of the first record.
TEST(WindowPosition, StreamFormsOfNormalAndMaximizedForms) {
    test::TestApplication();
    QWidget form;
    form.setGeometry(100, 200, 640, 480);
    TRePosApp repos(&form);
    TMemoryStream stream;
    repos.SaveAppPosition(stream);
    ASSERT_EQ(stream.Size(), 21);
    TStoredPosition stored = ReadStoredPosition(stream);
    EXPECT_EQ(stored.Maximized, 0);
    // Compared with form.x() and form.y() instead of 100 and 200, because these include a window
    // frame while setGeometry does not.
    EXPECT_EQ(QRect(stored.Left, stored.Top, stored.Width, stored.Height), QRect(form.x(), form.y(), 640, 480));
    // Bytes 12 to 15 are the fourth value, 480 or 0x1E0 with the low byte first. The explicit
    // length 4 keeps the zero bytes, at which a plain C string would end.
    EXPECT_EQ(stream.Bytes().substr(12, 4), std::string("\xe0\x01\0\0", 4)) << "height comes before width";

    repos.LoadAppPosition(false, true, &stream);  // remembers these values
    form.setWindowState(Qt::WindowMaximized);
    repos.SaveAppPosition(stream);
    ASSERT_EQ(stream.Size(), 20) << "a maximized form keeps the old bounds and no monitor byte";
    stored = ReadStoredPosition(stream);
    EXPECT_EQ(stored.Maximized, 1);
    // The 640 comes from the values loaded above, not from the width of the maximized widget.
    EXPECT_EQ(stored.Width, 640);
    EXPECT_EQ(stored.Monitor, 0);

    // Seven bytes fill the first value and only part of the second. Maximized reading as 0, not
    // 0x01010101, shows that the complete value is dropped too.
    TMemoryStream shortStream(std::string(7, '\1'));
    stored = ReadStoredPosition(shortStream);
    EXPECT_EQ(stored.Left, -1);
    EXPECT_EQ(stored.Maximized, 0);
}

// The ini form keeps the same six values as text in its section, beside what else the file holds,
// and reads a value that is no whole number as missing.
TEST(WindowPosition, TheIniFileKeepsTheValuesBesideTheFilesOtherSettings) {
    test::TestApplication();
    kv::test::TTempDir dir;
    const auto ini = dir / "kv.ini";
    // Left already exists with a text that is no number. The save has to replace it and leave the
    // comment and the other section alone.
    kv::test::WriteWholeFile(ini, "; kept\r\n[Other]\r\nName=Value\r\n[MainWindowPosition]\r\nLeft=abc\r\n");
    QWidget form;
    form.setGeometry(120, 90, 700, 500);
    TRePosApp repos(&form);
    repos.InifileName = ini.string();
    repos.SectionName = "MainWindowPosition";
    repos.SaveAppPosition(true);
    form.setWindowState(Qt::WindowMaximized);
    repos.SaveAppPosition(true);  // maximized and not allowed: stores nothing

    const TIniFile stored(ini);
    EXPECT_EQ(stored.ReadString("Other", "Name", "?"), "Value");
    EXPECT_EQ(stored.ReadString("MainWindowPosition", "ShowCmd", "?"), "0");
    // normalGeometry() is used because the form is maximized by now and x() would give its present
    // position.
    EXPECT_EQ(stored.ReadString("MainWindowPosition", "Left", "?"), std::to_string(form.normalGeometry().x()));
    EXPECT_EQ(stored.ReadString("MainWindowPosition", "Width", "?"), "700");
    EXPECT_EQ(stored.ReadString("MainWindowPosition", "Monitor", "?"), "0");
    // Six characters and the CRLF make the 8 bytes compared.
    EXPECT_EQ(kv::test::ReadWholeFile(ini).substr(0, 8), "; kept\r\n");

    // A form of 300 x 200 put where the file says.
    auto restoredSize = [&] {
        // A new widget and a new TRePosApp on each call, so only the file can carry the size over.
        QWidget next;
        next.resize(300, 200);
        TRePosApp restore(&next);
        restore.InifileName = ini.string();
        restore.SectionName = "MainWindowPosition";
        restore.LoadAppPosition(true);
        EXPECT_FALSE(next.isMaximized());
        return next.size();
    };
    EXPECT_EQ(restoredSize(), QSize(700, 500));

    TIniFile broken(ini);
    // The letters O stand where zeros were. The leading 7 alone would parse, so this catches a
    // reader that does not check the whole text.
    broken.WriteString("MainWindowPosition", "Width", "7OO");
    // restoredSize opens the file anew, so the change must be written out before the next call.
    ASSERT_TRUE(broken.UpdateFile());
    EXPECT_EQ(restoredSize(), QSize(300, 200)) << "without a whole width the form keeps its size and is centred";
}

// A normal save is followed by a maximized one that must change nothing; a new form then gets the
// first save's size back.
TEST(WindowPosition, TheRegistryKeepsTheLastNormalBounds) {
    test::TestApplication();
    const std::string key = "Software\\Harnwick Software\\Kalvora";
    const std::string section = "WindowPositionTest";
    {
        // Clears what an earlier run may have left, so the checks below see values stored by this
        // run. The block ends this registry object before repos saves.
        TTheRegIniFile registry;
        registry.SetArea(key);
        registry.SetSection(section);
        registry.EraseSection(true);
    }
    QWidget form;
    form.setGeometry(120, 90, 700, 500);
    TRePosApp repos(&form);
    repos.InifileName = key;
    repos.SectionName = section;
    repos.SaveAppPosition();

    // Bounds unlike the saved ones, so a second save that did store them would show up as a width
    // other than 700.
    form.setGeometry(0, 0, 300, 200);
    form.setWindowState(Qt::WindowMaximized);
    repos.SaveAppPosition();  // maximized and not allowed: stores nothing

    TTheRegIniFile registry;
    registry.SetArea(key);
    registry.SetSection(section);
    EXPECT_EQ(registry.RStr("ShowCmd", "?"), "0");
    EXPECT_EQ(registry.RStr("Width", "?"), "700");
    EXPECT_EQ(registry.RStr("Monitor", "?"), "0");

    // The parameter hides the outer form, so the lambda works on the widget it is given.
    auto restoreInto = [&](QWidget& form) {
        TRePosApp restore(&form);
        restore.InifileName = key;
        restore.SectionName = section;
        restore.LoadAppPosition();
        return restore.Monitor;
    };
    QWidget next;
    next.resize(300, 200);
    EXPECT_EQ(restoreInto(next), TReposMonitor::rposPrimary);
    EXPECT_EQ(next.size(), QSize(700, 500));
    EXPECT_FALSE(next.isMaximized());

    registry.WStr("Width", "breit");  // not a number: reads as missing, so the form is centred
    QWidget third;
    third.resize(300, 200);
    restoreInto(third);
    // Apply only moves a form when a value is missing, so the stored height of 500 is not used
    // either.
    EXPECT_EQ(third.size(), QSize(300, 200));
    // Removes the section again, so the test leaves no values of its own in the registry.
    registry.EraseSection(true);
}

}  // namespace
}  // namespace kv::base
