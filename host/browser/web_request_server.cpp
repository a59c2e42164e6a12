// Answers to every request of the program's browsers for the UI origin: routes or files of the UI folder.
#include "host/browser/web_request_server.h"

#include "host/browser/http_date.h"
#include "host/browser/mime_types.h"
#include "host/browser/ui_origin.h"

#include "base/case_mapping.h"
#include "base/name_value_lists.h"
#include "base/text_encoding.h"
#include "base/base64.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace kv::host {

namespace {

// Answers a browser request either from an endpoint of the page services or from a file of the UI
// folder. Handler gives the browser a function that leads to mainEdgeBrowserWebRequest, which
// turns the address into a path and picks the way. ServeHandler tries ".php" requests first and
// returns false when no endpoint replied; ServeFile then looks for a file of that path. The answer
// goes back through the DeliverThis... parameters: content, header lines, status code and status
// text.
constexpr const char* kNotFound = "Not found";

// The path without a query or fragment: cut before the last "?" or "#".
std::string CutQuery(const std::string& path) {
    auto cut = path.find_last_of("?#");
    return cut == std::string::npos ? path : path.substr(0, cut);
}

// The extension from the last "." of the file name, without the dot.
std::string ExtensionOf(const std::string& path) {
    auto slash = path.rfind('/');
    auto dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: "a.b/c" has no extension, while
    // "x/y.tar.gz" gives "gz".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    return path.substr(dot + 1);
}

// A request path that climbs out of the UI folder ("..") is never served.
bool LeavesFolder(const std::string& requestPath) {
    // Whole path parts are compared, so "/a/../b" is refused but a file name such as "a..b" is
    // not.
    std::istringstream parts(requestPath);
    for (std::string part; std::getline(parts, part, '/');)
        if (part == "..") return true;
    return false;
}

std::string JoinHeaderLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // The line break stands only between lines; the last header has none after it.
        if (i > 0) text += "\r\n";
        text += lines[i];
    }
    return text;
}

}  // namespace

TWebRequestServer::TWebRequestServer(std::filesystem::path uiRootFolder, IPageServices& pageServices)
    : FUIRootFolder(std::move(uiRootFolder)), FPageServices(pageServices), FMimeTypes(BuildMimeTypes()) {}

TEdgeWrapperWebRequest TWebRequestServer::Handler() {
    // The function keeps a plain pointer to this server, so the server has to outlive each browser
    // that holds the handler.
    return [this](TObject* sender, bool& cancel, const std::string& uri, const std::string& method,
                  const kv::platform::THttpHeaders& headers, kv::base::TStream* content,
                  std::unique_ptr<kv::base::TStream>& deliverContent, std::string& deliverHeaders,
                  std::int32_t& errorCode, std::string& errorText) {
        mainEdgeBrowserWebRequest(sender, cancel, uri, method, headers, content, deliverContent, deliverHeaders,
                                  errorCode, errorText);
    };
}

void TWebRequestServer::mainEdgeBrowserWebRequest(TObject*, bool&, const std::string& RequestURI,
                                                  const std::string& RequestMethod,
                                                  const kv::platform::THttpHeaders& RequestHeaders,
                                                  kv::base::TStream* RequestContent,
                                                  std::unique_ptr<kv::base::TStream>& DeliverThisContent,
                                                  std::string& DeliverThisHeaders, std::int32_t& DeliverThisErrorCode,
                                                  std::string& DeliverThisErrorText) {
    // The origin's characters are counted off, not compared; the path keeps its leading "/".
    const std::size_t originLength = std::string(UIOrigin).size();
    const std::string requestPath = RequestURI.size() > originLength ? RequestURI.substr(originLength) : "/";
    std::string path = (FUIRootFolder.string() + "/") + requestPath;
    path = CutQuery(path);
    // The content type table and the comparisons below use lower case, so "LOGO.PNG" has to become
    // "png" here.
    const std::string extension = kv::base::LowerCaseText(ExtensionOf(path));
    // This check has to come before both ways of answering, so that neither an endpoint nor the
    // file lookup sees a path with a ".." part.
    if (LeavesFolder(CutQuery(requestPath))) {
        DeliverThisErrorCode = 404;
        DeliverThisErrorText = kNotFound;
        return;
    }
    if (extension == "php" && ServeHandler(RequestURI, RequestMethod, RequestHeaders, RequestContent, DeliverThisContent,
                                           DeliverThisHeaders, DeliverThisErrorCode, DeliverThisErrorText))
        return;
    ServeFile(path, extension, DeliverThisContent, DeliverThisHeaders, DeliverThisErrorCode, DeliverThisErrorText);
}

bool TWebRequestServer::ServeHandler(const std::string& RequestURI, const std::string& RequestMethod,
                                     const kv::platform::THttpHeaders& RequestHeaders, kv::base::TStream* RequestContent,
                                     std::unique_ptr<kv::base::TStream>& DeliverThisContent,
                                     std::string& DeliverThisHeaders, std::int32_t& DeliverThisErrorCode,
                                     std::string& DeliverThisErrorText) {
    kv::base::TStringList requestHeaders;
    for (const auto& [name, value] : RequestHeaders) kv::base::SetStringsValue(requestHeaders, name, value);
    kv::base::TStringList responseHeaders;
    std::string body;
    // The stream may stand anywhere when it arrives; the endpoint is to read the request body from
    // its start.
    if (RequestContent) RequestContent->SetPosition(0);
    // An exception leaves this method before any answer is set; a handler wrapped by
    // GuardedRequestHandler turns a std::exception into a 500 answer.
    FPageServices.ProcessRequest(body, RequestURI, RequestMethod, &requestHeaders, RequestContent, responseHeaders, false);
    if (body.empty()) return false;  // no endpoint answered: the file of that path is looked up

    DeliverThisErrorCode = 200;
    DeliverThisErrorText = "OK";
    auto content = std::make_unique<kv::base::TMemoryStream>();
    if (kv::base::GetStringsValue(responseHeaders, "X-Encoding") == "base64") {
        content->WriteBytes(base::Base64Decode(body));
        // The content now holds the decoded bytes, so the header must no longer announce base64 to
        // the page.
        kv::base::SetStringsValue(responseHeaders, "X-Encoding", "NIL");
    } else {
        content->WriteBytes(body);
    }
    std::vector<std::string> lines;
    for (int i = 0; i < responseHeaders.Count(); ++i)
        lines.push_back(responseHeaders.Names(i) + ": " + responseHeaders.ValueFromIndex(i));
    // One time for both headers keeps them equal: the reply was made just now, so it counts as
    // modified now.
    const std::string now = HttpDate(std::chrono::system_clock::now());
    lines.push_back("Date: " + now);
    lines.push_back("Last-Modified: " + now);
    DeliverThisHeaders = JoinHeaderLines(lines);
    DeliverThisContent = std::move(content);
    return true;
}

void TWebRequestServer::ServeFile(const std::string& path, const std::string& extension,
                                  std::unique_ptr<kv::base::TStream>& DeliverThisContent,
                                  std::string& DeliverThisHeaders, std::int32_t& DeliverThisErrorCode,
                                  std::string& DeliverThisErrorText) {
    struct stat info {};
    std::ifstream in(path, std::ios::binary);
    // Opening a folder for reading can succeed, so the file type is checked as well. The same stat
    // result supplies the modification time further down.
    if (!in || ::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        DeliverThisErrorCode = 404;
        DeliverThisErrorText = kNotFound;
        return;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    std::string buffer = bytes.str();
    DeliverThisErrorCode = 200;
    DeliverThisErrorText = "OK";
    if (extension == "htm" || extension == "html") {
        // Stays null unless the page is the dashboard and a logo is set, so the template engine
        // gets a list only when there is a value to pass.
        std::unique_ptr<kv::base::TStringList> values;
        if (path.find("dashboard.html") != std::string::npos) {
            std::string logo = FPageServices.GetSellerSetting("CompanyLogo");
            if (!logo.empty()) {
                values = std::make_unique<kv::base::TStringList>();
                kv::base::SetStringsValue(*values, "CompanyLogo", logo);
            }
        }
        // Only htm and html files are expanded as templates; other files go out byte for byte as
        // read.
        buffer = FPageServices.ExpandPageTemplate({"name"}, values.get(), kv::base::AutoDecodeUTF8(buffer), "", 0);
    }
    auto content = std::make_unique<kv::base::TMemoryStream>(buffer);
    std::string type = kv::base::GetStringsValue(FMimeTypes, extension);
    // The length is that of the buffer after expansion, which can differ from the file's size. An
    // extension without an entry in the table is sent as "application/binary".
    std::vector<std::string> lines = {
        "Content-Type: " + (type.empty() ? std::string("application/binary") : type),
        "Content-Length: " + std::to_string(buffer.size()),
        "Date: " + HttpDate(std::chrono::system_clock::now()),
        "Last-Modified: " + HttpDate(std::chrono::system_clock::from_time_t(info.st_mtime)),
    };
    // A date in the past marks the answer as expired at once, so a cache has to ask again for the
    // dashboard files. The test also matches names such as "dashboard.js".
    if (path.find("dashboard.") != std::string::npos) lines.push_back("Expires: Mon, 26 Jul 1997 05:00:00 GMT");
    DeliverThisHeaders = JoinHeaderLines(lines);
    DeliverThisContent = std::move(content);
}

}  // namespace kv::host
