// The install-time start switches and the exit codes of a run that ends after them.
#include "host/instance/install_switches.h"

#include <dlfcn.h>

#include <cstdint>

#include "base/shell_execute.h"

namespace kv::host {

namespace {

// Calls one entry point of the installer library; true when it reported success or is not there.
bool CallInstaller(const std::string& programFolder, const char* entryPoint) {
    void* library = dlopen((programFolder + "kv_install.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return true;
    bool succeeded = true;
    if (auto* call = reinterpret_cast<std::int32_t (*)()>(dlsym(library, entryPoint))) succeeded = call() == 0;
    dlclose(library);
    return succeeded;
}

}  // namespace

bool RunInstallSwitches(const TStartupSwitches& switches, const std::string& programFolder) {
    if (switches.CheckDepencies)
        kv::base::ShellExecuteAndWait(programFolder + "kv_dependencies", {}, {}, kv::base::WaitForever);
    bool succeeded = true;
    if (switches.InstallKVData) succeeded = CallInstaller(programFolder, "DllRegisterServer") && succeeded;
    if (switches.UnInstallKVData) succeeded = CallInstaller(programFolder, "DllUnregisterServer") && succeeded;
    return succeeded;
}

}  // namespace kv::host
