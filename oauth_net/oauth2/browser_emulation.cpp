// The browser-emulation mode the embedded sign-in sets around its window.
#include "oauth_net/oauth2/browser_emulation.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>

#include "base/registry_ini_file.h"

namespace kv::net {

namespace {

constexpr char kIERegistryArea[] = "Software\\Microsoft";
constexpr char kIERegistrySection[] = "Internet Explorer";

kv::base::TTheRegIniFile EmulationSetting() {
    kv::base::TTheRegIniFile registry;
    registry.SetRegKey(kv::base::HKEY_CURRENT_USER);
    registry.SetArea(kBrowserEmulationArea);
    registry.SetSection(kBrowserEmulationSection);
    return registry;
}

// The version text of a file's version resources. Only the IE engine's Windows files have the ones
// asked for, and they do not exist here.
std::string FileVersionText(const std::string& /*fileName*/) {
    return {};
}

}  // namespace

std::string BrowserEmulationValueName() {
    std::error_code error;
    std::string name = std::filesystem::read_symlink("/proc/self/exe", error).filename().string();
    if (error || name.empty()) name = "kv";
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name;
}

std::string GetIEVersionFromRegistry() {
    kv::base::TTheRegIniFile registry;
    registry.SetRegKey(kv::base::HKEY_LOCAL_MACHINE);
    registry.SetArea(kIERegistryArea);
    registry.SetSection(kIERegistrySection);
    const std::string version = registry.RStr("Version", "");
    return registry.ErrorCode() != 0 || version.empty() ? std::string("0") : version;
}

std::string GetMshtmledVersion() {
    return FileVersionText("mshtmled.dll");
}

std::string GetIEVersion() {
    if (GetIEVersionFromRegistry() == "0") return "0";
    std::string version = FileVersionText("shdocvw.dll");
    if (version.empty()) return GetMshtmledVersion();
    const std::string mshtmled = GetMshtmledVersion();
    if (version.find('.') != std::string::npos && mshtmled.find('.') != std::string::npos &&
        IEMajorVersion(mshtmled) > IEMajorVersion(version))
        version = mshtmled;
    return version;
}

int IEMajorVersion(const std::string& VersionText) {
    if (VersionText.empty()) return 5;
    const auto dot = VersionText.find('.');
    if (dot == std::string::npos) return 0;
    const std::string major = VersionText.substr(0, dot);
    if (major.empty() || major.size() > 9 || major.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::stoi(major);
}

int GetBrowserEmulationMode() {
    kv::base::TTheRegIniFile registry = EmulationSetting();
    const std::uint32_t stored = registry.RDWORD(BrowserEmulationValueName(), kLowestBrowserEmulationMode);
    return static_cast<int>(std::clamp<std::uint32_t>(stored, kLowestBrowserEmulationMode, INT_MAX));
}

void SetBrowserEmulationMode(int Mode) {
    if (IEMajorVersion(GetIEVersion()) <= 7 || Mode < kLowestBrowserEmulationMode) return;
    kv::base::TTheRegIniFile registry = EmulationSetting();
    registry.WDWORD(BrowserEmulationValueName(), static_cast<std::uint32_t>(Mode));
}

}  // namespace kv::net
