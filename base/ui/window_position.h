#pragma once

#include <QRect>
#include <cstdint>
#include <string>
#include <vector>

#include "base/stream.h"

class QWidget;

namespace kv::base {

enum class TReposMonitor { rposPrimary, rposSecondary };

// What a form's border allows: only sizeable borders (and tool windows) take a stored size.
enum class TFormBorder { Sizeable, SizeableToolWindow, ToolWindow, Fixed };

// The stored values: top, left, height, width (-1 when unknown), the maximized flag and the monitor
// flag (1 = not the primary monitor).
struct TStoredPosition {
    int Top = -1, Left = -1, Height = -1, Width = -1;
    int Maximized = 0;
    int Monitor = 0;
};

// A monitor as the placement sees it, in the order the system lists them.
struct TMonitorArea {
    QRect Area;
    bool Primary = false;
};

// The form as it is before the stored values are applied.
struct TFormPlacement {
    QRect Bounds;  // left, top, width, height
    bool Maximized = false;
    TFormBorder Border = TFormBorder::Sizeable;
};

// Where the form goes: its bounds, whether it is maximized, and the monitor the values belonged to.
struct TPlacementResult {
    QRect Bounds;
    bool Maximized = false;
    TReposMonitor Monitor = TReposMonitor::rposPrimary;
};

// Applies stored values to a form: without values the form is centred on the primary monitor in its
// own size; otherwise left and top are taken where they make sense and the bounds are kept inside the
// target monitor (the second monitor's limits reach across the first).
TPlacementResult ComputePlacement(const TStoredPosition& stored, const TFormPlacement& form,
                                  const std::vector<TMonitorArea>& monitors, bool allowMaximized);

// Stream form: maximized flag, top, left, height, width (32-bit little-endian each), then the monitor
// byte unless the form was maximized. An empty or short stream reads as no values.
TStoredPosition ReadStoredPosition(TStream& stream);

// Remembers where a form was (position, size, maximized state, monitor) in the registry below
// HKEY_CURRENT_USER, in an ini file or in a stream, and puts the form back there. Main thread only.
class TRePosApp {
public:
    explicit TRePosApp(QWidget* form) : FForm(form) {}

    std::string LeftName = "Left", TopName = "Top", WidthName = "Width", HeightName = "Height";
    std::string WindowStateName = "ShowCmd";
    std::string SectionName = "WindowPosition";
    // The registry key path below HKEY_CURRENT_USER ("\Software\My Application" when empty), or the
    // ini file's name (the program file's with the extension ".ini" when empty).
    std::string InifileName;
    bool AllowMaximized = false;
    // After loading: the monitor the values belonged to.
    TReposMonitor Monitor = TReposMonitor::rposPrimary;

    // Reads the values from the registry (both flags false), the ini file (fromIniFile) or the stream
    // and applies them.
    void LoadAppPosition(bool fromIniFile = false, bool fromStream = false, TStream* stream = nullptr);
    // The values stored in the registry, read without touching the form (which may be null here).
    TStoredPosition StoredInRegistry() const;
    // Stores the form's state in the registry or the ini file; nothing while it is minimized, or
    // maximized unless AllowMaximized. Failures are swallowed.
    void SaveAppPosition(bool toIniFile = false);
    // Writes the stream form: 21 bytes, or 20 for a maximized form (whose old bounds stay).
    void SaveAppPosition(TStream& stream);

private:
    std::string Key() const;
    std::string IniFile() const;
    TStoredPosition StoredInIniFile() const;
    void Apply(const TStoredPosition& stored);

    QWidget* FForm;
    TStoredPosition FOldStream;  // the values last read from a stream
};

}  // namespace kv::base
