#pragma once

#include "appdata/dispatcher.h"

namespace kv::appdata {

// "/buyeredit.php" and "/productedit.php": the edit page of one buyer or product and its save. The
// form's "referer" tells where the page was opened: "list" (the list page), "_fromNew" (the pop-up
// for a new buyer), "_fromDocumentEdit" (the document editor); anything else is a direct call.
bool BuyerEditRoute(TRequest& request);
bool ProductEditRoute(TRequest& request);

// "/buyers_import.php" and "/products_import.php": without a form, the import page with a hint;
// with one, the CSV import, then the list page with its result.
bool BuyersImportRoute(TRequest& request);
bool ProductsImportRoute(TRequest& request);

}  // namespace kv::appdata
