// kv-request: answers one page request the way the program does, for developers and end-to-end tests.
//
//   kv-request PROJECT.kv [--ui DIR] METHOD URL [BODY-FILE] [--content-type TYPE]
//
// Opens (and, like the program, completes) the project file, hands the request to the request
// handler and prints the status line, the reply headers, an empty line and the body:
//   "HTTP 200 OK" when the handler answers, "HTTP 204 No reply" when it leaves the request to the
//   UI folder's file. A URL that starts with "/" is taken below the pages' origin.
// Exit codes: 0 answered (or left to the file), 1 the handler raised, 2 wrong arguments.

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "appdata/app_services.h"
#include "appdata/db_handler.h"
#include "appdata/request_intake.h"
#include "base/run_folders.h"
#include "base/stream.h"
#include "mail/address_list.h"

namespace {

using namespace kv;

constexpr const char* kOrigin = "https://kalvora.ui";

class TToolServices : public appdata::IMainServices {
public:
    TToolServices(std::string projectFile, std::string uiFolder)
        : FProjectFile(std::move(projectFile)), FUIFolder(std::move(uiFolder)) {
        appdata::SetMain(this);
    }
    ~TToolServices() override { appdata::SetMain(nullptr); }

    appdata::TDbHandler& DbHandler() override { return FDbHandler; }
    base::TRegistrySettings* RegistrySettings() override { return nullptr; }
    std::string ProjectFileName() const override { return FProjectFile; }
    bool ExecuteScriptNoRes(const std::string& javaScript) override {
        std::cerr << "script for the main page: " << javaScript << "\n";
        return true;
    }
    std::string UIRootFolder() const override { return FUIFolder; }
    std::string UIOrigin() const override { return kOrigin; }
    std::string CompactXML(const std::string& xml) override { return xml; }
    void GetOAuth2Providers(base::TStringList& list) override { list.Clear(); }
    std::string GetOAuth2ProviderIdFromName(const std::string&) override { return {}; }
    std::string CopyListRefusal(const std::string& copyList) override {
        return mail::CopyListRefusal(copyList);
    }

private:
    std::string FProjectFile, FUIFolder;
    appdata::TDbHandler FDbHandler;
};

int Usage() {
    std::cerr << "usage: kv-request PROJECT.kv [--ui DIR] METHOD URL [BODY-FILE] [--content-type TYPE]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Runs of the program or a tool that were killed left their temp folders (customer data) behind.
    kv::base::RunFolders::RemoveAbandoned();
    std::vector<std::string> positional;
    std::string uiFolder = KV_DEFAULT_UI_FOLDER, contentType;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if ((arg == "--ui" || arg == "--content-type") && i + 1 < argc)
            (arg == "--ui" ? uiFolder : contentType) = argv[++i];
        else if (arg.starts_with("--"))
            return Usage();
        else
            positional.push_back(arg);
    }
    if (positional.size() < 3 || positional.size() > 4) return Usage();
    if (!uiFolder.ends_with('/')) uiFolder += '/';
    const std::string project = std::filesystem::absolute(positional[0]).string();
    const std::string method = positional[1];
    std::string url = positional[2];
    if (url.starts_with("/")) url = kOrigin + url;

    try {
        base::TMemoryStream body;
        if (positional.size() == 4) body.LoadFromFile(positional[3]);
        base::TStringList requestHeaders;
        if (positional.size() == 4 && contentType.empty()) contentType = "application/x-www-form-urlencoded";
        if (!contentType.empty()) requestHeaders.Add("Content-Type=" + contentType);

        TToolServices services(project, uiFolder);
        db::TDatabaseSettings settings;
        std::filesystem::path file(project);
        settings.SetSQlite(file.parent_path().string(), file.filename().string());
        services.DbHandler().SetDatabaseSettings(settings);

        std::string reply;
        base::TStringList responseHeaders;
        appdata::ProcessRequest(reply, url, method, &requestHeaders, positional.size() == 4 ? &body : nullptr,
                                responseHeaders, false);
        services.DbHandler().CloseDatabase();

        std::cout << (reply.empty() ? "HTTP 204 No reply" : "HTTP 200 OK") << "\n";
        for (int i = 0; i < responseHeaders.Count(); ++i)
            std::cout << responseHeaders.Names(i) << ": " << responseHeaders.ValueFromIndex(i) << "\n";
        std::cout << "\n" << reply;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "kv-request: " << error.what() << "\n";
        return 1;
    }
}
