// "ChangePDFSignatureSettings": the settings page's PDF signature settings edited in their dialog.
#include "host/commands/pdf_signature_settings_action.h"

#include "appdata/script_quoting.h"
#include "base/base64.h"
#include "host/browser/edge_browser_wrapper.h"
#include "host/commands/command_host.h"
#include "host/commands/web_message_context.h"
#include "pdfsign/ui/pdf_options_dlg.h"

namespace kv::host {

std::optional<std::string> EditPDFSignatureField(const std::string& fieldValue,
                                                 const TPDFSignatureDialogRun& runDialog) {
    pdfsign::TPDFSigning settings;
    if (!fieldValue.empty()) settings.LoadFromJSON(base::Base64Decode(fieldValue));
    if (!runDialog(settings)) return std::nullopt;
    return base::Base64Encode(settings.SaveToJSON());
}

void ChangePDFSignatureSettingsAction(ICommandHost& main, TWebMessageContext& context) {
    if (!main.IsLiveBrowser(context.EdgeBrowser)) return;
    const std::string field = context.EdgeBrowser->ExecuteScript("$(\"#CompanyPDFSignature\").val();", true);
    const std::string project = main.ProjectFileName();
    const auto changed = EditPDFSignatureField(field, [&project](pdfsign::TPDFSigning& settings) {
        pdfsign::TPDFOptionsDlg dialog;
        dialog.ProjectFileName = project;
        dialog.PDFSigning = settings;
        const bool accepted = dialog.exec() == QDialog::Accepted;
        settings = dialog.PDFSigning;
        return accepted;
    });
    if (changed)
        main.ReplyScript(context, "$(\"#CompanyPDFSignature\").val(" +
                                      appdata::QuoteJavaScriptString(*changed, '"') + ");");
}

}  // namespace kv::host
