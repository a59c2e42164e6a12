#pragma once

#include "tests/support/loopback_http_server.h"

#include <filesystem>
#include <map>
#include <string>

namespace kv::bench {

// The dashboard page as the program answers it for a project, saved into a folder: the page after
// template expansion, every style, script and image it references (and what their styles reference),
// and the answers to the requests its script sends while it loads. Pages() hands it to a loopback
// server, so a bare browser can show the same page.
class TSavedDashboard {
public:
    // uiFolder is the program's UI folder ("kv_web" beside kv).
    TSavedDashboard(const std::filesystem::path& project, const std::filesystem::path& uiFolder,
                    const std::filesystem::path& folder);

    // The page's own title, which a browser window shows once the page has read it, and the title
    // the saved page gives itself at its load event.
    const std::string& Title() const { return FTitle; }
    const std::string& LoadedTitle() const { return FLoadedTitle; }
    // Every saved answer by its path ("/dashboard.html").
    const std::map<std::string, test::TLoopbackHttpServer::TPage>& Pages() const { return FPages; }
    std::size_t Bytes() const;

private:
    std::string FTitle, FLoadedTitle;
    std::map<std::string, test::TLoopbackHttpServer::TPage> FPages;
};

}  // namespace kv::bench
