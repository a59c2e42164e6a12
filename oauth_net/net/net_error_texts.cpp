// The German reasons for failed socket calls and name look-ups.
#include "oauth_net/net/net_error_texts.h"

#include <netdb.h>

#include <cerrno>
#include <cstring>

namespace kv::net {

std::string SocketErrorText(int error) {
    switch (error) {
        case ECONNREFUSED:
            return "Verbindung abgelehnt (an diesem Port nimmt kein Server Verbindungen an)";
        case ETIMEDOUT:
            return "Der Server hat innerhalb der Wartezeit nicht geantwortet";
        case EHOSTUNREACH:
            return "Der Rechner ist nicht erreichbar";
        case ENETUNREACH:
            return "Das Netzwerk ist nicht erreichbar";
        case ENETDOWN:
            return "Das Netzwerk ist nicht verbunden";
        case ECONNRESET:
            return "Die Verbindung wurde von der Gegenseite zurückgesetzt";
        case ECONNABORTED:
            return "Die Verbindung wurde abgebrochen";
        case EPIPE:
            return "Die Verbindung wurde von der Gegenseite geschlossen";
        case EADDRNOTAVAIL:
            return "Die Adresse ist auf diesem Rechner nicht verfügbar";
        case EACCES:
        case EPERM:
            return "Das System hat die Verbindung nicht erlaubt (etwa eine Firewall)";
        case EAFNOSUPPORT:
            return "Diese Art von Adresse wird nicht unterstützt";
        case EMFILE:
        case ENFILE:
            return "Zu viele offene Dateien oder Verbindungen";
        case ENOBUFS:
        case ENOMEM:
            return "Nicht genügend Speicher";
        default:
            return "Fehler " + std::to_string(error) + " des Betriebssystems (" + std::strerror(error) + ")";
    }
}

std::string ResolverErrorText(int code) {
    switch (code) {
        case EAI_NONAME:
            return "Der Name ist unbekannt";
        case EAI_NODATA:
        case EAI_ADDRFAMILY:
            return "Zu diesem Namen ist keine Adresse eingetragen";
        case EAI_AGAIN:
            return "Der Namensdienst (DNS) ist zurzeit nicht erreichbar";
        case EAI_FAIL:
            return "Der Namensdienst (DNS) meldet einen dauerhaften Fehler";
        case EAI_MEMORY:
            return "Nicht genügend Speicher";
        case EAI_SYSTEM:
            return SocketErrorText(errno);
        default:
            return "Fehler " + std::to_string(code) + " der Namensauflösung (" + gai_strerror(code) + ")";
    }
}

}  // namespace kv::net
