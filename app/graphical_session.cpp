// Whether the program can show windows here, and the German message that says why not.
#include "app/graphical_session.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace kv::app {

namespace {

bool Set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

bool CanConnectToX() {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool ok = connection && xcb_connection_has_error(connection) == 0;
    if (connection) xcb_disconnect(connection);
    return ok;
}

}  // namespace

std::string MissingGraphicalSessionMessage() {
    const std::string howToTry =
        "Zum Ausprobieren ohne Bildschirm starten Sie Kalvora in einem virtuellen Bildschirm, zum Beispiel "
        "mit\n"
        "    xvfb-run -a build/release/kv\n"
        "(Debian-Paket xvfb).";
    if (Set("DISPLAY")) {
        if (CanConnectToX()) return {};
        return std::string("Kalvora kann den Bildschirm \"") + std::getenv("DISPLAY") +
               "\" nicht erreichen und benötigt eine grafische Sitzung (X11 oder Wayland).\n" + howToTry;
    }
    // Chromium and Qt find the Wayland session themselves.
    if (Set("WAYLAND_DISPLAY")) return {};
    return "Kalvora benötigt eine grafische Sitzung (X11 oder Wayland), es wurde aber kein Bildschirm "
           "gefunden "
           "(weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt).\n" +
           howToTry;
}

}  // namespace kv::app
