/*
 * Reads a window's class and icon back from the X server and writes only those whose bytes differ
 * from the program's own. Each read waits for the server's reply. The writes are merely queued, so
 * the last one may sit in xcb's buffer until the connection is next flushed.
 */
#include "host/windows/program_window_marks.h"

#include "host/windows/x11_windows.h"

#include <xcb/xcb.h>
#include <QImage>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kv::host {

extern const unsigned char kProgramIconPng[];
extern const std::size_t kProgramIconPngSize;

namespace {

// The literal's own terminator is the second zero, so sizeof yields all 16 bytes (7 + 1 + 7 + 1);
// strlen would stop after the instance.
constexpr char kProgramClass[] = "kalvora\0Kalvora";  // instance and class, each ended by a zero

// _NET_WM_ICON: width, height, then the pixels as ARGB, row by row.
const std::vector<std::uint32_t>& ProgramIcon() {
    // Decoded on the first call and kept for the process; a failed decode is kept too, as an empty
    // vector.
    static const std::vector<std::uint32_t> icon = [] {
        std::vector<std::uint32_t> values;
        const QImage image = QImage::fromData(kProgramIconPng, static_cast<int>(kProgramIconPngSize), "PNG")
                                 .convertToFormat(QImage::Format_ARGB32);
        if (image.isNull()) return values;
        values.push_back(static_cast<std::uint32_t>(image.width()));
        values.push_back(static_cast<std::uint32_t>(image.height()));
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
            // ARGB32 rows have no padding, so width values make up exactly one row.
            values.insert(values.end(), row, row + image.width());
        }
        return values;
    }();
    return icon;
}

std::string PropertyBytes(xcb_connection_t* c, std::uint32_t window, std::uint32_t property) {
    std::string bytes;
    // The length limit counts 4-byte units: 1 << 22 of them is 16 MiB.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1u << 22), nullptr);
    // An absent property has type None and gives an empty string, as does a failed request.
    if (reply && reply->type != XCB_ATOM_NONE)
        bytes.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                     static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return bytes;
}

}  // namespace

void MarkAsProgramsWindow(xcb_connection_t* c, std::uint32_t window) {
    const std::string programClass(kProgramClass, sizeof kProgramClass);
    if (PropertyBytes(c, window, XCB_ATOM_WM_CLASS) != programClass)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            static_cast<std::uint32_t>(programClass.size()), programClass.data());
    const std::vector<std::uint32_t>& icon = ProgramIcon();
    if (icon.empty()) return;
    const xcb_atom_t netWmIcon = InternAtom(c, "_NET_WM_ICON");
    const std::string bytes = PropertyBytes(c, window, netWmIcon);
    // Format 32 data arrives as 4 bytes a value: a 64x64 icon has 4098 values, 16392 bytes.
    // Comparing sizes first keeps memcmp within both buffers.
    if (bytes.size() != icon.size() * 4 || std::memcmp(bytes.data(), icon.data(), bytes.size()) != 0)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, netWmIcon, XCB_ATOM_CARDINAL, 32,
                            static_cast<std::uint32_t>(icon.size()), icon.data());
}

}  // namespace kv::host
