// Printing the page to PDF, capturing it as an image and reading its icon: the waiting forms sleep
// on the event loop while the browser works, so page events, requests and messages go on meanwhile.
#include "host/browser/edge_browser_wrapper.h"

#include "base/exceptions.h"
#include "base/stream.h"

#include <fstream>
#include <memory>

namespace kv::host {

namespace pf = kv::platform;

namespace {

// What a completion hands back; shared so a completion after the time-out writes here only.
struct TBytesResult {
    // Zero while the work is running. The waiting side sleeps on this flag, so it must be set
    // after the other two fields are filled.
    TCompletionFlag Done{0};
    bool Success = false;
    std::string Bytes;
};

// The stream is closed before its state is read, because buffered bytes may reach the disk only
// then and a full disk would otherwise go unnoticed. If opening failed, the write does nothing and
// good() is false as well.
bool WriteWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return out.good();
}

}  // namespace

// Gives the settings used when a capture is saved as PDF. They are only a starting point that the
// caller may change; without a page there are none.
std::optional<pf::TPrintSettings> TEdgeBrowserWrapper::CreatePrintSettings() {
    if (!WebViewCreated()) return std::nullopt;
    pf::TPrintSettings settings;
    settings.Landscape = true;
    settings.PrintBackgrounds = true;
    // The document templates set their page with CSS; that size and orientation win.
    settings.PreferCSSPageSize = true;
    return settings;
}

// Turns a browser call with a completion into a waiting one. start receives the completion and
// returns whether the call was accepted; bytes is changed only on success. A refused start, a
// time-out and a failed completion all give false, and only the refused start is sure to have its
// code recorded here.
bool TEdgeBrowserWrapper::WaitForBytes(const std::function<HRESULT(pf::TWebView::TBytesCompleted)>& start,
                                       std::string& bytes) {
    auto result = std::make_shared<TBytesResult>();
    HRESULT hr = start([result](HRESULT code, const std::string& data) {
        result->Success = pf::Succeeded(code);
        result->Bytes = data;
        result->Done = 1;
    });
    // A call that was refused may never run its completion, so waiting for it would only use up
    // the whole time-out.
    if (!RecordResult(hr)) return false;
    WaitForFlagProcessingMessages(result->Done, ScriptTimeoutMs);
    if (result->Done == 0 || !result->Success) return false;
    bytes = std::move(result->Bytes);
    return true;
}

// Shared by the waiting PDF methods. A null printSettings means the defaults of TPrintSettings,
// not the landscape settings of CreatePrintSettings.
bool TEdgeBrowserWrapper::PrintToBytes(const pf::TPrintSettings* printSettings, std::string& bytes) {
    if (!WebViewCreated()) return false;
    const pf::TPrintSettings settings = printSettings ? *printSettings : pf::TPrintSettings{};
    return WaitForBytes([&](pf::TWebView::TBytesCompleted done) { return DefaultInterface()->PrintToPdf(settings, done); },
                        bytes);
}

// The file is opened only after the browser has delivered the PDF, so a failed or timed-out print
// leaves an existing file as it was.
bool TEdgeBrowserWrapper::PrintToPdf(const std::string& ResultFilePath,
                                     const pf::TPrintSettings* printSettings) {
    std::string bytes;
    return PrintToBytes(printSettings, bytes) && WriteWholeFile(ResultFilePath, bytes);
}

// With an Event this returns at once and the file is written in the completion; without one it
// falls back to the waiting form. In the event form, true says only that there was a page to ask.
// The outcome of the print and of the writing arrives as the event's success argument.
bool TEdgeBrowserWrapper::PrintToPdf(const TPdfFileCreatedEvent& Event, const std::string& ResultFilePath,
                                     const pf::TPrintSettings* printSettings) {
    if (!WebViewCreated()) return false;
    if (!Event) return PrintToPdf(ResultFilePath, printSettings);
    const pf::TPrintSettings settings = printSettings ? *printSettings : pf::TPrintSettings{};
    // The completion may run after the wrapper is gone. The file is still written then, since that
    // needs only captured copies, but the event passes this and is therefore raised only while the
    // token exists and is true.
    std::weak_ptr<bool> alive = FWrapperAlive;
    HRESULT hr = DefaultInterface()->PrintToPdf(
        settings, [this, alive, Event, ResultFilePath](HRESULT code, const std::string& pdf) {
            const bool success = pf::Succeeded(code) && WriteWholeFile(ResultFilePath, pdf);
            if (auto token = alive.lock(); token && *token) Event(this, success, ResultFilePath);
        });
    RecordResult(hr);
    return true;
}

// Memory and file streams are emptied first, because writing from position 0 does not shorten
// them: 300 new bytes over 500 old ones would leave 200 old bytes behind the PDF. Other kinds of
// stream keep such a rest. The emptying comes before the print, so a failed print leaves those two
// kinds empty.
bool TEdgeBrowserWrapper::PrintToPdfStream(kv::base::TStream& Stream,
                                           const pf::TPrintSettings* printSettings) {
    if (auto* memory = dynamic_cast<kv::base::TMemoryStream*>(&Stream)) memory->SetSize(0);
    if (auto* file = dynamic_cast<kv::base::TFileStream*>(&Stream)) file->SetSize(0);
    std::string bytes;
    if (!PrintToBytes(printSettings, bytes)) return false;
    Stream.SetPosition(0);
    return Stream.Write(bytes.data(), bytes.size()) == bytes.size();
}

bool TEdgeBrowserWrapper::ShowPrintUI(bool) {
    // The bool parameter has no effect. The script is started without waiting, so true means that
    // the browser accepted it, not that anything was printed.
    if (!WebViewCreated()) return false;
    // Chromium has one print dialog of its own; the page opens it.
    return ExecuteScriptNoRes("window.print();");
}

// Any format other than PNG is captured as JPEG, so callers have to sort out PDF before they come
// here.
bool TEdgeBrowserWrapper::CaptureToBytes(TEdgePreviewFormat PreviewFormat, std::string& bytes) {
    const pf::TCapturePreviewFormat format =
        PreviewFormat == TEdgePreviewFormat::PNG ? pf::TCapturePreviewFormat::Png : pf::TCapturePreviewFormat::Jpeg;
    return WaitForBytes([&](pf::TWebView::TBytesCompleted done) { return DefaultInterface()->CapturePreview(format, done); },
                        bytes);
}

// Despite its name this waits for the image, while messages go on. The stream is touched only
// after a successful capture and is not shortened, so it should be empty if it held more than the
// new image.
bool TEdgeBrowserWrapper::CapturePreviewASync(kv::base::TStream& Stream, TEdgePreviewFormat PreviewFormat) {
    if (!WebViewCreated()) return false;
    if (PreviewFormat == TEdgePreviewFormat::PDF) throw kv::base::Exception("PDF not supported here.");
    std::string bytes;
    if (!CaptureToBytes(PreviewFormat, bytes)) return false;
    Stream.SetPosition(0);
    return Stream.Write(bytes.data(), bytes.size()) == bytes.size();
}

bool TEdgeBrowserWrapper::CapturePreviewASync(const std::string& AFilename, TEdgePreviewFormat PreviewFormat) {
    if (!WebViewCreated()) return false;
    // PDF is the one format the capture call cannot produce, so it goes through the printer, with
    // the landscape settings and backgrounds of CreatePrintSettings.
    if (PreviewFormat == TEdgePreviewFormat::PDF) {
        const std::optional<pf::TPrintSettings> settings = CreatePrintSettings();
        return PrintToPdf(AFilename, settings ? &*settings : nullptr);
    }
    std::unique_ptr<kv::base::TFileStream> file;
    // The file is created before the capture, so a path that cannot be written gives false without
    // asking the browser. It also means that an empty file remains when the capture itself fails.
    try {
        file = std::make_unique<kv::base::TFileStream>(AFilename, kv::base::TFileMode::fmCreate);
    } catch (const kv::base::EStreamError&) {
        return false;
    }
    return CapturePreviewASync(*file, PreviewFormat);
}

// Returns null without a page, on a failed or timed-out call and also when the browser reports
// success with no bytes, so a caller never receives an empty stream. The caller owns the stream.
std::unique_ptr<kv::base::TMemoryStream> TEdgeBrowserWrapper::GetFavIcon(TEdgeFavIconFormat Format) {
    if (!WebViewCreated()) return nullptr;
    const pf::TFaviconImageFormat format =
        Format == TEdgeFavIconFormat::faviconJPEG ? pf::TFaviconImageFormat::Jpeg : pf::TFaviconImageFormat::Png;
    std::string bytes;
    if (!WaitForBytes([&](pf::TWebView::TBytesCompleted done) { return DefaultInterface()->GetFavicon(format, done); },
                      bytes) ||
        bytes.empty())
        return nullptr;
    return std::make_unique<kv::base::TMemoryStream>(std::move(bytes));
}

std::string TEdgeBrowserWrapper::FavIconURI() {
    if (!WebViewCreated()) return std::string();
    std::string uri;
    // The result can be ignored: WaitForBytes leaves uri untouched on failure, so the answer is
    // then the empty string.
    WaitForBytes([&](pf::TWebView::TBytesCompleted done) { return DefaultInterface()->GetFaviconUri(done); }, uri);
    return uri;
}

}  // namespace kv::host
