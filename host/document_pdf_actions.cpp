/*
 * Turns a stored document into a PDF file at a path the user picks. SavePDF works on the arguments
 * already cut into the message context: they give the proposed file name and the address that the
 * PDF window loads, and the window leaves the finished bytes in DestStream. Those bytes go to disk
 * before the document is marked as seen, success is reported and the file is opened, so a failed
 * print or write leaves the mark unset.
 */
#include "host/document_pdf_actions.h"

#include "host/main_window.h"
#include "host/pdf_creator_window.h"
#include "host/reply_scripts.h"
#include "host/ui_origin.h"

#include "appdata/db_handler.h"
#include "base/exceptions.h"
#include "base/file_routines.h"
#include "base/message_box.h"
#include "base/shell_execute.h"

#include <charconv>
#include <filesystem>
#include <fstream>

namespace kv::host {

namespace {

// The id arrives with its leading blank, which from_chars would reject, so blanks are skipped
// first. The rest must be a number to its end: " 12" gives 12, while "12x", an empty text or an
// overflowing number gives 0.
std::int64_t NumberOf(const std::string& text) {
    std::size_t start = text.find_first_not_of(' ');
    std::int64_t value = 0;
    if (start == std::string::npos) return 0;
    auto [end, error] = std::from_chars(text.data() + start, text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

// Writes bytes beside the target and renames them into place, so the file is whole or untouched.
void WriteFileWhole(const std::string& fileName, const std::string& bytes) {
    const std::string part = fileName + ".part";
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // A failed open, write or final flush leaves the stream in a failed state, so this one check
    // after close covers all three.
    if (!out) {
        std::error_code ec;
        std::filesystem::remove(part, ec);
        throw kv::base::Exception(FileNotWritableText(fileName));
    }
    std::filesystem::rename(part, fileName);
}

}  // namespace

std::string FileNotWritableText(const std::string& fileName) {
    return fileName +
           " kann nicht zum Schreiben geöffnet werden. Die Datei ist in einer anderen Anwendung geöffnet "
           "oder Sie verfügen nicht über die erforderlichen Rechte.";
}

void TDocumentPdfActions::SavePDF(TWebMessageContext& context) {
    // The colon and blank belong to the prefix: the table also sends "CreatePDFZUGFeRD: " to this
    // command, and that must not pass as an ordinary PDF.
    const bool deliveryNote = context.vS.starts_with("CreateDeliveryNote: ");
    if (!deliveryNote && !context.vS.starts_with("CreatePDF: ")) {
        TNotAvailableActions::Tell(context);
        return;
    }
    const std::string typeName = DocumentTypeFileName(context.PDFArguments[1], true);
    auto& dialog = FMain.PDFSaveDialog;
    // With the items " 5", "DeliveryNote" and "LS-1" the proposed name is "LieferscheinLS-1.pdf".
    dialog.SetFileName(typeName + context.PDFArguments[2] + ".pdf");
    dialog.Template.clear();
    if (!FMain.ExecuteDialog(dialog)) return;
    const std::string fileName = dialog.FileName();
    // Checked before printing, so a locked file is reported at once; a path that does not exist
    // yet skips the check.
    if (std::filesystem::exists(fileName) && !kv::base::IsFileWritable(fileName)) {
        kv::base::ShowMsgBox(FileNotWritableText(fileName), "Kalvora", kv::base::mtError, kv::base::mbOK);
        return;
    }
    try {
        FMain.ReplyScript(context, BlockScript("PDF-Datei wird erstellt..."));
        TPDFCreatorWnd* window = FMain.PDFCreatorWnd();
        if (!window) throw kv::base::Exception("Das PDF-Fenster ist noch nicht bereit.");
        window->requestURL = std::string(UIOrigin) + "/showdocument.php?ID=" + context.IDstring +
                             "&type=PDF" + (typeName == "Lieferschein" ? "&DeliveryNote=create" : "");
        window->ShowModal();
        // DestStream is read only after the modal call has returned; an empty stream counts as a
        // failed load and must not replace the user's file.
        if (window->DestStream.Size() == 0)
            throw kv::base::Exception("Die Seite des Dokuments konnte nicht geladen werden.");
        WriteFileWhole(fileName, window->DestStream.Bytes());
        FMain.DbHandler().SetDocumentSeen(NumberOf(context.IDstring));
        FMain.ReplyScript(context, SuccessPopupScript("PDF-Datei erfolgreich erstellt." + context.xS));
        kv::base::OpenDocument(fileName, true);
    } catch (const std::exception& error) {
        FMain.ReportActionError(context,
                                std::string("PDF-Datei konnte nicht erstellt werden. ") + error.what());
        throw;
    }
}

}  // namespace kv::host
