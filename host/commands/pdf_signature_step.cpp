// Signing the PDFs the program hands out by the seller's PDF signature setting.
#include "host/commands/pdf_signature_step.h"

#include "base/base64.h"
#include "base/message_box.h"
#include "pdfsign/pdfsign.h"

namespace kv::host {

namespace {

// Signs a PDF file or PDF bytes by the seller's stored setting. Both signing methods read the
// setting through this helper, run the signer and then pass the notices of its report to FNotify;
// if the signer throws, no notice is passed on.
pdfsign::TPDFSigning SettingsOf(const std::string& companyPDFSignature) {
    pdfsign::TPDFSigning signing;
    signing.LoadFromJSON(PDFSignatureSettingsJSON(companyPDFSignature));
    return signing;
}

}  // namespace

std::string PDFSignatureSettingsJSON(const std::string& companyPDFSignature) {
    const auto first = companyPDFSignature.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    // "{" is not in the Base64 alphabet, so the first character that is not blank tells both forms
    // apart.
    if (companyPDFSignature[first] == '{') return companyPDFSignature;
    return base::Base64Decode(companyPDFSignature);
}

TPDFSignatureStep::TPDFSignatureStep(std::function<void(const std::string&)> notify)
    : FNotify(std::move(notify)) {
    // An empty function is replaced here, so the signing methods can call FNotify without checking
    // it.
    if (!FNotify)
        FNotify = [](const std::string& text) {
            base::ShowMsgBox(text, "Kalvora", base::mtWarning, base::mbOK);
        };
}

void TPDFSignatureStep::SignPDFFile(const std::string& fileName, const std::string& companyPDFSignature) {
    pdfsign::TSigningReport report;
    pdfsign::TPDFileSignatureClass::DoSignPDF(fileName, SettingsOf(companyPDFSignature), &report);
    for (const auto& notice : report.Notices) FNotify(notice);
}

void TPDFSignatureStep::SignPDFBytes(std::string& pdf, const std::string& companyPDFSignature) {
    pdfsign::TSigningReport report;
    pdfsign::TPDFileSignatureClass::DoSignPDF(pdf, SettingsOf(companyPDFSignature), &report);
    for (const auto& notice : report.Notices) FNotify(notice);
}

}  // namespace kv::host
