#pragma once

#include <string>

#include "appdata/dispatcher.h"

namespace kv::appdata {

// "/settings.php": the seller's own data ("Meine Firma") with the taxes, units and reminder levels
// of the same form. A request without form shows the page; a form is saved, then the page shows again
// with a message. The dispatch goes on.
bool SellerSettingsRoute(TRequest& request);

// document_template.html of the UI folder with its generator section emptied, Base64-encoded: the
// form in which the settings keep a document template.
std::string DefaultCompanyDocumentTemplate();

}  // namespace kv::appdata
