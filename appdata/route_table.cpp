// The table of the request routes: which ".php" path each request is answered by.
#include "appdata/dashboard_settings.h"
#include "appdata/data_lookups.h"
#include "appdata/datatables.h"
#include "appdata/dispatcher.h"
#include "appdata/document_routes.h"
#include "appdata/documents_list.h"
#include "appdata/file_display.h"
#include "appdata/import_settings.h"
#include "appdata/master_data_pages.h"
#include "appdata/seller_settings_page.h"
#include "appdata/statistics.h"

namespace kv::appdata {

namespace {

// List pages: every query parameter presets the form field of the same name.
bool BuyersListPage(TRequest& r) {
    PageReply(r, "buyerslist.html", &r.QueryParams, GetPageMessage(r.QueryParams),
              GetPageMessageKind(r.QueryParams),
              {TStringValue("SearchWord", r.QueryParams.Values("SearchWord"))});
    return false;
}

bool ProductsListPage(TRequest& r) {
    PageReply(r, "productslist.html", &r.QueryParams, GetPageMessage(r.QueryParams),
              GetPageMessageKind(r.QueryParams),
              {TStringValue("SearchWord", r.QueryParams.Values("SearchWord"))});
    return false;
}

bool DocumentsListPage(TRequest& r) {
    PageReply(r, "list.html", &r.QueryParams, GetPageMessage(r.QueryParams),
              GetPageMessageKind(r.QueryParams),
              {TStringValue("SearchWord", r.QueryParams.Values("SearchWord")),
               TStringValue("showDocumentType", r.QueryParams.Values("showDocumentType")),
               TStringValue("showDocumentState", r.QueryParams.Values("showDocumentState"))});
    return false;
}

bool BuyersList(TRequest& r) {
    r.Body = AjaxBuyersList(r.QueryParams);
    return false;
}

bool ProductsList(TRequest& r) {
    r.Body = AjaxProductsList(r.QueryParams);
    return false;
}

bool BuyersFields(TRequest& r) {
    r.Body = AjaxGetBuyersFields(r.QueryParams);
    return false;
}

bool ProductsFields(TRequest& r) {
    r.Body = AjaxGetProductsFields(r.QueryParams);
    return false;
}

bool DocumentsList(TRequest& r) {
    r.Body = AjaxDocumentsList(r.QueryParams);
    return false;
}

// The off-screen windows load this page to get a document of the origin;
// nothing after it runs.
bool InitPage(TRequest& r) {
    r.Body = "<html><head><body></body></html>";
    return true;
}

// Routes without a handler are answered by later work; until then the host
// serves the file. Rows 18/19 share a path: the load branch runs when
// FormParams is empty, the save branch otherwise. Rows 30 and 31 never run for
// "/init.php", which ends the dispatch first.
constexpr TRoute kRoutes[] = {
    {"/ajaxchangedocumentnumber.php", ChangeDocumentNumberRoute},  // 1
    {"/ajaxgetdata.php", GetDataRoute},                            // 2
    {"/ajaxremovedata.php", RemoveDataRoute},                      // 3
    {"/buyerslist.php", BuyersListPage},                           // 4
    {"/ajaxbuyerslist.php", BuyersList},                           // 5
    {"/productslist.php", ProductsListPage},                       // 6
    {"/ajaxproductslist.php", ProductsList},                       // 7
    {"/ajaxsearchbuyer.php", SearchBuyerRoute},                    // 8
    {"/ajaxgetbuyersfields.php", BuyersFields},                    // 9
    {"/ajaxgetproductsfields.php", ProductsFields},                // 10
    {"/ajaxsearchproduct.php", SearchProductRoute},                // 11
    {"/ajaxsavedocumenttemplate.php", SaveDocumentTemplateRoute},  // 12
    {"/ajaxchangedocumentstate.php", ChangeDocumentStateRoute},    // 13
    {"/list.php", DocumentsListPage},                              // 14
    {"ajaxdocumentslist.php", DocumentsList},                      // 15
    {"/showfile.php", ShowFileRoute},                              // 16
    {"/showcontent.php", ShowContentRoute},                        // 17
    {"/dashboardsettings.php", LoadDashboardSettingsRoute},        // 18 (FormParams empty)
    {"/dashboardsettings.php", SaveDashboardSettingsRoute},        // 19 (FormParams not empty)
    {"/ajaxwidgetstatistics.php", WidgetStatisticsRoute},          // 20
    {"/ajaxbuyerstatistics.php", BuyerStatisticsRoute},            // 21
    {"/settings.php", SellerSettingsRoute},                        // 22
    {"/buyeredit.php", BuyerEditRoute},                            // 23
    {"/productedit.php", ProductEditRoute},                        // 24
    {"/buyers_import.php", BuyersImportRoute},                     // 25
    {"/products_import.php", ProductsImportRoute},                 // 26
    {"/new.php", NewDocumentRoute},                                // 27
    {"/documentedit.php", DocumentEditRoute},                      // 28
    {"/init.php", InitPage},                                       // 29
    {"/showdocument.php", ShowDocumentRoute},                      // 30
    {"/mailsend.php", MailSendRoute},                              // 31 (QueryParams not empty)
    {"/importsettings.php", ImportSettingsRoute},                  // the CSV import pages' last choices
};

}  // namespace

const TRoute* RouteTable(int& count) {
    count = static_cast<int>(std::size(kRoutes));
    return kRoutes;
}

}  // namespace kv::appdata
