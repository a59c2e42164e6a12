// The dashboard page of a project saved into a folder with everything it references.
#include "bench/saved_dashboard.h"

#include "appdata/app_services.h"
#include "appdata/db_handler.h"
#include "base/shared_records.h"
#include "base/stream.h"
#include "host/browser/app_page_services.h"
#include "host/browser/ui_origin.h"
#include "host/browser/web_request_server.h"
#include "tests/support/temp_dir.h"

#include <nlohmann/json.hpp>

#include <deque>
#include <regex>
#include <set>
#include <stdexcept>

namespace kv::bench {

namespace {

// The application data's view of the program for the saved requests: the project and nothing else.
class TProjectServices : public appdata::IMainServices {
public:
    TProjectServices(const std::filesystem::path& project, const std::filesystem::path& uiFolder)
        : FProject(project.string()), FPages(FDb), FServer(uiFolder, FPages) {
        appdata::SetMain(this);
        db::TDatabaseSettings settings;
        settings.SetSQlite(project.parent_path().string(), project.filename().string());
        FDb.SetDatabaseSettings(settings);
    }
    ~TProjectServices() override {
        FDb.CloseDatabase();
        appdata::SetMain(nullptr);
    }
    appdata::TDbHandler& DbHandler() override { return FDb; }
    base::TRegistrySettings* RegistrySettings() override { return nullptr; }
    std::string ProjectFileName() const override { return FProject; }
    bool ExecuteScriptNoRes(const std::string&) override { return false; }
    std::string UIOrigin() const override { return host::UIOrigin; }
    std::string CompactXML(const std::string& xml) override { return xml; }
    void GetOAuth2Providers(base::TStringList& list) override { list.Clear(); }
    std::string GetOAuth2ProviderIdFromName(const std::string&) override { return {}; }

    // The program's answer to one request; nullopt for a path it does not serve.
    std::optional<test::TLoopbackHttpServer::TPage> Answer(const std::string& method, const std::string& path,
                                                           const std::string& body, const std::string& contentType) {
        bool cancel = false;
        base::TMemoryStream request(body);
        std::unique_ptr<base::TStream> content;
        std::string headers, errorText;
        std::int32_t status = 0;
        platform::THttpHeaders requestHeaders;
        if (!contentType.empty()) requestHeaders.emplace_back("Content-Type", contentType);
        FServer.mainEdgeBrowserWebRequest(nullptr, cancel, std::string(host::UIOrigin) + path, method, requestHeaders,
                                          body.empty() ? nullptr : &request, content, headers, status, errorText);
        if (status != 200 || !content) return std::nullopt;
        std::smatch type;
        const bool typed = std::regex_search(headers, type, std::regex("Content-Type: *([^\r\n]+)", std::regex::icase));
        content->SetPosition(0);
        return test::TLoopbackHttpServer::TPage{typed ? type[1].str() : "application/octet-stream", content->ReadRest()};
    }

private:
    std::string FProject;
    appdata::TDbHandler FDb;
    host::TAppPageServices FPages;
    host::TWebRequestServer FServer;
};

// The paths a page or a style sheet loads by itself: script and image sources, linked styles and
// icons, and url(...) in styles. Links the user follows (<a href>) and outside addresses are not.
std::vector<std::string> ReferencedPaths(const std::string& base, const std::string& text) {
    static const std::regex kReferences(
        R"re((?:<script[^>]*\ssrc|<img[^>]*\ssrc|<link[^>]*\shref)="([^"#?]+)[^"]*"|url\(\s*['"]?([^'")#?]+))re",
        std::regex::icase);
    const std::string folder = base.substr(0, base.rfind('/') + 1);
    std::vector<std::string> paths;
    for (std::sregex_iterator it(text.begin(), text.end(), kReferences), end; it != end; ++it) {
        std::string reference = (*it)[1].matched ? (*it)[1].str() : (*it)[2].str();
        if (reference.find(':') != std::string::npos || reference.starts_with("//")) continue;
        std::string path = reference.starts_with('/') ? reference : folder + reference;
        paths.push_back(std::filesystem::path(path).lexically_normal().generic_string());
    }
    return paths;
}

}  // namespace

TSavedDashboard::TSavedDashboard(const std::filesystem::path& project, const std::filesystem::path& uiFolder,
                                 const std::filesystem::path& folder) {
    std::string ui = uiFolder.string();
    if (!ui.ends_with('/')) ui += '/';
    base::UIRootFolder = ui;
    TProjectServices program(project, ui);
    std::deque<std::string> waiting = {"/dashboard.html"};
    std::set<std::string> seen(waiting.begin(), waiting.end());
    while (!waiting.empty()) {
        const std::string path = waiting.front();
        waiting.pop_front();
        auto page = program.Answer("GET", path, "", "");
        if (!page) continue;
        if (page->ContentType.starts_with("text/html") || page->ContentType.starts_with("text/css"))
            for (const std::string& next : ReferencedPaths(path, page->Body))
                if (seen.insert(next).second) waiting.push_back(next);
        FPages[path] = std::move(*page);
    }
    // What the dashboard's script asks for while it loads (its settings, the year's figures and the
    // recent projects), asked the way the script asks.
    struct TScriptRequest {
        const char *Method, *Path, *Body, *ContentType;
    };
    for (const TScriptRequest& request :
         {TScriptRequest{"GET", "/dashboardsettings.php?dashboard=main", "", ""},
          TScriptRequest{"POST", "/ajaxwidgetstatistics.php", R"({"widget":"1"})", "application/json"},
          TScriptRequest{"POST", "/ajaxgetdata.php", R"({"option":"getrecentdatabases"})", "application/json"}}) {
        auto page = program.Answer(request.Method, request.Path, request.Body, request.ContentType);
        if (page) FPages[std::string(request.Path).substr(0, std::string(request.Path).find('?'))] = std::move(*page);
    }
    if (!FPages.count("/dashboard.html")) throw std::runtime_error("the program gave no dashboard page");
    std::smatch title;
    std::string& html = FPages["/dashboard.html"].Body;
    if (!std::regex_search(html, title, std::regex("<title>([^<]*)</title>", std::regex::icase)))
        throw std::runtime_error("the dashboard page has no title");
    FTitle = title[1];
    // The program names its window when the dashboard's load event has come. So that the bare
    // browser is timed at that same moment of the page, whenever its window takes the page's title,
    // the saved page renames itself at its load event.
    FLoadedTitle = FTitle + " geladen";
    html.insert(static_cast<std::size_t>(title.position(0) + title.length(0)),
                "<script>addEventListener('load', function () { document.title = " +
                    nlohmann::json(FLoadedTitle).dump() + "; });</script>");
    for (const auto& [path, page] : FPages) {
        std::filesystem::create_directories((folder / path.substr(1)).parent_path());
        test::WriteWholeFile(folder / path.substr(1), page.Body);
    }
}

std::size_t TSavedDashboard::Bytes() const {
    std::size_t bytes = 0;
    for (const auto& entry : FPages) bytes += entry.second.Body.size();
    return bytes;
}

}  // namespace kv::bench
