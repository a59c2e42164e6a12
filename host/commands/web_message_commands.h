#pragma once

// The commands layer of the host: the table of the web messages a page may post (below), what one
// message hands to its action (web_message_context.h), the reply scripts, the seams of the action
// areas (action_areas.h) and of the window that carries the actions out (command_host.h), and the
// actions behind them: document output, e-invoice checks, mail, settings and PDF signing. What it
// may assume of the layers below: the browser, e-invoice, windows and instance layers; the main
// window above plugs the actions in and dispatches each message to one of them.

#include "host/commands/web_message_context.h"

#include <optional>
#include <string>
#include <string_view>

namespace kv::host {

// The commands a page may post to the program, one per row of the command table, in table order.
enum class TWebCommand {
    Quit,
    OnlineUpdateExecute,
    NewDatabase,
    OpenDatabase,
    OpenNamedDatabase,
    BuyersExport,
    ProductsExport,
    ClosenewWindow,
    ClosenewWindowAndShowErrorMessage,
    BuyerIntoDocument,
    ProductIntoDocument,
    CreatePDF,
    CreateXML,
    GetSourceCode,
    KositValidator,
    XsdValidator,
    VisualizePDFXML,
    OAuth2ManageApps,
    TestEMail,
    SendMail,
    Preview,
    EmbeddedDocumentDownload,
    ChangePDFSignatureSettings,
    DocumentsExport,
    RepairInstallation
};

// The command of one message, with the arguments cut out of it.
struct TMatchedWebMessage {
    TWebCommand Command;
    // The file name of "OpenDatabase: <path>" (for the open dialog); empty for other commands.
    std::string OpenFileName;
};

// Finds the one command a message text carries and fills the context's arguments (vS, IDstring,
// the PDF and XML argument lists). A row compared by equality needs the whole text; every other row
// needs its command text at the very start of the message, so text a page merely quotes (a mail
// body holding a command word) starts nothing. The first matching row wins; none gives nullopt.
std::optional<TMatchedWebMessage> MatchWebMessage(const std::string& text, TWebMessageContext& context);

// The text after the first ":" of text (empty when there is none).
std::string TextAfterFirstColon(std::string_view text);

// The German name of a document type in file names ("Invoice" -> "Rechnung"); others unchanged.
// Delivery notes have a name only for PDF files.
std::string DocumentTypeFileName(const std::string& documentType, bool forPDF);

}  // namespace kv::host
