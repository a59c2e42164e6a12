#pragma once

#include <string>

#include "base/program_settings.h"
#include "base/registry_ini_file.h"
#include "base/string_list.h"

namespace kv::base {

// The program settings in the registry of the current user, below
// "Software\Harnwick Software\Kalvora": the recent projects ("RecentFiles": "0", "1", ...), the last
// online update ("Online-Update"), the TLS maximum and the install folder ("Options"). Also records
// the program's version and folder at every start and finds the data folder. One instance, owned by
// the main window; main thread only.
class TRegistrySettings {
public:
    TRegistrySettings();
    virtual ~TRegistrySettings() = default;

    // Reads everything; called once, right after construction. Writes the version and, when it
    // changed, the install folder.
    void ReadProgramSettings();
    // Reads only the recent projects, writing nothing.
    void ReadRecentProjects();
    // Stores the recent projects and LastUpdate.
    void WriteProgramSettings();
    // Puts the file at the top of the recent projects (moving it there when listed) and stores the
    // list; an empty name changes nothing.
    void AddToRecentProjects(const std::string& FileName);
    // The data folder with a trailing delimiter: "Kalvora" in the application-data folder when it
    // can be created and written, else "Kalvora" in the documents folder.
    std::string GetDataPath();

    TProgramSettings ProgramSettings;
    // DNS servers the mail transport's server discovery leaves out; never stored.
    TStringList IgnoreDNS;

private:
    void WriteInstallPathWhenChanged();

    TTheRegIniFile Reg;
};

}  // namespace kv::base
