// Small actions that serve the pages themselves: closing a pop-up from inside it, passing a buyer or
// product from the edit pop-up to the document page, the page source, previews and embedded files.
#include "host/commands/page_support_actions.h"

#include "host/browser/edge_browser_wrapper.h"
#include "host/commands/command_host.h"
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

namespace {

// Carries out small commands that pages send, each taking its input from the message context and
// acting through the command host. The buyer and product actions close the edit window, search for
// the record by its id and run a script that puts the first hit into the page's picker. The other
// actions close the sending window, open or preview content, or save an embedded file. Closing
// does nothing, and shows no error either, when the sending browser is gone or is the main one.
void CloseSendingWindow(ICommandHost& host, TWebMessageContext& context, bool showError) {
    if (!host.IsLiveBrowser(context.EdgeBrowser) || host.IsMainBrowser(context.EdgeBrowser)) return;
    host.CloseWindowOf(context.EdgeBrowser);
    // The text comes from the context, so the browser just closed is not touched again.
    if (showError) host.ExecuteScriptNoRes(ErrorPopupScript(context.IDstring));
}

}  // namespace

void CloseSendingWindowAction(ICommandHost& host, TWebMessageContext& context) {
    CloseSendingWindow(host, context, false);
}

void CloseSendingWindowWithErrorAction(ICommandHost& host, TWebMessageContext& context) {
    CloseSendingWindow(host, context, true);
}

void BuyerIntoDocumentAction(ICommandHost& host, TWebMessageContext& context) {
    host.CloseEditWindow();
    // The buyer's row of the search ({id, text, name}): the picker offers it as its own search does,
    // and the document takes the name from it.
    kv::base::TStringList query{"term=" + context.IDstring, "ID=find"};
    kv::base::TStringList headers;
    const std::string json = kv::appdata::SearchBuyers(query, headers);
    // Only a message containing "_fromNewBuyer:" fills "#DocumentBuyersID"; any other one goes to
    // "#sDocumentBuyersID".
    const std::string field =
        context.vS.find("_fromNewBuyer:") != std::string::npos ? "#DocumentBuyersID" : "#sDocumentBuyersID";
    const std::string f = "$(\"" + field + "\")";
    const std::string id = kv::appdata::QuoteJavaScriptString(context.IDstring, '"');
    // The picker is emptied, given the hit as a new option, and then sent both "change" and
    // "select2:select", so the page's handlers run as after a choice by hand. If the reply is
    // empty or holds no row, KvBuyerChoice gets just the id, for example {id: "42"}. The enclosing
    // function keeps the variables out of the page's global scope.
    host.ExecuteScriptNoRes("(function() {" + f + ".val(null).trigger(\"change\");" + "var reply = " +
                            kv::appdata::QuoteJavaScriptString(json, '\'') + ";" +
                            "var data = KvBuyerChoice((reply ? JSON.parse(reply).data || [] : [])[0] || {id: " + id +
                            "});" + "var newOption = new Option(data.text, data.id, false, false);" + f +
                            ".append(newOption).trigger(\"change\");" + f + ".val(" + id + ");" + f +
                            ".trigger(\"change\");" + f +
                            ".trigger({ type:\"select2:select\", params:{data: data } });})();");
}

void ProductIntoDocumentAction(ICommandHost& host, TWebMessageContext& context) {
    host.CloseEditWindow();
    kv::base::TStringList query{"term=" + context.IDstring, "ID=find"};
    kv::base::TStringList headers;
    const std::string json = kv::appdata::SearchProducts(query, headers);
    // The target is the element held in the page's own variable currentProductNameSelect2, not a
    // fixed id, so the page must have set it before this script runs.
    const std::string f = "$(currentProductNameSelect2)";
    host.ExecuteScriptNoRes(
        f + ".val(null).trigger(\"change\");" +
        "var data = " + kv::appdata::QuoteJavaScriptString(json, '\'') + ";" +
        "data = JSON.parse(data).data[0];" + "var newOption = new Option(data.text, data.id, false, false);" +
        f + ".append(newOption).trigger(\"change\");" + f + ".val(" +
        kv::appdata::QuoteJavaScriptString(context.IDstring, '"') + ");" + f + ".trigger(\"change\");" + f +
        ".trigger({ type:\"select2:select\", params:{data: data } });");
}

void GetSourceCodeAction(ICommandHost& host, TWebMessageContext& context) {
    if (!host.IsLiveBrowser(context.EdgeBrowser)) return;
    // A text file, so the desktop opens it in its text editor rather than in a browser.
    context.vS = kv::base::NewTempFileName(".txt");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // it is opened below.
    std::ofstream(context.vS, std::ios::binary) << context.EdgeBrowser->GetSource();
    kv::base::OpenDocument(context.vS, true);
}

void PreviewAction(ICommandHost& host, TWebMessageContext& context) {
    host.ShowPopupModal("", context.vS, "Vorschau", {});
}

void EmbeddedDocumentDownloadAction(ICommandHost& host, TWebMessageContext& context) {
    nlohmann::json file = nlohmann::json::parse(context.vS, nullptr, false);
    // Parsing does not throw here; text that is no JSON object is replaced by an empty object, so
    // the lookups below simply yield empty strings.
    if (!file.is_object()) file = nlohmann::json::object();
    auto text = [&](const char* name) {
        auto it = file.find(name);
        return it != file.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    kv::base::TMySaveDialog& dialog = host.EmbeddedFileDialog();
    dialog.SetFileName(text("filename"));
    if (!host.ExecuteDialog(dialog)) return;
    const std::filesystem::path target = dialog.FileName();
    // Written beside the target and renamed, so a failure leaves no half-written file.
    const std::filesystem::path part = target.string() + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        const std::string bytes = kv::base::Base64Decode(text("data"));
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so a full disk may show only now. The check must therefore
        // follow it; it also catches a file that could not be opened.
        out.close();
        if (!out) {
            std::error_code ec;
            // The overload with an error code does not throw, so a failed removal cannot displace
            // the message below.
            std::filesystem::remove(part, ec);
            throw kv::base::Exception(target.string() + " kann nicht geschrieben werden.");
        }
    }
    // Runs after the block has closed the stream, and replaces an existing target: "a.xml.part"
    // becomes "a.xml".
    std::filesystem::rename(part, target);
}

}  // namespace kv::host
