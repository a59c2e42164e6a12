// The project a start of the program opens.
#include "host/main_window/start_project.h"

#include "host/main_window/project_file_check.h"

#include <filesystem>

namespace kv::host {

// The list is searched from its first entry on, and only existence counts; whether the file is a
// project is left to ProjectFileRefusal.
std::string StartProjectFile(kv::base::TRegistrySettings& settings) {
    const auto& recent = settings.ProgramSettings.RecentProjects;
    for (int i = 0; i < recent.Count(); ++i)
        if (std::filesystem::exists(recent[i])) return recent[i];
    return settings.GetDataPath() + "kalvora.kv";
}

// The list must be read before StartProjectFile searches it.
bool StartProjectRefused() {
    kv::base::TRegistrySettings settings;
    settings.ReadRecentProjects();
    return !ProjectFileRefusal(StartProjectFile(settings)).empty();
}

}  // namespace kv::host
