// The page the redirect listener answers the browser with.
#include "oauth_net/oauth2/oauth2_reply_page.h"

namespace kv::net {

// Builds the HTML that tells the user in the browser how an OAuth2 sign-in ended. The success and
// failure functions each give an English and a German paragraph as an HTML fragment, and this
// function sets that fragment unchanged into the page's one box, so plain text must be escaped
// before it gets here.
std::string OAuth2ReplyPage(const std::string& message) {
    return "<!DOCTYPE html><html><head><title>OAuth2 Authentication</title>"
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\">"
           "<meta name=\"viewport\" content=\"width=device-width\">"
           "<style>body{background:#666666;font-family:Verdana,Arial,Helvetica;font-size:13px;color:#000}"
           ".box{background:#fff;border:1px solid #000;padding:10px;box-shadow:5px 5px 8px #888888;width:640px}"
           "@media (max-width:600px){.box{width:95%}}</style></head>"
           "<body><div class=\"box\"><h2>" +
           message + "</h2></div></body></html>";
}

std::string OAuth2FailurePageMessage(const std::string& reason) {
    // Escaped once here for both paragraphs, because OAuth2ReplyPage inserts its message as it is.
    const std::string quoted = "&quot;" + HTMLEscape(reason) + "&quot;";
    return "<p><b>OAUTH2 Authentication failed with " + quoted + ".</b></p><p><b>OAUTH2 Authentication "
           "fehlgeschlagen, Fehler " + quoted + ".</b></p>";
}

std::string OAuth2SuccessPageMessage() {
    // The umlaut and the sharp s are entities, so the text stays ASCII whatever charset the page
    // declares.
    return "<p><b>OAUTH2 Authentication done. You can close this window now.</b></p><p><b>OAUTH2 Authentication "
           "abgeschlossen. Dieses Fenster k&ouml;nnen Sie jetzt schlie&szlig;en.</b></p>";
}

}  // namespace kv::net
