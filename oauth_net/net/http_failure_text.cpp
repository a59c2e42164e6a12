// The German texts of failed HTTP(S) transfers.
#include "oauth_net/net/http_failure_text.h"

#include "oauth_net/net/net_error_texts.h"

namespace kv::net {

namespace {

// X.509 check results (OpenSSL's X509_V_ERR_* values) that curl reports for a refused chain.
constexpr long CertificateExpired = 10;
constexpr long CertificateNotYetValid = 9;
constexpr long SelfSignedCertificate = 18;
constexpr long SelfSignedInChain = 19;
constexpr long UnknownLocalIssuer = 20;
constexpr long UnknownIssuer = 2;
constexpr long CannotVerifyLeaf = 21;
constexpr long NotCheckedYet = 1;
constexpr long HostNameMismatch = 62;

// Rounds up to whole seconds, so a short limit is never shown as zero: 1 ms gives (1 + 999) / 1000
// = 1 and "1 Sekunde", 1500 ms gives "2 Sekunden", 60000 ms gives "60 Sekunden".
std::string Seconds(long milliseconds) {
    const long seconds = (milliseconds + 999) / 1000;
    return std::to_string(seconds) + (seconds == 1 ? " Sekunde" : " Sekunden");
}

// Turns the handle's stored verification result into a sentence. All branches share the same lead
// and end, so a new case needs only its middle part.
std::string CertificateText(CURL* curl, const std::string& server) {
    long check = 0;
    curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &check);
    const std::string lead = "Das Zertifikat des Servers " + server;
    const std::string end = "; die Verbindung wurde abgebrochen.";
    switch (check) {
        // The library checks the name before it reads the chain's result, which then still holds
        // its "not checked" mark (1); the chain's own mark for the name is 62.
        case 0:
        case NotCheckedYet:
        case HostNameMismatch:
            return lead + " ist nicht für diesen Namen ausgestellt" + end;
        case CertificateExpired:
            return lead + " ist abgelaufen" + end;
        case CertificateNotYetValid:
            return lead + " ist noch nicht gültig" + end;
        // These five results have one meaning for the user: the chain does not lead to a trusted
        // root, whether a certificate signed itself or its issuer was not found.
        case SelfSignedCertificate:
        case SelfSignedInChain:
        case UnknownLocalIssuer:
        case UnknownIssuer:
        case CannotVerifyLeaf:
            return lead + " stammt nicht von einer vertrauenswürdigen Zertifizierungsstelle" + end;
        default:
            // The number stays in the text, because it is the only hint to a result that has no
            // sentence here.
            return lead + " wurde bei der Prüfung abgelehnt (Prüfergebnis " + std::to_string(check) + ")" +
                   end;
    }
}

// The errno of the last failed connection attempt as libcurl keeps it; 0 means there is none to
// report.
long SystemError(CURL* curl) {
    long error = 0;
    curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &error);
    return error;
}

// libcurl counts the bytes of the requests it has sent, summed over redirects, so the count is
// above zero from the first request on. This separates failures before the request from those
// while an answer is awaited or read.
bool RequestWasSent(CURL* curl) {
    long requestBytes = 0;
    curl_easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &requestBytes);
    return requestBytes > 0;
}

// The library refuses an answer without a status line (HTTP/0.9) as an unsupported protocol: the
// request went out, and no status came back.
bool AnsweredWithoutStatusLine(CURL* curl) {
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return status == 0 && RequestWasSent(curl);
}

}  // namespace

// Picks the sentence by result code and asks the handle for details where one code covers several
// causes. The handle must still be the one that ran the transfer, not yet cleaned up or reset.
// Cases that return nothing leave the switch and end at the general text at the bottom.
std::string HttpFailureText(CURL* curl, CURLcode code, const std::string& server, const THttpWaits& waits,
                            const char* libraryText) {
    switch (code) {
        case CURLE_OUT_OF_MEMORY:
            // While an answer is read, the library says this of a header line longer than it takes.
            if (RequestWasSent(curl))
                return "Der Server " + server +
                       " hat eine Kopfzeile gesendet, die länger ist, als ein Client annimmt; die "
                       "Übertragung "
                       "wurde abgebrochen.";
            // No request went out, so here the code is taken literally as a lack of memory.
            return "Für die Verbindung zum Server " + server + " reichte der Arbeitsspeicher nicht.";
        case CURLE_OPERATION_TIMEDOUT: {
            curl_off_t connected = 0;
            curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
            // The connect time stays 0 until a connection stands, which tells the two limits
            // apart. With limits of 60000 and 240000 ms, a server that never accepts gives "60
            // Sekunden", and one that accepts but answers too slowly gives "240 Sekunden".
            if (connected == 0)
                return "Der Server " + server + " war innerhalb von " + Seconds(waits.ConnectTimeoutMs) +
                       " nicht erreichbar; die Übertragung wurde abgebrochen.";
            return "Die Übertragung vom Server " + server + " dauerte länger als " +
                   Seconds(waits.TransferTimeoutMs) + " und wurde abgebrochen.";
        }
        case CURLE_PEER_FAILED_VERIFICATION:
            return CertificateText(curl, server);
        case CURLE_SSL_CONNECT_ERROR:
            return "Die verschlüsselte Verbindung zum Server " + server +
                   " kam nicht zustande: Der Server und dieses Programm haben sich nicht auf eine sichere "
                   "TLS-Version (ab 1.2) einigen können, oder der Server hat den Aufbau abgebrochen.";
        case CURLE_COULDNT_RESOLVE_HOST:
            return "Der Name des Servers " + server +
                   " konnte nicht aufgelöst werden: Er ist unbekannt, oder der Namensdienst (DNS) ist nicht "
                   "erreichbar.";
        case CURLE_COULDNT_RESOLVE_PROXY:
            return "Der Name des Proxy-Servers für " + server + " konnte nicht aufgelöst werden.";
        case CURLE_COULDNT_CONNECT:
            return "Verbindung zum Server " + server +
                   " fehlgeschlagen: " + SocketErrorText(static_cast<int>(SystemError(curl)));
        case CURLE_GOT_NOTHING:
            return "Der Server " + server + " hat die Verbindung ohne Antwort geschlossen.";
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            // Without a system error number there is nothing to explain, so the shorter sentence
            // below is used.
            if (SystemError(curl) != 0)
                return "Die Verbindung zum Server " + server +
                       " wurde unterbrochen: " + SocketErrorText(static_cast<int>(SystemError(curl))) + ".";
            return "Die Verbindung zum Server " + server + " wurde unterbrochen.";
        case CURLE_UNSUPPORTED_PROTOCOL:
            // The same code also stands for a scheme that is not allowed, such as an ftp address.
            // No request was sent then, so the case leaves for the general text, which carries the
            // library's own reason.
            if (!AnsweredWithoutStatusLine(curl)) break;
            [[fallthrough]];
        case CURLE_WEIRD_SERVER_REPLY:
            return "Der Server " + server + " hat keine gültige HTTP-Antwort gesendet.";
        case CURLE_TOO_MANY_REDIRECTS:
            return "Der Server " + server + " leitet zu oft weiter; die Übertragung wurde abgebrochen.";
        default:
            break;
    }
    // The error buffer may be null or empty when libcurl wrote no details; the fixed text for the
    // code then fills in, so the sentence always has an ending.
    return "Die Übertragung vom Server " + server + " ist fehlgeschlagen: " +
           (libraryText != nullptr && libraryText[0] != '\0' ? libraryText : curl_easy_strerror(code));
}

}  // namespace kv::net
