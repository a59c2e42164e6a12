// The e-invoice scripts of the UI folder that check and show a received invoice.
#include "host/einvoice/einvoice_scripts.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/folders.h"
#include "base/name_value_lists.h"
#include "host/einvoice/script_parameter_names.h"

namespace kv::host {

// Supplies what is needed to run an e-invoice script and to judge its reply. EInvoiceScriptInfo
// returns references to records that are built on the first call and live until the program ends,
// so callers may keep them. EInvoiceScriptParameters asks the same record whether the script takes
// a base directory, and KositBaseDirectory creates the folder intended for that parameter.
// ValidationPassed stands apart and looks at the header value alone.
const TEInvoiceScriptInfo& EInvoiceScriptInfo(TEInvoiceScript script) {
    static const TEInvoiceScriptInfo kosit{"KositValidator.php",
                                           "KositValidator wird ausgeführt, die Ausführung kann etwas Zeit beanspruchen...",
                                           "KoSIT Validator für ", true};
    static const TEInvoiceScriptInfo xsd{"XsdValidator.php", "Die Daten werden gelesen und validiert...",
                                         "Xsd Validator für ", false};
    static const TEInvoiceScriptInfo reader{"documentreader.php", "Die Daten werden gelesen und aufbereitet...",
                                            "Visualisierung für ", false};
    switch (script) {
        case TEInvoiceScript::KositValidator: return kosit;
        case TEInvoiceScript::XsdValidator: return xsd;
        // Leaves the switch for the return below it, which also covers a value outside the
        // enumerators.
        case TEInvoiceScript::DocumentReader: break;
    }
    return reader;
}

namespace {

// The extension with its dot, as the file-name routines take it: from the last "." of the name part.
std::string LowerCaseExtension(const std::string& fileName) {
    const auto nameStart = fileName.find_last_of('/');
    const auto dot = fileName.find_last_of('.');
    // A dot before the last slash belongs to a folder: in "/tmp/ordner.xml/rechnung" the dot is at
    // 11 and the slash at 15, so there is no extension.
    if (dot == std::string::npos || (nameStart != std::string::npos && dot < nameStart)) return {};
    std::string extension = fileName.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return extension;
}

}  // namespace

base::TStringList EInvoiceScriptParameters(TEInvoiceScript script, const std::string& fileName,
                                           const std::string& baseDirectory) {
    base::TStringList params;
    base::SetStringsValue(params,
                          LowerCaseExtension(fileName) == ".xml" ? ScriptParameter::XMLFileName : ScriptParameter::PDFFileName,
                          fileName);
    base::SetStringsValue(params, ScriptParameter::Version, "1.21");
    if (EInvoiceScriptInfo(script).TakesBaseDirectory)
        base::SetStringsValue(params, ScriptParameter::BaseDirectory, baseDirectory);
    return params;
}

std::string KositBaseDirectory(const std::string& applicationDataFolder) {
    const std::string folder = base::IncludeTrailingPathDelimiter(applicationDataFolder) + "KositValidator";
    // With an error_code the calls report failure instead of throwing. A folder that already
    // exists is no error.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return !error && std::filesystem::is_directory(folder, error) ? folder : std::string();
}

bool ValidationPassed(const std::string& verdictHeaderValue) {
    const auto first = verdictHeaderValue.find_first_not_of(" \t");
    const auto last = verdictHeaderValue.find_last_not_of(" \t\r");
    // " pass\r" has first 1 and last 4, so four characters, "pass", are compared. A value of
    // blanks stops at the npos check, before substr could throw.
    return first != std::string::npos && verdictHeaderValue.substr(first, last - first + 1) == "pass";
}

}  // namespace kv::host
