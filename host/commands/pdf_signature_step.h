#pragma once

#include <functional>
#include <string>

#include "host/commands/action_areas.h"

namespace kv::host {

// The signing area's step for the PDFs the program hands out: the seller setting
// "CompanyPDFSignature" (Base64 of the settings' JSON as stored, or the JSON itself) is read into
// TPDFSigning and the PDF signed with TPDFileSignatureClass; settings without a certificate source
// leave it unsigned. Failures raise pdfsign::TPDFileSignatureException (a std::runtime_error) with
// the reason. What a signature had to go without (revocation data of an unreachable responder) is
// told through Notify: by default a warning message box.
class TPDFSignatureStep : public IPDFSignatureStep {
public:
    explicit TPDFSignatureStep(std::function<void(const std::string&)> notify = {});
    void SignPDFFile(const std::string& fileName, const std::string& companyPDFSignature) override;
    void SignPDFBytes(std::string& pdf, const std::string& companyPDFSignature) override;

private:
    std::function<void(const std::string&)> FNotify;
};

// The settings' JSON of the stored setting: Base64 text is decoded, JSON (starting with "{") kept.
std::string PDFSignatureSettingsJSON(const std::string& companyPDFSignature);

}  // namespace kv::host
