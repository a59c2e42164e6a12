#pragma once

#include "webview/hresult.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kv::platform {

// Header lines of a request or response, in the order the browser gave them.
using THttpHeaders = std::vector<std::pair<std::string, std::string>>;

// What kind of resource a request loads; the numbering follows the runtime's resource contexts.
enum class TWebResourceContext : std::int32_t {
    All = 0, Document, Stylesheet, Image, Media, Font, Script, XmlHttpRequest, Fetch, TextTrack,
    EventSource, Websocket, Manifest, SignedExchange, Ping, CspViolationReport, Other
};

// Why a navigation failed, in the runtime's numbering.
enum class TWebErrorStatus : std::int32_t {
    Unknown = 0, ServerUnreachable = 6, Timeout = 7, ConnectionAborted = 9, HostNameNotResolved = 13,
    OperationCanceled = 14, UnexpectedError = 16
};

// Which browser process failed, in the runtime's numbering.
enum class TProcessFailedKind : std::int32_t { BrowserProcessExited = 0, RenderProcessExited = 1 };

struct TWebResourceRequest {
    std::string Uri;
    std::string Method;
    THttpHeaders Headers;
    // The body's exact bytes; empty optional when the request has none.
    std::optional<std::string> Content;
};

struct TWebResourceResponse {
    int StatusCode = 200;
    std::string ReasonPhrase;
    // Header lines "Name: value" joined by CR LF, as the runtime takes them.
    std::string Headers;
    std::optional<std::string> Content;
};

struct TWebResourceRequestedArgs {
    TWebResourceRequest Request;
    TWebResourceContext ResourceContext = TWebResourceContext::Other;
    // Set by a handler to answer the request; left empty the browser goes on by itself.
    std::optional<TWebResourceResponse> Response;
};

struct TNavigationStartingArgs {
    std::string Uri;
    std::uint64_t NavigationId = 0;
    bool IsUserInitiated = false;
    bool Cancel = false;
};

struct TNavigationCompletedArgs {
    bool IsSuccess = false;
    TWebErrorStatus WebErrorStatus = TWebErrorStatus::Unknown;
    std::uint64_t NavigationId = 0;
    // HTTP status of the document (0 when there was no response).
    int HttpStatusCode = 0;
};

struct TContentLoadingArgs {
    bool IsErrorPage = false;
    std::uint64_t NavigationId = 0;
};

// What a page asked of a new window (window.open's features), in screen pixels.
struct TWindowFeatures {
    bool HasPosition = false;  // left and top were given
    bool HasSize = false;      // width and height were given
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

struct TNewWindowRequestedArgs {
    std::string Uri;
    TWindowFeatures WindowFeatures;
    bool IsUserInitiated = false;
    bool Handled = false;
};

enum class TScriptDialogKind : std::int32_t { Alert = 0, Confirm = 1, Prompt = 2, BeforeUnload = 3 };

struct TScriptDialogOpeningArgs {
    std::string Uri;
    TScriptDialogKind Kind = TScriptDialogKind::Alert;
    std::string Message;
    std::string DefaultText;
    std::string ResultText;
    // Accepted dialogs answer OK (with ResultText for prompts); others answer Cancel.
    bool Accepted = false;
    void Accept() { Accepted = true; }
    // A visible browser shows its own dialog for it as well, in the page's window.
    bool BrowserAsksUser = false;
    // Leaves the answer to that dialog: the page gets what the user clicks there.
    void LetUserAnswer() { UserAnswers = BrowserAsksUser; }
    bool UserAnswers = false;
};

struct TWebMessageReceivedArgs {
    // The address of the page that posted the message.
    std::string Source;
    // The posted value as JSON text.
    std::string WebMessageAsJson;
    // The posted value when it is a string; E_INVALIDARG otherwise.
    HRESULT TryGetWebMessageAsString(std::string& text) const;
};

struct TPrintSettings {
    bool Landscape = false;
    bool PrintBackgrounds = false;
    double PageWidthInches = 8.27;
    double PageHeightInches = 11.69;
    double MarginTopInches = 0.4;
    double MarginBottomInches = 0.4;
    double MarginLeftInches = 0.4;
    double MarginRightInches = 0.4;
    double ScaleFactor = 1.0;
    bool ShouldPrintHeaderAndFooter = false;
    // A page size the document sets with CSS (@page size) wins over the size and orientation above.
    bool PreferCSSPageSize = false;
};

enum class TCapturePreviewFormat { Png = 0, Jpeg = 1 };
enum class TFaviconImageFormat { Png = 0, Jpeg = 1 };

// How pages of other origins may use a folder served under a virtual host name.
enum class THostResourceAccessKind { Deny = 0, Allow = 1, DenyCors = 2 };

struct TPoint {
    int X = 0;
    int Y = 0;
};

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

// Colour with alpha, as the runtime's colour record.
struct TWebViewColor {
    std::uint8_t A = 255;
    std::uint8_t R = 255;
    std::uint8_t G = 255;
    std::uint8_t B = 255;
};

}  // namespace kv::platform
