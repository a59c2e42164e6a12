// The system without Outlook, as every Linux system is.
#include "mail/outlook/outlook_not_installed.h"

#include <filesystem>

#include "mail/outlook/outlook_error.h"

namespace kv::mail::outlook {

namespace {

// Stands in for Outlook where there is none, so callers need no separate path for such a system.
// Questions about the registry get the answer for a missing entry. Requests for an outside object
// end in ThrowUnknownClass, which raises EOleError with the requested class in its text. Only the
// program's own folder is really looked up.
[[noreturn]] void ThrowUnknownClass(const std::string& classText) {
    throw EOleError("Ungültige Klassenzeichenfolge: " + classText);
}

}  // namespace

std::optional<std::string> TOutlookNotInstalledPlatform::ReadRegistryValue(THive, const std::string&,
                                                                            const std::string&) {
    return std::nullopt;
}

std::optional<std::vector<std::string>> TOutlookNotInstalledPlatform::RegistrySubKeys(THive, const std::string&) {
    return std::nullopt;
}

std::string TOutlookNotInstalledPlatform::ModuleFolder() {
    std::error_code error;
    // The overload with an error code reports a failed lookup in error instead of throwing, so the
    // current folder "./" can serve as the fallback.
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "./";
    // parent_path drops the separator, so it is put back: "/opt/kv/program" gives "/opt/kv/".
    return program.parent_path().string() + "/";
}

int TOutlookNotInstalledPlatform::CallDllRegisterServer(const std::string& library) {
    // No return is needed after this call, as ThrowUnknownClass never comes back.
    ThrowUnknownClass(library);
}

std::shared_ptr<IOlApplication> TOutlookNotInstalledPlatform::CreateOutlookApplication() {
    ThrowUnknownClass("Outlook.Application {0006F03A-0000-0000-C000-000000000046}");
}

std::shared_ptr<IOlApplication> TOutlookNotInstalledPlatform::CreateOutlookApplicationFromTypeLibrary() {
    // Both ways of creation therefore fail with the same text.
    return CreateOutlookApplication();
}

std::shared_ptr<IRDOSession> TOutlookNotInstalledPlatform::CreateComRDOSession() {
    ThrowUnknownClass("vxredemp.RDOSession");
}

std::shared_ptr<ISafeMailItem> TOutlookNotInstalledPlatform::CreateComSafeMailItem() {
    ThrowUnknownClass("vxredemp.SafeMailItem");
}

std::shared_ptr<IMAPIUtils> TOutlookNotInstalledPlatform::CreateComMAPIUtils() {
    ThrowUnknownClass("vxredemp.MAPIUtils");
}

std::shared_ptr<ISafeInspector> TOutlookNotInstalledPlatform::CreateComSafeInspector() {
    ThrowUnknownClass("vxredemp.SafeInspector");
}

std::shared_ptr<IOlSecurityManager> TOutlookNotInstalledPlatform::CreateSecurityManager() {
    ThrowUnknownClass("TOlSecurityManager");
}

std::shared_ptr<IRedemptionLoader> TOutlookNotInstalledPlatform::CreateRedemptionLoader() {
    ThrowUnknownClass("TRedemptionLoader");
}

}  // namespace kv::mail::outlook
