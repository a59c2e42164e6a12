// kv-einvoice: makes the e-invoice of one document the way the program does, for developers and
// end-to-end tests: through the CGI runner and the UI folder's zugferdcreate.php.
//
//   kv-einvoice PROJECT.kv DOCUMENT-ID --profile EN16931|XRechnung3 (--xml OUT.xml | --pdf IN.pdf OUT.pdf)
//               [--ui DIR]
//
// Writes OUT only when the e-invoice was made (through a temporary file beside it, renamed at the
// end). Exit codes: 0 written, 1 not made (the German reason on standard error), 2 wrong arguments.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "base/base64.h"
#include "base/run_folders.h"
#include "host/einvoice/cgi_runner.h"
#include "host/einvoice/einvoice_creation.h"
#include "tools/tool_project.h"

namespace {

using namespace kv;

int Usage() {
    std::cerr << "usage: kv-einvoice PROJECT.kv DOCUMENT-ID --profile EN16931|XRechnung3 "
                 "(--xml OUT.xml | --pdf IN.pdf OUT.pdf) [--ui DIR]\n";
    return 2;
}

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw base::Exception("Die Datei " + path + " kann nicht gelesen werden.");
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void WriteFileAtomically(const std::string& path, const std::string& data) {
    if (!tools::WriteFileWhole(path, data))
        throw base::Exception("Die Datei " + path + " kann nicht geschrieben werden.");
}

}  // namespace

int main(int argc, char** argv) {
    // Runs of the program or a tool that were killed left their temp folders (customer data) behind.
    kv::base::RunFolders::RemoveAbandoned();
    std::string project, id, profile, xmlOut, pdfIn, pdfOut, uiFolder = KV_DEFAULT_UI_FOLDER;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--profile" && i + 1 < argc) {
            profile = argv[++i];
        } else if (arg == "--xml" && i + 1 < argc) {
            xmlOut = argv[++i];
        } else if (arg == "--pdf" && i + 2 < argc) {
            pdfIn = argv[++i];
            pdfOut = argv[++i];
        } else if (arg == "--ui" && i + 1 < argc) {
            uiFolder = argv[++i];
        } else if (arg.starts_with("--")) {
            return Usage();
        } else if (project.empty()) {
            project = arg;
        } else if (id.empty()) {
            id = arg;
        } else {
            return Usage();
        }
    }
    if (project.empty() || id.empty() ||
        (profile != host::ProfileEN16931 && profile != host::ProfileXRechnung3) ||
        xmlOut.empty() == pdfOut.empty())
        return Usage();

    try {
        host::TEInvoiceSetup setup;
        setup.ProjectFileName = std::filesystem::absolute(project).string();
        setup.UIRootFolder = std::filesystem::absolute(uiFolder).string();
        setup.CGIProgram = host::PHPCGIPath(setup.UIRootFolder);
        host::TEInvoiceCreator creator(setup);
        std::string result;
        if (!xmlOut.empty()) {
            creator.CreateEInvoiceXML(result, profile, id);
            WriteFileAtomically(xmlOut, result);
        } else {
            creator.CreateEInvoicePDF(result, profile, id, base::Base64Encode(ReadFile(pdfIn)));
            WriteFileAtomically(pdfOut, result);
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
}
