// "ChangePDFSignatureSettings": the settings page's PDF signature settings edited in their dialog.
#include "host/commands/pdf_signature_settings_action.h"

#include "appdata/script_quoting.h"
#include "base/base64.h"
#include "host/browser/edge_browser_wrapper.h"
#include "host/commands/command_host.h"
#include "host/commands/web_message_context.h"
#include "pdfsign/ui/pdf_options_dlg.h"

#include <nlohmann/json.hpp>

namespace kv::host {

namespace {

// The settings field's value, or nothing when the page does not hold the field: the action runs
// deferred, so the page that sent it may have been left meanwhile (or not answer at all). Its
// result is read as JSON, where only a string is a field's value; as text, a missing field would
// read as the word "null".
std::optional<std::string> SettingsFieldValue(TEdgeBrowserWrapper& browser) {
    const auto result =
        nlohmann::json::parse(browser.ExecuteScript("$(\"#CompanyPDFSignature\").val();", false), nullptr, false);
    if (!result.is_string()) return std::nullopt;
    return result.get<std::string>();
}

}  // namespace

std::optional<std::string> EditPDFSignatureField(const std::string& fieldValue,
                                                 const TPDFSignatureDialogRun& runDialog) {
    pdfsign::TPDFSigning settings;
    if (!fieldValue.empty()) settings.LoadFromJSON(base::Base64Decode(fieldValue));
    if (!runDialog(settings)) return std::nullopt;
    return base::Base64Encode(settings.SaveToJSON());
}

void ChangePDFSignatureSettingsAction(ICommandHost& main, TWebMessageContext& context) {
    if (!main.IsLiveBrowser(context.EdgeBrowser)) return;
    const std::optional<std::string> field = SettingsFieldValue(*context.EdgeBrowser);
    if (!field) return;
    const std::string project = main.ProjectFileName();
    const auto changed = EditPDFSignatureField(*field, [&project](pdfsign::TPDFSigning& settings) {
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
