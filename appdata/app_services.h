#pragma once

#include <string>
#include <vector>

#include "base/shared_records.h"
#include "base/string_list.h"

namespace kv::base {
class TRegistrySettings;
}

namespace kv::appdata {

class TDbHandler;

// What the request handler, the endpoints and the template engine use of the main window and of the
// OAuth2 manager. The main window implements it and installs itself with SetMain; tests and the
// developer tool install their own.
class IMainServices {
public:
    virtual ~IMainServices() = default;

    // The one application database of the running program.
    virtual TDbHandler& DbHandler() = 0;
    // The program settings (recent projects); null where none are loaded.
    virtual base::TRegistrySettings* RegistrySettings() = 0;
    // Full file name of the open project.
    virtual std::string ProjectFileName() const = 0;
    // Starts a script in the main browser's current page without waiting; false when it cannot.
    virtual bool ExecuteScriptNoRes(const std::string& javaScript) = 0;
    // The UI folder with a trailing path delimiter; the main window sets base::UIRootFolder.
    virtual std::string UIRootFolder() const { return base::UIRootFolder; }
    // The fixed https origin of the pages, without trailing "/".
    virtual std::string UIOrigin() const = 0;
    // The XML written again without indentation and without CR LF; empty for empty input.
    virtual std::string CompactXML(const std::string& xml) = 0;
    // Display names of the known OAuth2 apps, in app order.
    virtual void GetOAuth2Providers(base::TStringList& list) = 0;
    // The app id of the first app with this display name (caseless); empty when there is none.
    virtual std::string GetOAuth2ProviderIdFromName(const std::string& appAuthName) = 0;
    // The ids of the apps that have no client id: a sign-in with them cannot succeed.
    virtual std::vector<std::string> OAuth2AppsWithoutClientID() { return {}; }
    // Why the mail side would refuse this copy list ("Kopie an (CC)"), in German; empty when it takes
    // it. The settings store only a list that every send can take.
    virtual std::string CopyListRefusal(const std::string& /*copyList*/) { return {}; }
};

// The installed services; raises when none are installed.
IMainServices& Main();
bool HasMain();
// Installs the services (the caller keeps them alive); nullptr uninstalls.
void SetMain(IMainServices* services);

}  // namespace kv::appdata
