#pragma once

#include "base/string_list.h"

#include <set>
#include <string>

namespace kv::host {

class TEdgeBrowserWrapper;

// Pages shown from an HTML text cannot load "file:///" addresses. Each local folder such a text
// refers to gets a numbered virtual https host that the browser serves the folder under, and the
// text's file addresses are rewritten to it (and back on request).
class TLocalFilesVirtualHostNameToFolderMapping {
public:
    explicit TLocalFilesVirtualHostNameToFolderMapping(TEdgeBrowserWrapper* EdgeBrowser,
                                                       const std::string& applicationTitle = "Kalvora");
    virtual ~TLocalFilesVirtualHostNameToFolderMapping();

    // The host name for the folder followed by "/", mapping the folder first when needed. Only the
    // folder itself is ever mapped (never a whole file system), so asCompletePath changes nothing.
    std::string AddLocalFolderIfNotExists(const std::string& LocalFolder, bool AsCompletePath);
    std::string LocalFileNameToVirtualHost(const std::string& LocalFileName);
    std::string ChangeLocalFileNamesToVirtualHost(const std::string& HTML) const;
    std::string ChangeVirtualHostToLocalFileNames(const std::string& HTML) const;
    void MapFileURLsToVirtualHost(std::string& MailText);
    void Clear();
    bool CheckIsFolderMapped(const std::string& LocalFolder) const;

    const kv::base::TStringList& MappingList() const { return FMappingList; }
    const std::string& AppName() const { return FAppName; }
    void SetAppName(const std::string& value);
    const std::string& VIRTUAL_HOST_PROTOCOL() const { return FProtocol; }
    void SetVIRTUAL_HOST_PROTOCOL(const std::string& value);
    const std::string& VIRTUAL_TLD() const { return FTld; }
    void SetVIRTUAL_TLD(const std::string& value);
    const std::string& VIRTUAL_ROOT_HOSTNAME() const { return FRootHostName; }
    void SetVIRTUAL_ROOT_HOSTNAME(const std::string& value);
    const std::string& VIRTUAL_HOST_ROOT() const { return FHostRoot; }

    // The local files a text refers to by "file:///" addresses, decoded, sorted and each once.
    static std::set<std::string> CollectFileReferences(const std::string& text);
    // The application word of the host names: the title in lower case + "-host", letters, digits and
    // "-" only; "localserver" when that leaves fewer than 5 characters.
    static std::string AppNameOf(const std::string& applicationTitle);

private:
    void Rebuild();
    std::string HostName(int number) const;

    TEdgeBrowserWrapper* FEdgeBrowser;
    int FNewestSubDomainId = 0;
    kv::base::TStringList FMappingList;
    std::string FProtocol = "https://";
    std::string FAppName;
    std::string FTld = ".local";
    std::string FRootHostName;
    std::string FHostRoot;
};

}  // namespace kv::host
