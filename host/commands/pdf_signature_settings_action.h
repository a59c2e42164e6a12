#pragma once

#include <functional>
#include <optional>
#include <string>

#include "pdfsign/pdf_signing.h"

namespace kv::host {

class ICommandHost;
struct TWebMessageContext;

// "ChangePDFSignatureSettings": reads the settings page's hidden field "#CompanyPDFSignature"
// (Base64 of the settings' JSON), lets the user edit the settings in TPDFOptionsDlg and, when the
// dialog closes with OK, writes them back into the field (the page saves it with its form).
// Cancel changes nothing in the page. A field that is not Base64 of a JSON object raises; a page
// that does not hold the field (left before the deferred action ran) gets no dialog.
void ChangePDFSignatureSettingsAction(ICommandHost& main, TWebMessageContext& context);

// The part without browser: the field's new value for its old one, or nothing when the dialog
// (given the loaded settings, returning them edited) was cancelled.
using TPDFSignatureDialogRun = std::function<bool(pdfsign::TPDFSigning& settings)>;
std::optional<std::string> EditPDFSignatureField(const std::string& fieldValue,
                                                 const TPDFSignatureDialogRun& runDialog);

}  // namespace kv::host
