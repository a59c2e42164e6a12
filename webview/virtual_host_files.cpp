// Files of a folder served to a virtual host, never from outside the folder.
#include "webview/virtual_host_files.h"

#include "webview/url_parts.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace kv::platform {

// Maps a URL path to a file below a folder and reads it whole, and names a content type by
// extension. The path is decoded before it is checked, so an encoded ".." is judged like a plain
// one. The bytes are set only on success.
bool ReadVirtualHostFile(const std::filesystem::path& folder, const std::string& urlPath, std::string& bytes) {
    std::string relative = PercentDecode(urlPath);
    // File calls end a name at a NUL, so the name opened would differ from the one checked.
    if (relative.find('\0') != std::string::npos) return false;
    while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
    std::error_code ec;
    std::filesystem::path root = std::filesystem::canonical(folder, ec);
    if (ec) return false;
    // Leading slashes had to go first, since joining an absolute path would replace root. This
    // resolves ".." and symbolic links, and a file that does not exist is no error yet.
    std::filesystem::path file = std::filesystem::weakly_canonical(root / relative, ec);
    if (ec) return false;
    // Compares whole path components: for root "/srv/web" the file "/srv/web2/x" stops at "web",
    // before the root's end, though the text begins alike. Reaching the root's end means the file
    // lies inside.
    auto [rootEnd, fileIt] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
    if (rootEnd != root.end() || !std::filesystem::is_regular_file(file, ec)) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream content;
    content << in.rdbuf();
    bytes = content.str();
    return true;
}

std::string ContentTypeOfFile(const std::string& path) {
    static const std::pair<const char*, const char*> kTypes[] = {
        {"png", "image/png"},       {"jpg", "image/jpeg"},     {"jpeg", "image/jpeg"}, {"gif", "image/gif"},
        {"svg", "image/svg+xml"},   {"webp", "image/webp"},    {"ico", "image/vnd.microsoft.icon"},
        {"bmp", "image/bmp"},       {"css", "text/css"},       {"js", "text/javascript"},
        {"html", "text/html"},      {"htm", "text/html"},      {"txt", "text/plain"},  {"pdf", "application/pdf"},
        {"json", "application/json"}, {"woff", "font/woff"},   {"woff2", "font/woff2"}};
    auto dot = path.rfind('.');
    // "photo.PNG" gives "png" and so image/png; a path without a dot gives an empty extension and
    // falls through to the general type.
    std::string extension = dot == std::string::npos ? std::string() : LowerAscii(path.substr(dot + 1));
    for (auto& [name, type] : kTypes)
        if (extension == name) return type;
    return "application/octet-stream";
}

}  // namespace kv::platform
