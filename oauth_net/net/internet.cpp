// Web requests of the program: website contents by proxy settings, and addresses opened in the browser.
#include "oauth_net/net/internet.h"

#include "base/message_box.h"
#include "base/shell_execute.h"
#include "base/text_encoding.h"
#include "oauth_net/net/credential_prompt.h"
#include "oauth_net/net/http_transfer.h"
#include "oauth_net/net/uri_support.h"
#include "oauth_net/net/wininet_wrapper.h"

namespace kv::net {

namespace {

// Fetches web pages for the program and opens addresses in the default browser. The public fetch
// functions all end in Fetch, which settles the credentials, chooses between the WinINet wrapper
// and a libcurl transfer by the proxy setting, and turns exceptions into a message box and a false
// result. The string forms then convert the bytes to text, while the stream form passes them on
// unchanged. Results are handed to the caller only after a successful fetch.
constexpr const char* UserAgent = "Mozilla/5.0 (compatible; Kalvora)";
// How often the user is asked again when the server refuses what was entered.
constexpr int MaxCredentialPrompts = 3;

// Replaces the first "%s" with the first value and the next one with the second. A text with a
// single placeholder ends the loop early, so the second value may be left out.
std::string Format(std::string text, const std::string& first, const std::string& second = {}) {
    for (const std::string* value : {&first, &second}) {
        const std::size_t at = text.find("%s");
        if (at == std::string::npos) break;
        text.replace(at, 2, *value);
    }
    return text;
}

void ShowFetchError(const std::string& url, const std::string& message) {
    kv::base::ShowMsgBox(Format("Beim Aufruf der Seite %s ist ein Fehler aufgetreten.\r\n\r\nFehler: %s", url, message),
                         "Kalvora", kv::base::mtError, kv::base::mbOK);
}

}  // namespace

void OpenURLInBrowser(const std::string& url) {
    if (url.empty()) return;
    // The user is told only when the system could not open the address; an empty address is
    // ignored without a message.
    if (!kv::base::OpenDocument(url)) {
        kv::base::ShowMsgBox(Format("Kann Standard-Browser mit der URL %s nicht öffnen. Sie müssen von Hand Ihren "
                                    "Browser öffnen und die URL eingeben.",
                                    url),
                             "Kalvora", kv::base::mtError, kv::base::mbOK);
    }
}

// Gets the body of an address and returns whether that worked. Credentials already set on the
// object take precedence over those in the address. On failure body keeps its old content, and
// silent suppresses only the message, not the false result.
bool TInternetRequestClass::Fetch(const std::string& url, const kv::base::TProxySettings& proxySettings,
                                  bool followRedirects, std::string& body, bool silent) {
    std::string address = url;
    // Credentials in the address are taken only when it names both user and password; they then
    // travel as basic authentication, not in the address.
    if (BasicUserName.empty() || BasicPassword.empty()) {
        try {
            TMyURI uri{url};
            if (!uri.Username.empty() && !uri.Password.empty()) {
                BasicUserName = uri.Username;
                BasicPassword = uri.Password;
                address = uri.URI();
            }
        } catch (const EMyURIException&) {
            // an address that cannot be rebuilt is fetched as it was given
        }
    }
    // Both parts are needed; a user name without a password counts as no credentials.
    const bool haveCredentials = !BasicUserName.empty() && !BasicPassword.empty();

    try {
        // This road returns on its own: the redirect flag, the body limit and the credential
        // prompts further down apply only to the libcurl road.
        if (proxySettings.ProxySetting == kv::base::TProxySetting::proxyWinINet) {
            TWinInetWrapper wrapper(UserAgent);
            wrapper.BasicAuthentication = haveCredentials;
            if (haveCredentials) {
                wrapper.BasicAuthenticationUsername = BasicUserName;
                wrapper.BasicAuthenticationPassword = BasicPassword;
            }
            kv::base::TMemoryStream stream;
            wrapper.Get(address, stream);
            body = stream.Bytes();
            return true;
        }

        THttpRequest request;
        request.URL = address;
        request.UserAgent = UserAgent;
        request.FollowRedirects = followRedirects;
        request.MaxBodyBytes = WebFetchBodyLimit;
        // Every setting other than a manual proxy becomes a direct connection here, so the proxy
        // variables of the environment are not used.
        request.ProxyRoad = proxySettings.ProxySetting == kv::base::TProxySetting::proxyManual ? THttpProxyRoad::Manual
                                                                                               : THttpProxyRoad::Direct;
        request.Proxy = proxySettings;
        request.UserName = BasicUserName;
        request.Password = BasicPassword;
        // Decided once before the first transfer: the user is asked only when no credentials were
        // supplied, and what is entered later does not end the repeats.
        const bool mayPrompt = SupportBasicAuthorisation && !haveCredentials;

        THttpReply reply = PerformHttpTransfer(request);
        // Repeats the request while the server answers 401. With three prompts at most, a server
        // that keeps refusing sees four transfers: the first one and one after each prompt.
        for (int prompts = 0; reply.StatusCode == 401 && mayPrompt && prompts < MaxCredentialPrompts; ++prompts) {
            std::string userName, password;
            // Without an entry the 401 reply stays in place and is raised as a failure below.
            if (!PromptForCredentials(userName, password)) break;
            // The entry goes into this request only, so the object's own credentials remain as
            // they were.
            request.UserName = userName;
            request.Password = password;
            reply = PerformHttpTransfer(request);
        }
        // Every answer but success is a failure; a redirect the string-list form does not follow too.
        if (reply.StatusCode < 200 || reply.StatusCode >= 300) throw EWinInetError(reply.StatusLine);
        body = std::move(reply.Body);
        return true;
    } catch (const kv::base::Exception& e) {
        // Failed transfers and refused statuses arrive here alike; the message names the address
        // as the caller gave it.
        if (!silent) ShowFetchError(url, e.what());
        return false;
    }
}

// Passes false for redirects, so a 302 counts as a failure here, unlike in the stream form. The
// list is replaced only after a successful fetch.
bool TInternetRequestClass::GetWebsiteContent(const std::string& url, const kv::base::TProxySettings& proxySettings,
                                              kv::base::TStringList& strList, bool silent) {
    std::string body;
    if (!Fetch(url, proxySettings, false, body, silent)) return false;
    strList.SetText(kv::base::UTF8ToStringOrAnsi(body));
    return true;
}

// Follows redirects and writes the raw bytes at the stream's current position, without any text
// conversion.
bool TInternetRequestClass::GetWebsiteContent(const std::string& url, const kv::base::TProxySettings& proxySettings,
                                              kv::base::TMemoryStream& stream, bool silent) {
    std::string body;
    if (!Fetch(url, proxySettings, true, body, silent)) return false;
    stream.Write(body.data(), body.size());
    return true;
}

// One fetch with a temporary object through the stream form, so redirects are followed. With
// supportBasicAuthorisation set and no complete credentials, the user may be prompted even when
// silent is true. On failure content is unchanged.
bool GetURLContent(const std::string& url, const kv::base::TProxySettings& proxySettings, std::string& content,
                   bool silent, bool supportBasicAuthorisation, const std::string& userName,
                   const std::string& password) {
    TInternetRequestClass request;
    request.SupportBasicAuthorisation = supportBasicAuthorisation;
    request.BasicUserName = userName;
    request.BasicPassword = password;
    kv::base::TMemoryStream stream;
    if (!request.GetWebsiteContent(url, proxySettings, stream, silent)) return false;
    content = kv::base::UTF8ToStringOrAnsi(stream.Bytes());
    return true;
}

}  // namespace kv::net
