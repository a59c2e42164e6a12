// The page's icon, as the page declares it. The browser fetches icons for its own window only, so
// the page loads the declared icon itself (through the same request road as its other images) and
// draws it into the format asked for.
#include "webview/webview.h"

#include "base/base64.h"

namespace kv::platform {

namespace {

constexpr const char* kDeclaredIcon = "document.querySelector('link[rel~=\"icon\" i][href]')";

// Runs to the icon's image as Base64 of the format's bytes, or "" when there is none to read: no
// icon, one that does not load or decode, or one of another origin (the page may not read it).
std::string FaviconImageScript(TFaviconImageFormat format) {
    const std::string type = format == TFaviconImageFormat::Jpeg ? "image/jpeg" : "image/png";
    return std::string("(async function() { var link = ") + kDeclaredIcon +
           "; if (!link || !link.href) return '';"
           " var image = new Image(); image.src = link.href;"
           " try { await image.decode(); } catch (e) { return ''; }"
           " var canvas = document.createElement('canvas');"
           " canvas.width = image.naturalWidth; canvas.height = image.naturalHeight;"
           " if (!canvas.width || !canvas.height) return '';"
           " var context = canvas.getContext('2d');" +
           // JPEG has no transparency: transparent parts become white, not black.
           (format == TFaviconImageFormat::Jpeg
                ? " context.fillStyle = '#fff'; context.fillRect(0, 0, canvas.width, canvas.height);"
                : "") +
           " context.drawImage(image, 0, 0);"
           " try { return canvas.toDataURL('" + type + "').split(',')[1] || ''; } catch (e) { return ''; } })()";
}

// The string a script ran to, or empty (with failure when the call itself failed).
void CompleteWithString(const json& result, const std::string& error, bool base64,
                        const TWebView::TBytesCompleted& completion) {
    if (!error.empty()) {
        completion(E_FAIL, std::string());
        return;
    }
    std::string text;
    if (!result.contains("exceptionDetails") && result.contains("result") && result["result"].contains("value") &&
        result["result"]["value"].is_string())
        text = result["result"]["value"].get<std::string>();
    completion(S_OK, base64 ? base::Base64Decode(text) : text);
}

}  // namespace

HRESULT TWebView::GetFaviconUri(TBytesCompleted completion) {
    if (!Usable()) return HRESULT_INVALID_STATE;
    const std::string script = std::string("(function() { var link = ") + kDeclaredIcon +
                               "; return link && link.href ? link.href : ''; })()";
    Send("Runtime.evaluate", {{"expression", script}, {"returnByValue", true}},
         [completion](const json& result, const std::string& error) {
             CompleteWithString(result, error, false, completion);
         });
    return S_OK;
}

HRESULT TWebView::GetFavicon(TFaviconImageFormat format, TBytesCompleted completion) {
    if (!Usable()) return HRESULT_INVALID_STATE;
    Send("Runtime.evaluate",
         {{"expression", FaviconImageScript(format)}, {"returnByValue", true}, {"awaitPromise", true}},
         [completion](const json& result, const std::string& error) {
             CompleteWithString(result, error, true, completion);
         });
    return S_OK;
}

}  // namespace kv::platform
