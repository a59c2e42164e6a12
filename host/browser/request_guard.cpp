// A request handler wrapped so that a failing request cannot leave its page stuck.
#include "host/browser/request_guard.h"

#include "appdata/script_quoting.h"
#include "appdata/user_error_text.h"

#include <cstdio>

namespace kv::host {

TEdgeWrapperWebRequest GuardedRequestHandler(TEdgeWrapperWebRequest serve) {
    return [serve](TObject* Sender, bool& Cancel, const std::string& RequestURI,
                   const std::string& RequestMethod, const kv::platform::THttpHeaders& RequestHeaders,
                   kv::base::TStream* RequestContent, std::unique_ptr<kv::base::TStream>& DeliverThisContent,
                   std::string& DeliverThisHeaders, std::int32_t& DeliverThisErrorCode,
                   std::string& DeliverThisErrorText) {
        try {
            serve(Sender, Cancel, RequestURI, RequestMethod, RequestHeaders, RequestContent,
                  DeliverThisContent, DeliverThisHeaders, DeliverThisErrorCode, DeliverThisErrorText);
        } catch (const std::exception& error) {
            DeliverThisContent.reset();
            DeliverThisHeaders.clear();
            DeliverThisErrorCode = 500;
            DeliverThisErrorText = "Internal error";
            std::fprintf(stderr, "kv: request %s failed: %s\n", RequestURI.c_str(), error.what());
            // The page shows the reason as the user reads it: a database error without its
            // statement and the project file's path.
            if (auto* browser = dynamic_cast<TEdgeBrowserWrapper*>(Sender))
                browser->ExecuteScriptNoRes(
                    "if (window.$ && $.unblockUI) $.unblockUI();"
                    "if (typeof ShowMessagePopup === 'function') ShowMessagePopup(" +
                    kv::appdata::QuoteJavaScriptString(kv::appdata::UserErrorText(error), '"') +
                    ", \"error\");");
        }
    };
}

}  // namespace kv::host
