// "/showfile.php": XML and HTML files for display, only from the program's own folders.
#include "appdata/file_display.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "appdata/ansi_file.h"
#include "appdata/app_services.h"
#include "appdata/base64.h"
#include "base/ansi_code_page.h"
#include "base/exceptions.h"
#include "base/file_routines.h"
#include "base/html_text.h"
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

// The temporary folder is the program's private one: the shared one holds whatever anybody put there.
std::vector<fs::path> DisplayableFolders() {
    std::vector<fs::path> folders{Main().UIRootFolder(), base::PrivateTempFolder()};
    if (base::TRegistrySettings* settings = Main().RegistrySettings()) folders.emplace_back(settings->GetDataPath());
    return folders;
}

std::string ExtensionOf(const std::string& fileName) {
    const std::size_t dot = fileName.rfind('.');
    const std::size_t slash = fileName.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return fileName.substr(dot);
}

[[noreturn]] void RefuseFile(const std::string& fileName) {
    throw base::EFOpenError("Die Datei \"" + fileName +
                            "\" kann nicht angezeigt werden: sie fehlt oder liegt außerhalb der Ordner des "
                            "Programms.");
}

// The file's bytes, a leading UTF-8 byte-order mark dropped. The file itself is opened without
// following a link: a link the folder check saw may point elsewhere by the time it is opened.
std::string ReadDisplayableFile(const std::string& fileName) {
    const fs::path real = ResolveInsideFolders(fileName, DisplayableFolders());
    if (real.empty()) RefuseFile(fileName);
    const int handle = ::open(real.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (handle < 0) RefuseFile(fileName);
    struct TClose {
        int Handle;
        ~TClose() { ::close(Handle); }
    } close{handle};
    struct stat info {};
    if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) RefuseFile(fileName);
    std::string bytes;
    char buffer[65536];
    for (ssize_t n; (n = ::read(handle, buffer, sizeof buffer)) != 0;) {
        if (n < 0) RefuseFile(fileName);
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
    return bytes;
}

}  // namespace

fs::path ResolveInsideFolders(const fs::path& fileName, const std::vector<fs::path>& folders) {
    std::error_code error;
    // The folders of the path are resolved, the file's own name is not: a link is no file to show.
    const fs::path parent = fs::canonical(fs::path(fileName).parent_path(), error);
    if (error || !fileName.has_filename()) return {};
    const fs::path real = parent / fileName.filename();
    if (!fs::is_regular_file(fs::symlink_status(real, error))) return {};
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
            // The message names the file as the request gave it: text, never markup.
            r.Body = kv::base::HTMLEscape(e.what()) + "<br>" + kLockedFileHint;
            base::SetStringsValue(r.ResponseHeaders, "Content-Type", "text/html; charset=UTF-8");
            base::SetStringsValue(r.ResponseHeaders, "Content-Security-Policy", kScriptsForbidden);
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
    // Exactly PDF: a type that merely mentions it may be anything a browser runs.
    if (!isText && contentType != "application/pdf") return false;

    // A "+" that reached us unencoded was decoded to a blank; Base64 holds no blanks of its own.
    for (char& c : content)
        if (c == ' ') c = '+';
    // Each character of the decoded text stands for one byte of the reply (ShowContentValue).
    r.Body = base::UTF8ToAnsi(Base64DecodeString(content));
    base::SetStringsValue(r.ResponseHeaders, "Content-Type", isText ? contentType + "; charset=UTF-8" : contentType);
    base::SetStringsValue(r.ResponseHeaders, "Content-Security-Policy", kScriptsForbidden);
    return true;
}

std::string ShowContentValue(std::string_view bytes) {
    return base::URLEncodeText(Base64EncodeString(base::AnsiToUTF8(bytes)));
}

}  // namespace kv::appdata
