#include "appdata/file_display.h"

#include "appdata/ansi_file.h"
#include "appdata/app_services.h"
#include "appdata/base64.h"
#include "base/exceptions.h"
#include "base/folders.h"
#include "base/name_value_lists.h"
#include "base/registry_settings.h"
#include "base/url_encoding.h"

namespace kv::appdata {

namespace fs = std::filesystem;

namespace {

constexpr const char* kLockedFileHint =
    "Stellen Sie sicher, dass keine andere Anwendung die Datei blockiert oder loescht.";
constexpr const char* kScriptsForbidden = "script-src 'none'";

bool IsInside(const fs::path& file, const fs::path& folder) {
    auto fileIt = file.begin();
    for (auto folderIt = folder.begin(); folderIt != folder.end(); ++folderIt, ++fileIt) {
        if (folderIt->empty()) continue;  // the trailing delimiter of a folder name
        if (fileIt == file.end() || *fileIt != *folderIt) return false;
    }
    return true;
}

std::vector<fs::path> DisplayableFolders() {
    std::vector<fs::path> folders{Main().UIRootFolder(), base::TempFolder()};
    if (base::TRegistrySettings* settings = Main().RegistrySettings()) folders.emplace_back(settings->GetDataPath());
    return folders;
}

std::string ExtensionOf(const std::string& fileName) {
    const std::size_t dot = fileName.rfind('.');
    const std::size_t slash = fileName.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return fileName.substr(dot);
}

std::string ReadDisplayableFile(const std::string& fileName) {
    const fs::path real = ResolveInsideFolders(fileName, DisplayableFolders());
    if (real.empty())
        throw base::EFOpenError("Die Datei \"" + fileName +
                                "\" kann nicht angezeigt werden: sie fehlt oder liegt außerhalb der "
                                "Ordner des Programms.");
    return LoadFileAsAnsiString(real);
}

}  // namespace

fs::path ResolveInsideFolders(const fs::path& fileName, const std::vector<fs::path>& folders) {
    std::error_code error;
    const fs::path real = fs::canonical(fileName, error);
    if (error || !fs::is_regular_file(real, error)) return {};
    for (const fs::path& folder : folders) {
        if (folder.empty()) continue;
        const fs::path realFolder = fs::canonical(folder, error);
        if (!error && IsInside(real, realFolder)) return real;
    }
    return {};
}

bool ShowFileRoute(TRequest& r) {
    // The query was decoded once already; the pages encode the name a second time. Both kinds of
    // separator name the same file.
    std::string fileName = base::URLDecodeText(r.QueryParams.Values("file"));
    for (char& c : fileName)
        if (c == '\\') c = '/';
    const std::string extension = ExtensionOf(fileName);
    if (extension == ".xml") {
        try {
            r.Body = ReadDisplayableFile(fileName);
            base::SetStringsValue(r.ResponseHeaders, "Content-Type", "text/xml; charset=UTF-8");
        } catch (const std::exception& e) {
            r.Body = std::string(e.what()) + "<br>" + kLockedFileHint;
            base::SetStringsValue(r.ResponseHeaders, "Content-Type", "text/html; charset=UTF-8");
        }
    } else if (extension == ".htm" || extension == ".html") {
        base::SetStringsValue(r.ResponseHeaders, "Content-Type", "text/html; charset=UTF-8");
        r.Body = ReadDisplayableFile(fileName);
    }
    return false;
}

bool ShowContentRoute(TRequest& r) {
    const std::string contentType = r.QueryParams.Values("Content-Type");
    std::string content = r.QueryParams.Values("Content");
    if (content.empty() || contentType.empty()) return false;
    const bool isText = contentType.find("text/") != std::string::npos;
    if (!isText && contentType.find("/pdf") == std::string::npos) return false;

    // A "+" that reached us unencoded was decoded to a blank; Base64 holds no blanks of its own.
    for (char& c : content)
        if (c == ' ') c = '+';
    std::string decoded = Base64DecodeString(content);
    if (isText) {
        base::SetStringsValue(r.ResponseHeaders, "Content-Type", contentType + "; charset=UTF-8");
        base::SetStringsValue(r.ResponseHeaders, "Content-Security-Policy", kScriptsForbidden);
    } else {
        base::SetStringsValue(r.ResponseHeaders, "Content-Type", contentType);
    }
    r.Body = std::move(decoded);
    return true;
}

}  // namespace kv::appdata
