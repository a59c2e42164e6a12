// The German reasons why a named event shared between processes could not be made.
#include "database/shared_event_failure.h"

#include <cerrno>
#include <cstring>

namespace kv::db {

namespace {

// Turns a system error code into a German sentence: SharedEventFailureText writes the part with
// the event's name, and Cause supplies the reason after the colon. Each case returns a whole
// sentence with its full stop, and codes that come to the same for the user share one, such as
// EACCES and EPERM.
std::string Cause(const std::string& folder, int error) {
    switch (error) {
        case EROFS:
            return "Der Ordner " + folder + " ist schreibgeschützt.";
        case EACCES:
        case EPERM:
            return "Dieser Benutzer darf im Ordner " + folder + " nichts anlegen.";
        case ENOSPC:
        case EDQUOT:
            return "Im Ordner " + folder + " ist kein Platz mehr.";
        case ENOENT:
        case ENOTDIR:
            return "Den Ordner " + folder + " gibt es nicht.";
        case EMFILE:
        case ENFILE:
            return "Es sind zu viele Dateien geöffnet.";
        case ENOMEM:
            return "Es ist nicht genügend Speicher frei.";
        case EEXIST:
            return "Unter seinem Namen liegt im Ordner " + folder +
                   " eine Datei, die nicht allein diesem Benutzer gehört oder kein solches Ereignis ist.";
        case EAGAIN:
            return "Es wurde immer wieder entfernt, während es geöffnet werden sollte.";
        // Other codes keep their number and the system's text, so the failure can still be
        // identified: EINVAL gives "Fehler 22" with strerror's words in brackets.
        default:
            return "Fehler " + std::to_string(error) + " des Betriebssystems (" + std::strerror(error) + ").";
    }
}

}  // namespace

std::string SharedEventFailureText(const std::string& eventName, const std::string& folder, int error) {
    return "Das Ereignis „" + eventName + "“ kann nicht angelegt werden: " + Cause(folder, error);
}

}  // namespace kv::db
