// Saving a document as PDF, e-invoice or hybrid file in the main window's save dialogs.
#include "host/commands/document_output_actions.h"

#include "host/einvoice/einvoice_reader.h"
#include "host/browser/await.h"
#include "host/commands/command_host.h"
#include "host/windows/pdf_creator_window.h"
#include "host/commands/reply_scripts.h"
#include "host/browser/ui_origin.h"
#include "host/commands/web_message_commands.h"

#include "appdata/db_handler.h"
#include "base/base64.h"
#include "base/exceptions.h"
#include "base/file_routines.h"
#include "base/message_box.h"
#include "base/shell_execute.h"
#include "base/url_encoding.h"

#include <charconv>
#include <filesystem>
#include <fstream>

namespace kv::host {

namespace {

// The save dialog's template for every e-invoice target, PDF or XML; plain PDFs and delivery notes
// pass an empty template instead.
constexpr const char* kValidatorTemplate = "KoSITValidator";

// The message's first item without the blank the command leaves before it (" 12").
std::string TrimmedId(const std::string& text) {
    // For " 12" first is 1 and the last non-blank is 2, so two characters from index 1 give "12".
    // Text that is empty or all blanks returns early, because substr with npos as its start would
    // throw.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// The record number of the id; 0 when it is none.
std::int64_t NumberOf(const std::string& id) {
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), value);
    // The digits must reach the end of the text: "12" gives 12, while "12a" stops at the "a" and
    // gives 0. Empty text and a number too large for 64 bits set an error code and give 0 as well.
    return error == std::errc() && end == id.data() + id.size() ? value : 0;
}

// Writes bytes beside the target and renames them into place, so the file is whole or untouched.
void WriteFileWhole(const std::string& fileName, const std::string& bytes) {
    // The part file lies in the target's own folder, so the rename stays within one file system
    // and replaces an existing target in one step.
    const std::string part = fileName + ".part";
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the last buffered bytes. A full disk may only show here, so the stream is
    // tested after the close and not before it.
    out.close();
    std::error_code error;
    if (out) std::filesystem::rename(part, fileName, error);
    if (!out || error) {
        // This overload reports through the error code and does not throw, so a part file that
        // cannot be removed never hides the exception below.
        std::filesystem::remove(part, error);
        throw kv::base::Exception(FileNotWritableText(fileName));
    }
}

}  // namespace

std::string FileNotWritableText(const std::string& fileName) {
    return fileName +
           " kann nicht zum Schreiben geöffnet werden. Die Datei ist in einer anderen Anwendung geöffnet "
           "oder Sie verfügen nicht über die erforderlichen Rechte.";
}

bool TDocumentOutputActions::ChooseTarget(kv::base::TMySaveDialog& dialog, const std::string& proposal,
                                          const std::string& templ) {
    dialog.SetFileName(proposal);
    dialog.Template = templ;
    if (!FMain.ExecuteDialog(dialog)) return false;
    const std::string fileName = dialog.FileName();
    // Only an existing target is tested here. For a new file name, a folder without write access
    // shows up later, as the exception of WriteFileWhole.
    if (std::filesystem::exists(fileName) && !kv::base::IsFileWritable(fileName)) {
        kv::base::ShowMsgBox(FileNotWritableText(fileName), "Kalvora", kv::base::mtError, kv::base::mbOK);
        return false;
    }
    return true;
}

void TDocumentOutputActions::SavePDF(TWebMessageContext& context) {
    const bool plain = context.vS.find("CreatePDF: ") != std::string::npos ||
                       context.vS.find("CreateDeliveryNote: ") != std::string::npos;
    // Read only on the hybrid path: the plain commands also end up with ProfileXRechnung3 here,
    // but never use it.
    const char* profile =
        context.vS.find("CreatePDFZUGFeRD: ") != std::string::npos ? ProfileEN16931 : ProfileXRechnung3;
    const std::string typeName = DocumentTypeFileName(context.PDFArguments[1], true);
    auto& dialog = FMain.PDFTargetDialog();
    // Stands before the try block, so a cancelled dialog sends no script to the page and marks no
    // failure.
    if (!ChooseTarget(dialog, typeName + context.PDFArguments[2] + ".pdf", plain ? "" : kValidatorTemplate))
        return;
    const std::string fileName = dialog.FileName();
    const std::string id = TrimmedId(context.IDstring);
    try {
        FMain.ReplyScript(context, BlockScript("PDF-Datei wird erstellt..."));
        // The delivery note is told apart by its file name text alone, so this literal must stay
        // equal to what DocumentTypeFileName returns for it.
        const std::string pdf = PrintDocument(id, typeName == "Lieferschein");
        // These defaults hold when no check is asked for: ValidateIfAsked then changes neither, so
        // a hybrid's XML is stored and the success text carries no note.
        context.Validated = true;
        context.xS.clear();
        if (plain) {
            WriteFileWhole(fileName, pdf);
            SignPDFFile(fileName);
        } else {
            // The hybrid is made before anything is written: an invoice the rules refuse leaves no file.
            std::string hybrid;
            Creator().CreateEInvoicePDF(hybrid, profile, id, kv::base::Base64Encode(pdf));
            WriteFileWhole(fileName, hybrid);
            SignPDFFile(fileName);
            // Runs after signing, so the validator reads the file exactly as the user receives it.
            // The XML stored below is likewise read back from that signed file.
            ValidateIfAsked(context, dialog, fileName);
            if (context.Validated)
                FMain.DbHandler().SetDocumentAsXML(NumberOf(id), TEInvoiceTest::GetXMLFromPDF(fileName));
        }
        FMain.DbHandler().SetDocumentSeen(NumberOf(id));
        FMain.ReplyScript(context, DocumentOutputScript(id, "PDF-Datei erfolgreich erstellt." + context.xS, "success"));
        kv::base::OpenDocument(fileName, true);
    } catch (const std::exception& error) {
        // ReportFailure answers the page first and sets ErrorReported, then the rethrow passes the
        // same exception on to the caller.
        ReportFailure(context, id, std::string("PDF-Datei konnte nicht erstellt werden. ") + error.what());
        throw;
    }
}

void TDocumentOutputActions::SaveXML(TWebMessageContext& context) {
    const char* profile =
        context.vS.find("CreateXMLZUGFeRD: ") != std::string::npos ? ProfileEN16931 : ProfileXRechnung3;
    const std::string typeName = DocumentTypeFileName(context.XMLArguments[1], false);
    auto& dialog = FMain.XMLTargetDialog();
    if (!ChooseTarget(dialog, typeName + context.XMLArguments[2] + ".xml", kValidatorTemplate)) return;
    const std::string fileName = dialog.FileName();
    const std::string id = TrimmedId(context.IDstring);
    try {
        FMain.ReplyScript(context, BlockScript("XML-Datei wird erstellt..."));
        std::string xml;
        Creator().CreateEInvoiceXML(xml, profile, id);
        WriteFileWhole(fileName, xml);
        context.Validated = true;
        context.xS.clear();
        ValidateIfAsked(context, dialog, fileName);
        FMain.ReplyScript(context, DocumentOutputScript(id, "XML-Datei erfolgreich erstellt." + context.xS, "success"));
        kv::base::OpenDocument(fileName, true);
        FMain.DbHandler().SetDocumentSeen(NumberOf(id));
        // Stores the XML still held in memory, whatever the validator said; SavePDF stores it only
        // while context.Validated is true.
        FMain.DbHandler().SetDocumentAsXML(NumberOf(id), xml);
    } catch (const std::exception& error) {
        ReportFailure(context, id, std::string("XML-Datei konnte nicht erstellt werden. ") + error.what());
        throw;
    }
}

void TDocumentOutputActions::ReportFailure(TWebMessageContext& context, const std::string& id,
                                           const std::string& text) {
    // Set before the script is sent, so the failure counts as reported even if the sending window
    // is already gone.
    context.ErrorReported = true;
    FMain.ReplyScript(context, DocumentOutputScript(id, text, "error"));
}

std::string TDocumentOutputActions::PrintDocument(const std::string& id, bool deliveryNote) {
    TPDFCreatorWnd* window = FMain.PDFCreatorWnd();
    if (!window) throw kv::base::Exception("Das PDF-Fenster ist noch nicht bereit.");
    // The address must be set before ShowModal. For id "12" and a delivery note, it ends in
    // "/showdocument.php?ID=12&type=PDF&DeliveryNote=create".
    window->requestURL = std::string(UIOrigin) + "/showdocument.php?ID=" + kv::base::URLEncodeText(id) +
                         "&type=PDF" + (deliveryNote ? "&DeliveryNote=create" : "");
    window->ShowModal();
    // An empty stream is the only sign of a failed print checked here; throwing keeps an empty PDF
    // from being written or embedded.
    if (window->DestStream.Size() == 0)
        throw kv::base::Exception("Die Seite des Dokuments konnte nicht geladen werden.");
    return window->DestStream.Bytes();
}

// Built anew for each document, so it uses the project that is open at that moment. The setup
// points to this object's FMessages, so the creator must not outlive this object.
TEInvoiceCreator TDocumentOutputActions::Creator() {
    const std::string& ui = FMain.StartUIRootFolder();
    TEInvoiceSetup setup;
    setup.ProjectFileName = FMain.ProjectFileName();
    setup.UIRootFolder = ui;
    setup.CGIProgram = PHPCGIPath(ui);
    setup.Messages = &FMessages;
    // The page stays covered while the script runs, and the window keeps working.
    setup.RunScript = RunProcessingMessages;
    return TEInvoiceCreator(setup);
}

void TDocumentOutputActions::SignPDFFile(const std::string& fileName) {
    // The seller setting is read at each signing, so a change applies from the next file on.
    FMain.PDFSignatureStep().SignPDFFile(fileName, FMain.DbHandler().GetSellerSetting("CompanyPDFSignature"));
}

void TDocumentOutputActions::ValidateIfAsked(TWebMessageContext& context, const kv::base::TMySaveDialog& dialog,
                                             const std::string& fileName) {
    // Tag 1 is the ticked check box; otherwise the caller's defaults in context stay as they are.
    if (dialog.Tag != 1) return;
    // Without a browser the validator neither covers nor uncovers the page, so the overlay of the
    // running save stays up. The false keeps a passing report from opening a pop-up.
    context.Validated = FValidator.RunKositValidator(fileName, nullptr, false);
    context.xS = std::string(" ") + (context.Validated ? SXMLValidated : SXMLNotValid);
}

}  // namespace kv::host
