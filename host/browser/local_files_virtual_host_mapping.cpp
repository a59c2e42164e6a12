// Virtual https hosts for the local folders that pages shown from an HTML text refer to.
#include "host/browser/local_files_virtual_host_mapping.h"

#include "host/browser/await.h"
#include "host/browser/edge_browser_wrapper.h"

#include "base/case_mapping.h"
#include "base/exceptions.h"

#include <filesystem>

namespace kv::host {

namespace {

// Maps local folders to hosts of the browser and rewrites the addresses in a text to match.
// MapFileURLsToVirtualHost runs the whole path: CollectFileReferences finds the files,
// AddLocalFolderIfNotExists gives their folders hosts, and ChangeLocalFileNamesToVirtualHost
// replaces the addresses. These steps share FMappingList, with entries of the form "folder/=host",
// so a folder has to be in it before the text is rewritten. A new application name, protocol or
// top-level domain goes through Rebuild, which calls Clear and composes the root names afresh.
const char* const kPrefixes[] = {"\"", "'", "=", "url(", "url( "};

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    // An empty search text would match at every position, and the loop below would not end.
    if (from.empty()) return text;
    // The position moves past the inserted text, so a replacement that contains the search text is
    // not replaced again.
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

std::string Trim(const std::string& text) {
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    // A non-blank character exists here, so the last one is found too: "  ab " has first 2 and
    // last 3, a length of 3 - 2 + 1 = 2.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string WithTrailingSlash(std::string folder) {
    // The names in the mapping list rely on this: "/a" and "/a/" become one entry, and "/a/" does
    // not match the start of "/ab/".
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// The file URL of a folder: "file://" + its absolute path ("file:///home/..."), unless the text is
// already a URL.
std::string FileUrlOf(const std::string& folder) {
    if (folder.rfind("http:", 0) == 0 || folder.rfind("https:", 0) == 0 || folder.find("file:///") != std::string::npos)
        return folder;
    return "file://" + folder;
}

// Example: 252 (0xFC) is below 0x800, so it becomes 0xC0 | 3 = 0xC3 and 0x80 | 0x3C = 0xBC, the
// UTF-8 bytes of "ü". A code of 0x110000 or more adds nothing.
void AppendUtf8(std::string& out, unsigned long code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x110000) {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Numeric character references and the few named ones that appear in paths.
std::string DecodeHtmlReferences(const std::string& text) {
    static const std::pair<const char*, const char*> kNamed[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"},
        {"auml", "ä"}, {"ouml", "ö"}, {"uuml", "ü"}, {"Auml", "Ä"}, {"Ouml", "Ö"}, {"Uuml", "Ü"}, {"szlig", "ß"}};
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto semicolon = text[i] == '&' ? text.find(';', i) : std::string::npos;
        // Without a ";" within 10 characters the "&" counts as plain text, so a bare "&" in a file
        // name survives.
        if (semicolon == std::string::npos || semicolon - i > 10) {
            out += text[i];
            continue;
        }
        std::string name = text.substr(i + 1, semicolon - i - 1);
        bool decoded = false;
        if (name.size() > 1 && name[0] == '#') {
            // std::stoul throws when there are no digits or the number is too large; the "&" is
            // then copied as it stands and the scan goes on behind it.
            try {
                unsigned long code = (name[1] == 'x' || name[1] == 'X') ? std::stoul(name.substr(2), nullptr, 16)
                                                                        : std::stoul(name.substr(1));
                AppendUtf8(out, code);
                decoded = true;
            } catch (...) {
            }
        } else {
            for (auto& [entity, character] : kNamed)
                if (name == entity) {
                    out += character;
                    decoded = true;
                }
        }
        // The loop's own increment then steps past the ";": for "&#252;" at the start of the text,
        // i becomes 5 and goes on at 6.
        if (decoded) i = semicolon;
        else out += text[i];
    }
    return out;
}

}  // namespace

TLocalFilesVirtualHostNameToFolderMapping::TLocalFilesVirtualHostNameToFolderMapping(TEdgeBrowserWrapper* EdgeBrowser,
                                                                                     const std::string& applicationTitle)
    : FEdgeBrowser(EdgeBrowser), FAppName(AppNameOf(applicationTitle)) {
    // FProtocol and FTld already hold their defaults from the class and the list is still empty,
    // so this only composes the root names.
    Rebuild();
}

// The hosts are withdrawn from the browser here, so a browser given to the constructor has to
// outlive this object.
TLocalFilesVirtualHostNameToFolderMapping::~TLocalFilesVirtualHostNameToFolderMapping() { Clear(); }

std::string TLocalFilesVirtualHostNameToFolderMapping::AppNameOf(const std::string& applicationTitle) {
    std::string trimmed = Trim(applicationTitle);
    if (trimmed.empty()) return "localserver";
    std::string word = Trim(kv::base::LowerCaseText(trimmed)) + "-host";
    std::string kept;
    // Blanks and both UTF-8 bytes of "ü" fall out here: "mein büro 2-host" becomes
    // "meinbro2-host".
    for (char c : word)
        if (std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80) kept += c;
        else if (c == '-') kept += c;
    kept = Trim(kept);
    return kept.size() < 5 ? std::string("localserver") : kept;
}

void TLocalFilesVirtualHostNameToFolderMapping::Rebuild() {
    Clear();
    FRootHostName = FAppName + FTld;
    FHostRoot = FProtocol + FRootHostName;
}

std::string TLocalFilesVirtualHostNameToFolderMapping::HostName(int number) const {
    return std::to_string(number) + "." + FAppName + FTld;
}

void TLocalFilesVirtualHostNameToFolderMapping::SetAppName(const std::string& value) {
    // The value is only put in lower case, not filtered as in AppNameOf, so it should hold nothing
    // but characters a host name allows.
    std::string lower = kv::base::LowerCaseText(value);
    if (lower == FAppName) return;
    FAppName = lower;
    Rebuild();
}

void TLocalFilesVirtualHostNameToFolderMapping::SetVIRTUAL_HOST_PROTOCOL(const std::string& value) {
    if (value == FProtocol) return;
    FProtocol = value;
    Rebuild();
}

void TLocalFilesVirtualHostNameToFolderMapping::SetVIRTUAL_TLD(const std::string& value) {
    if (value == FTld) return;
    // HostName and Rebuild join the parts without a dot of their own, so the stored value has to
    // begin with one: "test" becomes ".test".
    FTld = !value.empty() && value[0] == '.' ? value : "." + value;
    Rebuild();
}

void TLocalFilesVirtualHostNameToFolderMapping::SetVIRTUAL_ROOT_HOSTNAME(const std::string& value) {
    if (value == FRootHostName) return;
    Rebuild();  // the root name always follows AppName and VIRTUAL_TLD
}

std::string TLocalFilesVirtualHostNameToFolderMapping::AddLocalFolderIfNotExists(const std::string& LocalFolder,
                                                                                bool AsCompletePath) {
    (void)AsCompletePath;
    if (LocalFolder.empty()) return std::string();
    const std::string folder = WithTrailingSlash(LocalFolder);
    int known = FMappingList.IndexOfName(folder);
    if (known >= 0) return FMappingList.ValueFromIndex(known) + "/";
    // The counter only goes up, and Clear does not reset it, so a folder mapped later does not
    // inherit the host of an earlier one.
    const std::string host = HostName(FNewestSubDomainId);
    FMappingList.Add(folder + "=" + host);
    ++FNewestSubDomainId;
    if (FEdgeBrowser &&
        !FEdgeBrowser->SetVirtualHostNameToFolderMapping(
            host, folder, TEdgeBrowserWrapper::TEdgeVirtualHostNameAccessKind::edgVACCESS_KIND_DENY_CORS)) {
        const int code = FEdgeBrowser->LastErrorCode();
        const char* reason = code == kv::platform::E_INVALIDARG ? "The parameter is incorrect." : "Unspecified error";
        throw kv::base::Exception("Can't create mapping " + host + " => " + folder + "; ErrorCode: " +
                                  std::to_string(code) + " => " + reason);
    }
    return host + "/";
}

std::string TLocalFilesVirtualHostNameToFolderMapping::LocalFileNameToVirtualHost(const std::string& LocalFileName) {
    std::filesystem::path file(LocalFileName);
    return FProtocol + AddLocalFolderIfNotExists(file.parent_path().string(), false) + file.filename().string();
}

std::string TLocalFilesVirtualHostNameToFolderMapping::ChangeLocalFileNamesToVirtualHost(const std::string& HTML) const {
    std::string text = HTML;
    for (int i = 0; i < FMappingList.Count(); ++i) {
        const std::string target = FProtocol + FMappingList.ValueFromIndex(i) + "/";
        const std::string plain = FileUrlOf(FMappingList.Names(i));
        const std::string encoded = ReplaceAll(plain, " ", "%20");
        for (const char* prefix : kPrefixes) {
            text = ReplaceAll(text, prefix + plain, prefix + target);
            // Pages may write a blank in a folder name either way, so the "%20" spelling is
            // replaced as well; without blanks both spellings are equal and one pass is enough.
            if (encoded != plain) text = ReplaceAll(text, prefix + encoded, prefix + target);
        }
    }
    return text;
}

std::string TLocalFilesVirtualHostNameToFolderMapping::ChangeVirtualHostToLocalFileNames(const std::string& HTML) const {
    std::string text = HTML;
    for (int i = 0; i < FMappingList.Count(); ++i) {
        const std::string target = FProtocol + FMappingList.ValueFromIndex(i) + "/";
        for (const char* prefix : kPrefixes) text = ReplaceAll(text, prefix + target, prefix + FMappingList.Names(i));
    }
    return text;
}

std::set<std::string> TLocalFilesVirtualHostNameToFolderMapping::CollectFileReferences(const std::string& text) {
    std::set<std::string> files;
    std::string rest = text;
    for (;;) {
        int position = LowerCasePos("file:///", rest);
        if (position == 0) break;
        // LowerCasePos counts from 1 and gives 0 for no match, hence the - 1.
        std::string piece = rest.substr(static_cast<std::size_t>(position - 1));
        std::size_t end = piece.find_first_of("\"'");
        if (end != std::string::npos) {
            std::string upToQuote = piece.substr(0, end);
            auto equals = upToQuote.find('=');
            auto blank = upToQuote.find(' ');
            // An unquoted attribute value followed by another attribute ends at the blank.
            if (equals != std::string::npos && equals == upToQuote.size() - 1 && blank != std::string::npos) end = blank;
        } else {
            end = piece.find(' ');
        }
        std::string url = end == std::string::npos ? piece : piece.substr(0, end);
        // "file:///home/u/x.png" -> "/home/u/x.png"
        std::string path = url.substr(7);
        path = ReplaceAll(path, "\r\n", "");
        // "%25" has to come after "%20": "%2520" then ends as the text "%20" and not as a blank.
        path = ReplaceAll(path, "%20", " ");
        path = ReplaceAll(path, "%25", "%");
        path = ReplaceAll(path, "&amp;", "&");
        path = DecodeHtmlReferences(path);
        while (!path.empty() && std::string("\"')>,;<|").find(path.back()) != std::string::npos) path.pop_back();
        if (!path.empty()) files.insert(path);
        // Position 1 can only occur in the first round, when the text itself begins with an
        // address; later rounds start at a quote or blank.
        if (end == std::string::npos || position == 1) break;
        rest = piece.substr(end);
    }
    return files;
}

void TLocalFilesVirtualHostNameToFolderMapping::MapFileURLsToVirtualHost(std::string& MailText) {
    // The set is sorted, so new folders get their numbers in the order of the paths, not in the
    // order of the text.
    for (const auto& file : CollectFileReferences(MailText))
        AddLocalFolderIfNotExists(std::filesystem::path(file).parent_path().string(), true);
    MailText = ChangeLocalFileNamesToVirtualHost(MailText);
}

void TLocalFilesVirtualHostNameToFolderMapping::Clear() {
    if (!FEdgeBrowser) return;
    // The browser releases a host by its name, which only the list holds, so this has to run
    // before the list is emptied.
    for (int i = 0; i < FMappingList.Count(); ++i) FEdgeBrowser->ClearVirtualHostNameToFolderMapping(FMappingList.ValueFromIndex(i));
    FMappingList.Clear();
}

bool TLocalFilesVirtualHostNameToFolderMapping::CheckIsFolderMapped(const std::string& LocalFolder) const {
    return !LocalFolder.empty() && FMappingList.IndexOfName(WithTrailingSlash(LocalFolder)) >= 0;
}

}  // namespace kv::host
