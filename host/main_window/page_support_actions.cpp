// Small actions that serve the pages themselves: closing a pop-up from inside it, passing a buyer or
// product from the edit pop-up to the document page, the page source, previews and embedded files.
#include "host/main_window/main_window.h"

#include "host/windows/popup_windows.h"
#include "host/commands/reply_scripts.h"

#include "appdata/base64.h"
#include "appdata/document_search.h"
#include "appdata/script_quoting.h"
#include "base/base64.h"
#include "base/file_routines.h"
#include "base/shell_execute.h"
#include "base/string_list.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace kv::host {

// The pointer is tested with IsLiveBrowser before use, because the sending window may have closed
// between the message and this action. The main browser is left out, so this action closes only
// the page pop-up or the edit window.
void TMain::CloseSendingWindowAction(TWebMessageContext& context, bool showError) {
    if (!IsLiveBrowser(context.EdgeBrowser) || context.EdgeBrowser == FMainEdgeBrowser.get()) return;
    if (FOpenPopup && context.EdgeBrowser == &FOpenPopup->Browser()) FOpenPopup->Close();
    if (FEditWindow && context.EdgeBrowser == &FEditWindow->Browser()) FEditWindow->Close();
    // The error text arrives in IDstring and is shown in the main page, since the window that sent
    // it has just been told to close.
    if (showError) FMainEdgeBrowser->ExecuteScriptNoRes(ErrorPopupScript(context.IDstring));
}

// Looks the buyer up by the ID in IDstring and makes it the selected entry of a select2 field in
// the main page. The edit window is closed first, so the result appears on the page behind it.
void TMain::BuyerIntoDocumentAction(TWebMessageContext& context) {
    if (FEditWindow) FEditWindow->Close();
    // With putinResponseHeaders the name is read from the "text" entry of the headers, and the
    // return value of the search is not needed.
    kv::base::TStringList query{"term=" + context.IDstring, "putinResponseHeaders=1"};
    kv::base::TStringList headers;
    kv::appdata::SearchBuyers(query, headers);
    const std::string text = headers.Values("text");
    // The message text picks the target field: with "_fromNewBuyer:" in it the choice goes to
    // #DocumentBuyersID, otherwise to #sDocumentBuyersID.
    const std::string field =
        context.vS.find("_fromNewBuyer:") != std::string::npos ? "#DocumentBuyersID" : "#sDocumentBuyersID";
    const std::string f = "$(\"" + field + "\")";
    // The order matters: .val() can select only an option that exists, so the new one is appended
    // first. Setting a value by script raises no event, hence the explicit change, and
    // select2:select hands the data to handlers that wait for a choice by the user.
    FMainEdgeBrowser->ExecuteScriptNoRes(
        f + ".val(null).trigger(\"change\");" + "var data = { id: " + context.IDstring +
        ", text: " + kv::appdata::QuoteJavaScriptString(text, '"') + " };" +
        "var newOption = new Option(data.text, data.id, false, false);" + f +
        ".append(newOption).trigger(\"change\");" + f + ".val(" +
        kv::appdata::QuoteJavaScriptString(context.IDstring, '"') + ");" + f + ".trigger(\"change\");" + f +
        ".trigger({ type:\"select2:select\", params:{data: data } });");
}

// Works like BuyerIntoDocumentAction, but takes the whole JSON answer of the search and lets the
// page pick the entry out of it.
void TMain::ProductIntoDocumentAction(TWebMessageContext& context) {
    if (FEditWindow) FEditWindow->Close();
    kv::base::TStringList query{"term=" + context.IDstring, "ID=find"};
    kv::base::TStringList headers;
    const std::string json = kv::appdata::SearchProducts(query, headers);
    const std::string f = "$(currentProductNameSelect2)";
    // The JSON travels as a quoted JavaScript string and is parsed in the page, where the first
    // element of its data array supplies id and text. currentProductNameSelect2 is a variable of
    // the page, so it stands in $() without quotes.
    FMainEdgeBrowser->ExecuteScriptNoRes(
        f + ".val(null).trigger(\"change\");" +
        "var data = " + kv::appdata::QuoteJavaScriptString(json, '\'') + ";" +
        "data = JSON.parse(data).data[0];" + "var newOption = new Option(data.text, data.id, false, false);" +
        f + ".append(newOption).trigger(\"change\");" + f + ".val(" +
        kv::appdata::QuoteJavaScriptString(context.IDstring, '"') + ");" + f + ".trigger(\"change\");" + f +
        ".trigger({ type:\"select2:select\", params:{data: data } });");
}

void TMain::GetSourceCodeAction(TWebMessageContext& context) {
    if (!IsLiveBrowser(context.EdgeBrowser)) return;
    // A text file, so the desktop opens it in its text editor rather than in a browser.
    context.vS = kv::base::NewTempFileName(".txt");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before OpenDocument passes it on.
    std::ofstream(context.vS, std::ios::binary) << context.EdgeBrowser->GetSource();
    kv::base::OpenDocument(context.vS, true);
}

// The empty address marks this as a pop-up of text: the message's own text becomes the HTML, and
// the empty bounds ask for no particular size.
void TMain::PreviewAction(TWebMessageContext& context) {
    ShowPopupModal("", context.vS, "Vorschau", {});
}

void TMain::EmbeddedDocumentDownloadAction(TWebMessageContext& context) {
    // Parsing with exceptions off yields a discarded value for malformed text. Like an array or a
    // number it is no object, so it is replaced by an empty one and the lookups below find nothing
    // instead of throwing.
    nlohmann::json file = nlohmann::json::parse(context.vS, nullptr, false);
    if (!file.is_object()) file = nlohmann::json::object();
    // A missing entry and one that is not a string both give an empty text.
    auto text = [&](const char* name) {
        auto it = file.find(name);
        return it != file.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    embeddedFileSaveDialog.SetFileName(text("filename"));
    if (!ExecuteDialog(embeddedFileSaveDialog)) return;
    const std::filesystem::path target = embeddedFileSaveDialog.FileName();
    // Written beside the target and renamed, so a failure leaves no half-written file.
    const std::filesystem::path part = target.string() + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        const std::string bytes = kv::base::Base64Decode(text("data"));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closed before the test, because buffered bytes may fail only when they are flushed, for
        // instance on a full disk.
        out.close();
        if (!out) {
            // The error_code form keeps a failing removal from throwing in place of the message
            // below.
            std::error_code ec;
            std::filesystem::remove(part, ec);
            throw kv::base::Exception(target.string() + " kann nicht geschrieben werden.");
        }
    }
    // Both names lie in the same folder, so "a.pdf.part" becomes "a.pdf" within one file system,
    // and an existing target is replaced in one step.
    std::filesystem::rename(part, target);
}

void TMain::ShowPopupModal(const std::string& url, const std::string& html, const std::string& caption,
                           const kv::platform::TRect& bounds) {
    TnewWindowWnd popup(*this);
    popup.url = url;
    popup.HTMLString = html;
    if (!caption.empty()) popup.Caption = caption;
    popup.RequestedBounds = bounds;
    // Pop-ups can nest, such as a preview asked for by an open pop-up. The outer one is remembered
    // and put back, because FOpenPopup must not keep pointing at this local object after the
    // return.
    TnewWindowWnd* previous = FOpenPopup;
    FOpenPopup = &popup;
    try {
        popup.ShowModal();
    } catch (...) {
        FOpenPopup = previous;
        throw;
    }
    FOpenPopup = previous;
}

void TMain::mainEdgeBrowserNewWindowRequested(TObject*, TNewWindowRequestedEventArgs& Args) {
    // Handled tells the browser to open no window of its own; from here on the request is answered
    // by one of the branches below.
    auto& args = Args.ArgsInterface();
    args.Handled = true;
    const std::string uri = args.Uri;
    std::weak_ptr<bool> alive = FAlive;
    if (!IsUIOriginAddress(uri)) {
        // Captures only the address and nothing of this window, so it needs no alive token.
        Await([uri] { kv::base::OpenDocument(uri, true); });
        return;
    }
    // && binds tighter than ||: "_fromNew" counts only together with buyeredit.php,
    // "_fromDocumentEdit" on any page. The search is for a part of the text, so
    // "referer=_fromNewBuyer" matches the first case too.
    const bool editRequest = (uri.find("buyeredit.php") != std::string::npos &&
                              uri.find("referer=_fromNew") != std::string::npos) ||
                             uri.find("referer=_fromDocumentEdit") != std::string::npos;
    if (!editRequest) {
        if (FOpenPopup) {
            FOpenPopup->Browser().ExecuteScriptNoRes("window.focus();");
            return;
        }
        Await([this, alive, uri] {
            if (auto token = alive.lock(); token && *token) ShowPopupModal(uri, "", "", {});
        });
        return;
    }
    if (FEditWindow && FEditWindow->Visible()) return;
    Await([this, alive, uri] {
        auto token = alive.lock();
        // Asked again here, since the main window or the edit window may have gone while this call
        // was waiting.
        if (!token || !*token || !FEditWindow) return;
        TOffScreenUse use(*this);
        FEditWindow->requestURL = uri;
        FEditWindow->ShowModal();
    });
}

}  // namespace kv::host
