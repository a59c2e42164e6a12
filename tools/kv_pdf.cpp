// kv-pdf: prints one document of a project to PDF by the program's own road - the document page
// from the template, the off-screen PDF window, the program's print settings - without a display.
//
//   kv-pdf PROJECT.kv DOCUMENT-ID OUT.pdf [--ui DIR] [--delivery-note]
//
// Exit codes: 0 the PDF was written, 1 it could not be made (the German reason on standard error),
// 2 wrong arguments.

#include "base/run_folders.h"
#include "tools/tool_project.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace {

using namespace kv;

int Usage() {
    std::cerr << "usage: kv-pdf PROJECT.kv DOCUMENT-ID OUT.pdf [--ui DIR] [--delivery-note]\n";
    return 2;
}

int Fail(const std::string& message) {
    std::cerr << "kv-pdf: " << message << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    // Runs of the program or a tool that were killed left their temp folders (customer data) behind.
    kv::base::RunFolders::RemoveAbandoned();
    std::vector<std::string> positional;
    std::string uiFolder = KV_DEFAULT_UI_FOLDER;
    bool deliveryNote = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--ui" && i + 1 < argc)
            uiFolder = argv[++i];
        else if (arg == "--delivery-note")
            deliveryNote = true;
        else if (arg.starts_with("--"))
            return Usage();
        else
            positional.push_back(arg);
    }
    if (positional.size() != 3) return Usage();
    if (!uiFolder.ends_with('/')) uiFolder += '/';
    const std::string project = std::filesystem::absolute(positional[0]).string();
    const std::string id = positional[1];
    const std::string out = positional[2];
    if (std::string refusal = tools::DocumentIdRefusal(id); !refusal.empty()) return Fail(refusal);
    if (std::string refusal = tools::ProjectRefusal(project); !refusal.empty()) return Fail(refusal);

    tools::TToolEventLoop loop(uiFolder);
    int result = 0;
    try {
        tools::TToolWindowOwner owner(project, uiFolder);
        owner.OpenProjectDatabase();
        owner.RequireDocument(id);
        if (!tools::WriteFileWhole(out, tools::PrintDocumentToPDF(owner, id, deliveryNote)))
            throw std::runtime_error(out + " kann nicht zum Schreiben geöffnet werden.");
    } catch (const std::exception& error) {
        result = Fail(error.what());
    }
    return result;
}
