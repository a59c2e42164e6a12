// The web client of the program's requests: GET and POST with form streams, proxies and answers.
#include "oauth_net/net/wininet_wrapper.h"

#include <random>

#include "base/name_value_lists.h"
#include "base/text_encoding.h"
#include "base/url_encoding.h"
#include "oauth_net/net/credential_prompt.h"

namespace kv::net {

namespace {

constexpr const char* DefaultUserAgent = "Mozilla/5.0 (compatible; WinINet)";
constexpr long ConnectTimeoutMs = 60000;
constexpr long SendAndReceiveTimeoutMs = 120000 + 120000;

std::string RandomBoundary() {
    std::random_device random;
    std::uniform_int_distribution<int> digit(0, 15);
    std::string boundary = "--------";
    for (int i = 0; i < 24; ++i) boundary += "0123456789abcdef"[digit(random)];
    return boundary;
}

// "NIL" in any letter case removes a header (the name=value lists' own rule).
bool IsNil(const std::string& value) {
    return value.size() == 3 && (value[0] | 0x20) == 'n' && (value[1] | 0x20) == 'i' && (value[2] | 0x20) == 'l';
}

}  // namespace

TMultiPartFormDataStream::TMultiPartFormDataStream() : FBoundary(RandomBoundary()) {}

void TMultiPartFormDataStream::AddFormField(const std::string& name, const std::string& value) {
    FParts += "--" + FBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
}

void TMultiPartFormDataStream::AddFile(const std::string& name, const std::string& fileName,
                                       const std::string& contentType, const std::string& bytes) {
    FParts += "--" + FBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"; filename=\"" + fileName +
              "\"\r\nContent-Type: " + contentType + "\r\n\r\n" + bytes + "\r\n";
}

std::string TMultiPartFormDataStream::ContentType() const { return "multipart/form-data; boundary=" + FBoundary; }

std::string TMultiPartFormDataStream::Bytes() const { return FParts + "--" + FBoundary + "--\r\n"; }

void TURLEncodedFormStream::AddFormField(const std::string& name, const std::string& value) {
    if (!FBody.empty()) FBody += '&';
    FBody += kv::base::URLEncodeText(name) + "=" + kv::base::URLEncodeText(value);
}

std::uint32_t InternetStatusOf(THttpTransferStage stage) {
    switch (stage) {
        case THttpTransferStage::Resolving: return INTERNET_STATUS_RESOLVING_NAME;
        case THttpTransferStage::Connecting: return INTERNET_STATUS_CONNECTING_TO_SERVER;
        case THttpTransferStage::Connected: return INTERNET_STATUS_CONNECTED_TO_SERVER;
        case THttpTransferStage::Sending: return INTERNET_STATUS_SENDING_REQUEST;
        case THttpTransferStage::Receiving: return INTERNET_STATUS_RECEIVING_RESPONSE;
        case THttpTransferStage::Closing: return INTERNET_STATUS_CLOSING_CONNECTION;
    }
    return 0;
}

TWinInetWrapper::TWinInetWrapper(const std::string& userAgent)
    : UserAgent(userAgent.empty() ? DefaultUserAgent : userAgent) {}

bool TWinInetWrapper::CredentialsFor401() {
    if (BasicAuthentication) {
        FRequestUserName = BasicAuthenticationUsername;
        FRequestPassword = BasicAuthenticationPassword;
        return true;
    }
    std::string userName, password;
    if (!PromptForCredentials(userName, password) || userName.empty() || password.empty()) return false;
    FRequestUserName = userName;
    FRequestPassword = password;
    return true;
}

THttpReply TWinInetWrapper::Perform(THttpRequest request, bool repeatAfter401) {
    FResponseCode = 0;
    FResponseText.clear();
    request.UserAgent = UserAgent;
    request.FollowRedirects = true;
    request.ProxyRoad = THttpProxyRoad::Environment;
    request.ConnectTimeoutMs = ConnectTimeoutMs;
    request.TransferTimeoutMs = SendAndReceiveTimeoutMs;
    request.MaxBodyBytes = WebFetchBodyLimit;
    request.Headers.emplace_back("Pragma", "no-cache");
    request.Headers.emplace_back("Cache-Control", "no-cache");
    if (StatusChange)
        request.OnStage = [this](THttpTransferStage stage) { StatusChange(*this, InternetStatusOf(stage)); };

    // Credentials apply to one request and its repetition only, also after a failure.
    struct TClearCredentials {
        TWinInetWrapper& wrapper;
        ~TClearCredentials() {
            wrapper.FRequestUserName.clear();
            wrapper.FRequestPassword.clear();
        }
    } clearCredentials{*this};

    THttpReply reply;
    // A server that keeps answering 401 with the same stored credentials is asked at most twice.
    for (int attempt = 0;; ++attempt) {
        request.UserName = FRequestUserName;
        request.Password = FRequestPassword;
        try {
            reply = PerformHttpTransfer(request);
        } catch (const EHttpTransferError& e) {
            FResponseText = e.what();
            throw EWinInetError(FResponseText);
        }
        FResponseText = reply.StatusLine;
        FResponseCode = static_cast<int>(reply.StatusCode);
        if (Progress) Progress(*this, static_cast<std::int64_t>(reply.Body.size()), static_cast<std::int64_t>(reply.Body.size()));
        if (FResponseCode < 400) return reply;
        if (FResponseCode == 401 && repeatAfter401 && attempt == 0 && CredentialsFor401()) continue;
        throw EWinInetError(FResponseText);
    }
}

std::string TWinInetWrapper::Get(const std::string& url) {
    THttpRequest request;
    request.URL = url;
    return kv::base::UTF8ToStringOrAnsi(Perform(std::move(request), true).Body);
}

bool TWinInetWrapper::Get(const std::string& url, kv::base::TMemoryStream& stream) {
    THttpRequest request;
    request.URL = url;
    const std::string body = Perform(std::move(request), true).Body;
    stream.Write(body.data(), body.size());
    return true;
}

void TWinInetWrapper::Head(const std::string& url) {
    THttpRequest request;
    request.Method = "HEAD";
    request.URL = url;
    Perform(std::move(request), true);
}

std::string TWinInetWrapper::Post(const std::string& url, const TPostFormStream* source) {
    kv::base::TMemoryStream body;
    Post(url, source, body);
    return kv::base::UTF8ToStringOrAnsi(body.Bytes());
}

bool TWinInetWrapper::Post(const std::string& url, const TPostFormStream* source, kv::base::TMemoryStream& stream) {
    THttpRequest request;
    request.Method = "POST";
    request.URL = url;
    if (source != nullptr) {
        request.HasBody = true;
        request.Body = source->Bytes();
        request.Headers.emplace_back("Content-Type", source->ContentType());
    }
    const std::string body = Perform(std::move(request), true).Body;
    stream.Clear();
    stream.Write(body.data(), body.size());
    return true;
}

std::string TWinInetWrapper::PostJSON(const std::string& url, const std::string& jsonText,
                                      const kv::base::TStringList* headers) {
    kv::base::TStringList headerList;
    headerList.Add("Content-Type=application/json");
    headerList.Add("Accept=application/json");
    std::vector<std::string> removed;
    if (headers != nullptr) {
        for (int i = 0; i < headers->Count(); ++i) {
            const std::string name = headers->Names(i);
            const std::string value = headers->ValueFromIndex(i);
            kv::base::SetStringsValue(headerList, name, value);
            if (IsNil(value)) removed.push_back(name);
        }
    }
    THttpRequest request;
    request.Method = "POST";
    request.URL = url;
    request.HasBody = true;
    request.Body = jsonText;
    for (int i = 0; i < headerList.Count(); ++i)
        request.Headers.emplace_back(headerList.Names(i), headerList.ValueFromIndex(i));
    request.SuppressedHeaders = removed;
    return Perform(std::move(request), false).Body;
}

void TWinInetWrapper::Disconnect() {
    FRequestUserName.clear();
    FRequestPassword.clear();
}

}  // namespace kv::net
