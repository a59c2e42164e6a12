#pragma once

#include <string>

#include "base/string_list.h"

namespace kv::host {

// The three e-invoice scripts of the UI folder that check and show a received invoice, and what the
// main window shows while and after one runs through the CGI runner.
enum class TEInvoiceScript { KositValidator, XsdValidator, DocumentReader };

struct TEInvoiceScriptInfo {
    const char* FileName;       // in the UI folder
    const char* BlockText;      // the waiting overlay of the sending page
    const char* CaptionPrefix;  // the report window's caption, followed by the file path
    bool TakesBaseDirectory;    // only the KoSIT validator gets "BaseDirectory"
};

const TEInvoiceScriptInfo& EInvoiceScriptInfo(TEInvoiceScript script);

// The script's parameters, in this order: "XMLFileName" when the file's extension in lower case is
// ".xml", else "PDFFileName", with the file; "Version" = "1.21"; and for the KoSIT validator
// "BaseDirectory" = baseDirectory (empty when the folder could not be made).
base::TStringList EInvoiceScriptParameters(TEInvoiceScript script, const std::string& fileName,
                                           const std::string& baseDirectory = {});

// The KoSIT validator's working folder: applicationDataFolder + "/KositValidator", created with all
// missing parents; empty when it cannot be created.
std::string KositBaseDirectory(const std::string& applicationDataFolder);

// The verdict of a validator reply, from its "X-Kalvora-Verdict" header value (as the reply reader
// gives it, with the blank after the colon): passed only for "pass". The phrase "Validation passed"
// in the body is for the reader; invoice text could produce it, the header it cannot.
bool ValidationPassed(const std::string& verdictHeaderValue);

}  // namespace kv::host
