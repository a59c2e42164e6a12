// The creation of an e-invoice by the UI folder's script, and the messages it shows on failure.
#include "host/einvoice/einvoice_creation.h"

#include "base/message_box.h"
#include "base/name_value_lists.h"
#include "host/einvoice/cgi_reply.h"
#include "host/einvoice/script_parameter_names.h"

namespace kv::host {
namespace {

// Both public calls go through one private routine, which gathers the script's parameters, has
// php-cgi run the script and lets the reply's body out only after its checks. The checks run in a
// fixed order: time limit, any output, status, content type. The first that fails raises
// EEInvoiceError, and just the status check also shows its text through the message interface.
// Nothing is kept between calls, since the setup is only read.
constexpr const char* kScriptName = "zugferdcreate.php";
constexpr const char* kGenerator = "Kalvora 1.21 ";
constexpr const char* kVersion = "1.21";

}  // namespace

void TMsgBoxEInvoiceMessages::ShowError(const std::string& text) {
    base::ShowMsgBox(text, "Kalvora", base::mtError, base::mbOK);
}

void TEInvoiceCreator::CreateEInvoiceXML(std::string& xml, const std::string& profile,
                                         const std::string& id) const {
    // The assignment happens after Run returns, so a call that raises leaves the caller's string
    // as it was.
    xml = Run(profile, id, nullptr, "text/xml");
}

void TEInvoiceCreator::CreateEInvoicePDF(std::string& pdf, const std::string& profile, const std::string& id,
                                         const std::string& pdfBase64) const {
    pdf = Run(profile, id, &pdfBase64, "application/pdf");
}

std::string TEInvoiceCreator::Run(const std::string& profile, const std::string& id,
                                  const std::string* pdfBase64, const char* contentType) const {
    base::TStringList params;
    base::SetStringsValue(params, ScriptParameter::Database, FSetup.ProjectFileName);
    // The pointer is null for the XML call, so the script gets no PDFFile entry at all rather than
    // an empty one.
    if (pdfBase64) base::SetStringsValue(params, ScriptParameter::PDFFile, *pdfBase64);
    base::SetStringsValue(params, ScriptParameter::Generator, kGenerator);
    base::SetStringsValue(params, ScriptParameter::Version, kVersion);
    base::SetStringsValue(params, ScriptParameter::ID, id);
    base::SetStringsValue(params, ScriptParameter::Type, profile);

    std::string script = FSetup.UIRootFolder;
    if (!script.empty() && script.back() != '/') script += '/';
    script += kScriptName;

    TCGIOutput output;
    bool produced = false;
    const auto run = [&] { produced = RunCGIProgram(script, FSetup.CGIProgram, params, output, FSetup.TimeLimit); };
    try {
        // The job captures this function's locals by reference, so RunScript must not return
        // before the job has ended.
        if (FSetup.RunScript)
            FSetup.RunScript(run);
        else
            run();
    } catch (const CGITimeLimitException& timeLimit) {
        // Only the time limit is turned into EEInvoiceError here; other exceptions of the run pass
        // through unchanged.
        throw EEInvoiceError(CGIRunFailedText(timeLimit));
    }
    // Nothing on standard output: what the script said on standard error is the best reason.
    if (!produced) throw EEInvoiceError(CGIRunFailedText(output.Errors));
    TCGIReply reply = ParseCGIReply(output.Output);
    std::string status = reply.Header("Status");
    // A missing Status header reads as an empty string and so counts as a refusal too.
    if (status.find("200") == std::string::npos) {
        std::string text = status + reply.Body;
        if (FSetup.Messages) FSetup.Messages->ShowError(text);
        throw EEInvoiceError(text);
    }
    std::string type = reply.Header("Content-Type");
    // The search is for a part of the value because the header keeps its leading blank and may
    // carry a charset, as in " text/xml; charset=utf-8".
    if (type.find(contentType) == std::string::npos)
        throw EEInvoiceError("Get incorrect Content-Type " + type);
    return reply.Body;
}

}  // namespace kv::host
