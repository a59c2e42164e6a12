#pragma once

#include "host/browser/page_services.h"

namespace kv::appdata {
class TDbHandler;
}

namespace kv::host {

// The web request server's road into the application data: the request handler, the page-template
// engine and the open project's seller settings.
class TAppPageServices : public IPageServices {
public:
    explicit TAppPageServices(kv::appdata::TDbHandler& dbHandler) : FDbHandler(dbHandler) {}

    void ProcessRequest(std::string& Body, const std::string& URL, const std::string& Method,
                        const kv::base::TStringList* RequestHeaders, kv::base::TStream* BodyStream,
                        kv::base::TStringList& ResponseHeaders, bool ParseOnly) override;
    std::string ExpandPageTemplate(const std::vector<std::string>& SelectorKinds,
                                   const kv::base::TStringList* Values, const std::string& Page,
                                   const std::string& MessageText, int MessageKind) override;
    std::string GetSellerSetting(const std::string& Name) override;

private:
    kv::appdata::TDbHandler& FDbHandler;
};

}  // namespace kv::host
