#pragma once

#include "mail/outlook/outlook_object_model.h"

namespace kv::mail::outlook {

// The system without Outlook (every Linux system): nothing is registered, no Outlook window exists,
// nothing is started, and every outside object fails to be created as COM words it for an unknown
// class.
class TOutlookNotInstalledPlatform : public IOutlookPlatform {
public:
    std::optional<std::string> ReadRegistryValue(THive, const std::string&, const std::string&) override;
    std::optional<std::vector<std::string>> RegistrySubKeys(THive, const std::string&) override;
    std::optional<std::string> ReadRegistryBinary(THive, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    std::string ModuleFolder() override;
    bool FileExists(const std::string&) override { return false; }
    bool OutlookMainWindowExists() override { return false; }
    bool WindowsVistaOrNewer() override { return true; }
    bool ShellExecute(const std::string&, const std::string&, const std::string&, bool) override { return false; }
    int CallDllRegisterServer(const std::string& library) override;
    void Sleep(int) override {}
    std::shared_ptr<IOlApplication> CreateOutlookApplication() override;
    std::shared_ptr<IOlApplication> CreateOutlookApplicationFromTypeLibrary() override;
    std::shared_ptr<IRDOSession> CreateComRDOSession() override;
    std::shared_ptr<ISafeMailItem> CreateComSafeMailItem() override;
    std::shared_ptr<IMAPIUtils> CreateComMAPIUtils() override;
    std::shared_ptr<ISafeInspector> CreateComSafeInspector() override;
    std::shared_ptr<IOlSecurityManager> CreateSecurityManager() override;
    std::shared_ptr<IRedemptionLoader> RedemptionLoader() override { return nullptr; }
    std::shared_ptr<IRedemptionLoader> CreateRedemptionLoader() override;
};

}  // namespace kv::mail::outlook
