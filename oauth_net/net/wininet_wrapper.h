#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/exceptions.h"
#include "base/stream.h"
#include "base/string_list.h"
#include "oauth_net/net/http_transfer.h"

namespace kv::net {

// An answer the wrapper treats as failure; the message is the server's status line, or the client's
// own text when there was no answer, or that the answer passed WebFetchBodyLimit.
using kv::base::Exception;
KV_DECLARE_EXCEPTION(EWinInetError, Exception);

// A form to post: its content type (with the boundary for multipart forms) and its bytes.
class TPostFormStream {
public:
    virtual ~TPostFormStream() = default;
    virtual std::string ContentType() const = 0;
    virtual std::string Bytes() const = 0;
};

// "multipart/form-data" with text fields and files from memory.
class TMultiPartFormDataStream : public TPostFormStream {
public:
    TMultiPartFormDataStream();
    void AddFormField(const std::string& name, const std::string& value);
    void AddFile(const std::string& name, const std::string& fileName, const std::string& contentType,
                 const std::string& bytes);
    std::string ContentType() const override;
    std::string Bytes() const override;

private:
    std::string FBoundary;
    std::string FParts;
};

// "application/x-www-form-urlencoded" fields.
class TURLEncodedFormStream : public TPostFormStream {
public:
    void AddFormField(const std::string& name, const std::string& value);
    std::string ContentType() const override { return "application/x-www-form-urlencoded"; }
    std::string Bytes() const override { return FBody; }

private:
    std::string FBody;
};

// The status numbers of the Windows Internet API that StatusChange reports, for the stages the
// transfer library makes known (see THttpTransferStage).
inline constexpr std::uint32_t INTERNET_STATUS_RESOLVING_NAME = 10;
inline constexpr std::uint32_t INTERNET_STATUS_CONNECTING_TO_SERVER = 20;
inline constexpr std::uint32_t INTERNET_STATUS_CONNECTED_TO_SERVER = 21;
inline constexpr std::uint32_t INTERNET_STATUS_SENDING_REQUEST = 30;
inline constexpr std::uint32_t INTERNET_STATUS_RECEIVING_RESPONSE = 40;
inline constexpr std::uint32_t INTERNET_STATUS_CLOSING_CONNECTION = 50;
std::uint32_t InternetStatusOf(THttpTransferStage stage);

// A small HTTP client that goes through the desktop session's own proxy configuration (the proxy
// variables of the environment). It follows redirects, treats every answer from 400 on as failure
// (EWinInetError with the status line), and repeats a request once credentials are known when the
// server answers 401. Certificates are verified; the scheme decides on TLS. One thread at a time.
// On Linux: libcurl with the environment's proxy variables; the name is that of the Windows Internet API.
class TWinInetWrapper {
public:
    explicit TWinInetWrapper(const std::string& userAgent = {});
    virtual ~TWinInetWrapper() = default;

    std::function<void(TWinInetWrapper& sender, std::int64_t read, std::int64_t total)> Progress;
    // Each stage of every request as it happens (INTERNET_STATUS_... numbers), on the calling thread.
    std::function<void(TWinInetWrapper& sender, std::uint32_t InternetStatus)> StatusChange;

    std::string UserAgent;
    bool BasicAuthentication = false;
    std::string BasicAuthenticationUsername;
    std::string BasicAuthenticationPassword;

    int ResponseCode() const { return FResponseCode; }
    const std::string& ResponseText() const { return FResponseText; }

    // The body as text: UTF-8 when it is UTF-8, else read in the ANSI code page.
    std::string Get(const std::string& url);
    // Appends the body to stream at its position; true.
    bool Get(const std::string& url, kv::base::TMemoryStream& stream);
    void Head(const std::string& url);
    std::string Post(const std::string& url, const TPostFormStream* source);
    // Clears stream and fills it with the body; true.
    bool Post(const std::string& url, const TPostFormStream* source, kv::base::TMemoryStream& stream);
    // Posts JSON text with Content-Type and Accept "application/json" and the extra headers (a value
    // "NIL" removes that header); the body's bytes. No repetition after 401.
    std::string PostJSON(const std::string& url, const std::string& jsonText, const kv::base::TStringList* headers);
    void Disconnect();

private:
    THttpReply Perform(THttpRequest request, bool repeatAfter401);
    bool CredentialsFor401();

    int FResponseCode = 0;
    std::string FResponseText;
    std::string FRequestUserName, FRequestPassword;
};

}  // namespace kv::net
