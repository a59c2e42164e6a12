// The program settings in the current user's registry: recent projects, online update, TLS.
#include "base/registry_settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "base/file_routines.h"
#include "base/folders.h"

namespace kv::base {

namespace {

constexpr const char* kProgramKey = "Software\\Harnwick Software\\Kalvora";

TIdOpenSSLVersion ToTLSVersion(int ordinal) {
    if (ordinal < 0 || ordinal > static_cast<int>(TIdOpenSSLVersion::TLSv1_3))
        return TIdOpenSSLVersion::Undefined;
    return static_cast<TIdOpenSSLVersion>(ordinal);
}

}  // namespace

TRegistrySettings::TRegistrySettings() {
    ProgramSettings.RecentProjects.CaseSensitive = true;
}

void TRegistrySettings::WriteInstallPathWhenChanged() {
    const std::string folder = ProgramFolder();
    const std::string stored = Reg.RStr("InstallPath", "");
    if (Reg.ErrorCode() != 0 || stored != folder) Reg.WStr("InstallPath", folder);
}

void TRegistrySettings::ReadProgramSettings() {
    ProgramSettings.UseEdge = true;

    Reg.SetRegKey(HKEY_CURRENT_USER);
    Reg.SetArea("Software");
    Reg.SetSection("Harnwick Software");
    Reg.WStr("Kalvora", KV_PROGRAM_VERSION);

    // Needs administrator rights; for everyone else this step simply has no effect.
    Reg.SetRegKey(HKEY_LOCAL_MACHINE);
    Reg.SetArea("Software");
    Reg.SetSection("Kalvora");
    WriteInstallPathWhenChanged();

    Reg.SetRegKey(HKEY_CURRENT_USER);
    Reg.SetArea(kProgramKey);
    Reg.SetSection("Options");
    WriteInstallPathWhenChanged();

    ReadRecentProjects();

    Reg.SetRegKey(HKEY_CURRENT_USER);
    Reg.SetArea(kProgramKey);
    Reg.SetSection("Online-Update");
    ProgramSettings.LastUpdate = Reg.RFloat("LastUpdate", Now());
    ProgramSettings.LastUpdateCheckEnabled = Reg.RBool("LastUpdateCheckEnabled", true);

    Reg.SetSection("Options");
    ProgramSettings.ExternalServersSupportedHighestTLSVersion =
        ToTLSVersion(Reg.RInt("ExternalServersSupportedHighestTLSVersion", 0));
}

void TRegistrySettings::ReadRecentProjects() {
    Reg.SetRegKey(HKEY_CURRENT_USER);
    Reg.SetArea(kProgramKey);
    Reg.SetSection("RecentFiles");
    ProgramSettings.RecentProjects.Clear();
    Reg.ReadStringList(ProgramSettings.RecentProjects);
}

void TRegistrySettings::WriteProgramSettings() {
    // The list replaces the key's values in one step, so a crash or a second instance writing at
    // the same moment never leaves half a list behind.
    std::vector<platform::TRegValue> recentFiles;
    const TStringList& recent = ProgramSettings.RecentProjects;
    for (int i = 0; i < recent.Count(); ++i)
        recentFiles.push_back(platform::TRegValue::Text(std::to_string(i), recent[i]));
    platform::RegistryFileOf(HKEY_CURRENT_USER)
        .ReplaceKey(std::string(kProgramKey) + "\\RecentFiles", std::move(recentFiles));

    Reg.SetRegKey(HKEY_CURRENT_USER);
    Reg.SetArea(kProgramKey);
    Reg.SetSection("Online-Update");
    Reg.WFloat("LastUpdate", ProgramSettings.LastUpdate);
}

void TRegistrySettings::AddToRecentProjects(const std::string& FileName) {
    if (FileName.empty()) return;
    TStringList& recent = ProgramSettings.RecentProjects;
    if (int index = recent.IndexOf(FileName); index >= 0) recent.Delete(index);
    recent.Insert(0, FileName);
    WriteProgramSettings();
}

namespace {

// The data folder holds the projects, and with them the mail account's password: a folder the
// program makes is for its owner only (0700). One that exists keeps its modes.
void CreateDataFolder(const std::string& folder, std::error_code& error) {
    namespace fs = std::filesystem;
    const fs::path path = fs::path(folder).parent_path();  // folder ends with "/"
    fs::create_directories(path.parent_path(), error);
    if (error) return;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) error = std::error_code(errno, std::generic_category());
}

}  // namespace

std::string TRegistrySettings::GetDataPath() {
    const std::string candidate = IncludeTrailingPathDelimiter(ApplicationDataFolder()) + "Kalvora/";
    std::error_code error;
    CreateDataFolder(candidate, error);
    if (!error && IsFolderWritable(candidate)) return candidate;

    const std::string fallback = IncludeTrailingPathDelimiter(PersonalFolder()) + "Kalvora/";
    CreateDataFolder(fallback, error);
    return fallback;
}

}  // namespace kv::base
