#pragma once

#include "host/browser/edge_browser_wrapper.h"
#include "host/browser/page_services.h"

#include "base/string_list.h"

#include <filesystem>
#include <memory>
#include <string>

namespace kv::host {

// Answers every request a browser of the program makes to the UI origin, never through a network:
// ".php" paths by the request handler, every other path by a file of the UI folder (HTML files
// expanded by the page-template engine). Every window's browser sends its requests here.
class TWebRequestServer {
public:
    // uiRootFolder is the UI folder ("kv_web" beside the program).
    TWebRequestServer(std::filesystem::path uiRootFolder, IPageServices& pageServices);

    // The handler of the browsers' OnWebRequest: sets either status 200 with content and header
    // lines, or 404 "Not found" without content.
    void mainEdgeBrowserWebRequest(TObject* Sender, bool& Cancel, const std::string& RequestURI,
                                   const std::string& RequestMethod, const kv::platform::THttpHeaders& RequestHeaders,
                                   kv::base::TStream* RequestContent, std::unique_ptr<kv::base::TStream>& DeliverThisContent,
                                   std::string& DeliverThisHeaders, std::int32_t& DeliverThisErrorCode,
                                   std::string& DeliverThisErrorText);
    // The same handler as an event value for a browser wrapper.
    TEdgeWrapperWebRequest Handler();

    const std::filesystem::path& UIRootFolder() const { return FUIRootFolder; }
    const kv::base::TStringList& MimeTypes() const { return FMimeTypes; }

private:
    bool ServeHandler(const std::string& RequestURI, const std::string& RequestMethod,
                      const kv::platform::THttpHeaders& RequestHeaders, kv::base::TStream* RequestContent,
                      std::unique_ptr<kv::base::TStream>& DeliverThisContent, std::string& DeliverThisHeaders,
                      std::int32_t& DeliverThisErrorCode, std::string& DeliverThisErrorText);
    void ServeFile(const std::string& path, const std::string& extension,
                   std::unique_ptr<kv::base::TStream>& DeliverThisContent, std::string& DeliverThisHeaders,
                   std::int32_t& DeliverThisErrorCode, std::string& DeliverThisErrorText);

    std::filesystem::path FUIRootFolder;
    IPageServices& FPageServices;
    kv::base::TStringList FMimeTypes;
};

}  // namespace kv::host
