// The web request server's road into the application data: request handler, template engine, seller.
#include "host/browser/app_page_services.h"

#include "appdata/db_handler.h"
#include "appdata/page_template.h"
#include "appdata/request_intake.h"

namespace kv::host {

void TAppPageServices::ProcessRequest(std::string& Body, const std::string& URL, const std::string& Method,
                                      const kv::base::TStringList* RequestHeaders,
                                      kv::base::TStream* BodyStream, kv::base::TStringList& ResponseHeaders,
                                      bool ParseOnly) {
    // The qualified name is needed: a plain ProcessRequest would find this method and call itself.
    // Body and ResponseHeaders are references, so what the handler writes there reaches the
    // caller.
    kv::appdata::ProcessRequest(Body, URL, Method, RequestHeaders, BodyStream, ResponseHeaders, ParseOnly);
}

std::string TAppPageServices::ExpandPageTemplate(const std::vector<std::string>& SelectorKinds,
                                                 const kv::base::TStringList* Values, const std::string& Page,
                                                 const std::string& MessageText, int MessageKind) {
    // Qualified for the same reason as in ProcessRequest; the arguments pass through unchanged.
    return kv::appdata::ExpandPageTemplate(SelectorKinds, Values, Page, MessageText, MessageKind);
}

std::string TAppPageServices::GetSellerSetting(const std::string& Name) {
    // While no database is open the handler is not asked, and the setting reads as empty text
    // instead of raising an error here.
    if (!FDbHandler.IsDatabaseOpen()) return {};
    return FDbHandler.GetSellerSetting(Name);
}

}  // namespace kv::host
