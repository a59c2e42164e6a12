// A form's stored position and size, applied on the monitors there are now and kept again.
#include "base/ui/window_position.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "base/ini_file.h"
#include "base/registry_ini_file.h"

namespace kv::base {
namespace {

// Restores and saves a form's bounds, maximized state and monitor flag. Loading fills a
// TStoredPosition from the ini file, a stream or the registry, ComputePlacement fits it to the
// present monitors, and Apply moves the form. The placement works on plain values and needs no
// window. A -1 in one of the four bounds means unknown and leads to centring. Saving takes the
// values from the widget, except that a maximized form saved to a stream repeats the bounds last
// loaded from one, so that load has to come first.
std::int32_t ReadInt32(TStream& stream, bool& complete) {
    unsigned char bytes[4] = {};
    if (stream.Read(bytes, 4) != 4) complete = false;
    return static_cast<std::int32_t>(std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
                                     std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24);
}

// The shifts put the low byte first whatever the machine's byte order: 480 is written as e0 01 00
// 00.
void WriteInt32(TStream& stream, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    const unsigned char bytes[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                                    static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
    stream.WriteBuffer(bytes, 4);
}

// Keeps Qt's order, because ComputePlacement addresses the first two entries by index.
std::vector<TMonitorArea> SystemMonitors() {
    std::vector<TMonitorArea> monitors;
    QScreen* primary = QGuiApplication::primaryScreen();
    for (QScreen* screen : QGuiApplication::screens()) monitors.push_back({screen->geometry(), screen == primary});
    return monitors;
}

TFormPlacement PlacementOf(const QWidget& form) {
    TFormPlacement placement;
    placement.Bounds = QRect(form.x(), form.y(), form.width(), form.height());
    placement.Maximized = form.isMaximized();
    // Equal minimum and maximum sizes, as setFixedSize leaves them, count as a fixed border.
    const bool fixed = form.minimumSize() == form.maximumSize();
    // Qt::Tool shares bits with other window types, so the masked type is compared as a whole.
    const bool tool = (form.windowFlags() & Qt::WindowType_Mask) == Qt::Tool;
    placement.Border = tool ? (fixed ? TFormBorder::ToolWindow : TFormBorder::SizeableToolWindow)
                            : (fixed ? TFormBorder::Fixed : TFormBorder::Sizeable);
    return placement;
}

}  // namespace

// Centres if a value is unknown; otherwise picks the monitor, takes left and top, then clamps and
// sizes by border kind. The clamps change left or top but not the size, so a form wider than its
// monitor goes to left 0 and sticks out on the right.
TPlacementResult ComputePlacement(const TStoredPosition& stored, const TFormPlacement& form,
                                  const std::vector<TMonitorArea>& monitors, bool allowMaximized) {
    TPlacementResult result{form.Bounds, form.Maximized, TReposMonitor::rposPrimary};
    const QRect fallback(0, 0, 1024, 768);
    if (stored.Top == -1 || stored.Left == -1 || stored.Height == -1 || stored.Width == -1) {
        QRect primary = fallback;
        if (!monitors.empty()) primary = (monitors.size() == 1 || monitors[0].Primary) ? monitors[0].Area : monitors[1].Area;
        // An 800 x 600 form on 1920 x 1080 goes to (560, 240). The monitor's own origin is added
        // because positions count across the whole desktop.
        result.Bounds.moveTo(primary.left() + (primary.width() - form.Bounds.width()) / 2,
                             primary.top() + (primary.height() - form.Bounds.height()) / 2);
        return result;
    }

    int monitorFlag = stored.Monitor;
    std::size_t target = 0;
    if (monitors.size() >= 2) {
        // Flag 0 picks the primary monitor and 1 the other: with the primary listed second, flag 1
        // gives target 0.
        const std::size_t primaryOfTwo = monitors[0].Primary ? 0 : 1;
        if (monitorFlag == 0) target = primaryOfTwo;
        else if (monitorFlag == 1) target = 1 - primaryOfTwo;
    } else if (monitorFlag == 1) {
        // The second monitor is gone. Clearing the flag also lets a stored left of 0 count below,
        // which flag 1 would ignore.
        monitorFlag = 0;
    }

    int left = form.Bounds.left(), top = form.Bounds.top();
    int width = form.Bounds.width(), height = form.Bounds.height();
    if (!form.Maximized) {
        // Each coordinate is judged alone: a stored left of -8 with top 20 keeps the form's own
        // left and takes 20 as top.
        if ((monitorFlag == 0 && stored.Left >= 0) || (monitorFlag != 0 && stored.Left > 0)) left = stored.Left;
        if (stored.Top >= 0) top = stored.Top;
    }

    const QRect area = monitors.empty() ? fallback : monitors[target].Area;
    int maxWidth = area.width();
    const int maxHeight = area.height();
    // The second monitor is taken to stand right of the first: 1920 + 1280 gives 3200, so left
    // 3000 with width 600 is pulled back to 2600.
    if (monitors.size() >= 2 && target == 1) maxWidth += monitors[0].Area.width();

    auto clampWidth = [&](int w) {
        if (w > 0 && left + w > maxWidth) left = std::max(0, maxWidth - w);
    };
    auto clampHeight = [&](int h) {
        if (h > 0 && top + h > maxHeight) top = std::max(0, maxHeight - h);
    };
    const bool sizeableKind = form.Border == TFormBorder::Sizeable || form.Border == TFormBorder::SizeableToolWindow ||
                              form.Border == TFormBorder::ToolWindow;
    if (sizeableKind) {
        // The stored width clamps even a tool window, which keeps its own: left 1700 with stored
        // width 600 becomes 1320 on 1920, though the form stays 400 wide.
        clampWidth(stored.Width);
        if (form.Border != TFormBorder::ToolWindow && stored.Width > 0) width = stored.Width;
        if (!form.Maximized) {
            clampHeight(stored.Height);
            if (form.Border != TFormBorder::ToolWindow && stored.Height > 0) height = stored.Height;
        }
    } else if (monitors.size() >= 2) {
        // A fixed form is clamped by its own size, and only with two or more monitors: left 1800
        // and width 400 on 1920 give 1520.
        clampWidth(width);
        clampHeight(height);
    }

    result.Bounds = QRect(left, top, width, height);
    result.Maximized = stored.Maximized == 1 && allowMaximized;
    result.Monitor = monitorFlag == 1 ? TReposMonitor::rposSecondary : TReposMonitor::rposPrimary;
    return result;
}

TStoredPosition ReadStoredPosition(TStream& stream) {
    // Rewinds, so a stream can be read right after it was written.
    stream.SetPosition(0);
    if (stream.Size() == 0) return {};
    bool complete = true;
    TStoredPosition stored;
    stored.Maximized = ReadInt32(stream, complete);
    stored.Top = ReadInt32(stream, complete);
    stored.Left = ReadInt32(stream, complete);
    stored.Height = ReadInt32(stream, complete);
    stored.Width = ReadInt32(stream, complete);
    // Tested after all five reads, so a short stream loses even the values that were complete and
    // no half-filled position gets out.
    if (!complete) return {};
    unsigned char monitor = 0;
    // The 20 bytes of a maximized form end before this byte, which then reads as 0.
    stored.Monitor = stream.Read(&monitor, 1) == 1 ? monitor : 0;
    return stored;
}

std::string TRePosApp::Key() const { return InifileName.empty() ? "\\Software\\My Application" : InifileName; }

void TRePosApp::Apply(const TStoredPosition& stored) {
    TPlacementResult placement = ComputePlacement(stored, PlacementOf(*FForm), SystemMonitors(), AllowMaximized);
    // Repeats the test in ComputePlacement, whose result does not tell that it only centred. In
    // that case size and window state stay untouched.
    const bool centredOnly = stored.Top == -1 || stored.Left == -1 || stored.Height == -1 || stored.Width == -1;
    FForm->move(placement.Bounds.topLeft());
    if (centredOnly) {
        Monitor = TReposMonitor::rposPrimary;
        return;
    }
    FForm->resize(placement.Bounds.size());
    // The window state follows the bounds, so a form maximized here has them to return to.
    if (placement.Maximized)
        FForm->setWindowState((FForm->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
    else
        FForm->setWindowState(FForm->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
    Monitor = placement.Monitor;
}

// /proc/self/exe is Linux's link to the running program, so /opt/app gives /opt/app.ini.
std::string TRePosApp::IniFile() const {
    if (!InifileName.empty()) return InifileName;
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return program.replace_extension(".ini").string();
}

// fromIniFile wins if both flags are set. fromStream with a null stream leaves the defaults, which
// centre the form.
void TRePosApp::LoadAppPosition(bool fromIniFile, bool fromStream, TStream* stream) {
    TStoredPosition stored;
    if (fromIniFile) {
        stored = StoredInIniFile();
    } else if (fromStream) {
        if (stream) stored = ReadStoredPosition(*stream);
        // Kept for saving to a stream while the form is maximized.
        FOldStream = stored;
    } else {
        stored = StoredInRegistry();
    }
    Apply(stored);
}

TStoredPosition TRePosApp::StoredInIniFile() const {
    const TIniFile ini(IniFile());
    // A missing value or one that is not a whole number reads as its default.
    auto read = [&](const std::string& name, int fallback) {
        const std::string text = ini.ReadString(SectionName, name, "");
        int value = fallback;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars stops at the first character that is no digit, so "7OO" gives 7 without an
        // error; only the comparison with the text's end rejects it.
        return error == std::errc() && end == text.data() + text.size() ? value : fallback;
    };
    TStoredPosition stored;
    stored.Maximized = read(WindowStateName, 0);
    stored.Top = read(TopName, -1);
    stored.Left = read(LeftName, -1);
    stored.Width = read(WidthName, -1);
    stored.Height = read(HeightName, -1);
    stored.Monitor = read("Monitor", 0);
    return stored;
}

TStoredPosition TRePosApp::StoredInRegistry() const {
    TTheRegIniFile registry;
    registry.SetRegKey(HKEY_CURRENT_USER);
    registry.SetArea(Key());
    registry.SetSection(SectionName);
    TStoredPosition stored;
    stored.Maximized = registry.RInt(WindowStateName, 0);
    stored.Top = registry.RInt(TopName, -1);
    stored.Left = registry.RInt(LeftName, -1);
    stored.Width = registry.RInt(WidthName, -1);
    stored.Height = registry.RInt(HeightName, -1);
    stored.Monitor = registry.RInt("Monitor", 0);
    return stored;
}

void TRePosApp::SaveAppPosition(bool toIniFile) {
    if (FForm->isMinimized() || (FForm->isMaximized() && !AllowMaximized)) return;
    std::vector<std::pair<std::string, std::string>> values;
    const bool maximized = FForm->isMaximized();
    values.emplace_back(WindowStateName, maximized ? "1" : "0");
    // A maximized form stores its flag alone, so the last normal bounds and monitor stay stored
    // for the next load.
    if (!maximized) {
        values.emplace_back(TopName, std::to_string(FForm->y()));
        values.emplace_back(LeftName, std::to_string(FForm->x()));
        values.emplace_back(WidthName, std::to_string(FForm->width()));
        values.emplace_back(HeightName, std::to_string(FForm->height()));
        QScreen* screen = FForm->screen();
        values.emplace_back("Monitor", screen && screen != QGuiApplication::primaryScreen() ? "1" : "0");
    }
    if (toIniFile) {
        TIniFile ini(IniFile());
        for (const auto& [name, value] : values) ini.WriteString(SectionName, name, value);
        ini.UpdateFile();
        return;
    }
    TTheRegIniFile registry;
    registry.SetRegKey(HKEY_CURRENT_USER);
    registry.SetArea(Key());
    registry.SetSection(SectionName);
    for (const auto& [name, value] : values) registry.WStr(name, value);
}

void TRePosApp::SaveAppPosition(TStream& stream) {
    // Emptied first, so a 20-byte record does not keep the monitor byte of an earlier 21-byte one.
    stream.SetSize(0);
    stream.SetPosition(0);
    const bool maximized = FForm->isMaximized();
    WriteInt32(stream, maximized ? 1 : 0);
    if (maximized) {
        // These are -1 until a stream has been loaded, and such a record centres the form when
        // read back.
        for (int value : {FOldStream.Top, FOldStream.Left, FOldStream.Height, FOldStream.Width}) WriteInt32(stream, value);
        return;
    }
    // Height goes before width, the order in which ReadStoredPosition takes them.
    for (int value : {FForm->y(), FForm->x(), FForm->height(), FForm->width()}) WriteInt32(stream, value);
    QScreen* screen = FForm->screen();
    const unsigned char monitor = screen && screen != QGuiApplication::primaryScreen() ? 1 : 0;
    stream.WriteBuffer(&monitor, 1);
}

}  // namespace kv::base
