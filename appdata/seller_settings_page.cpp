// "/settings.php": the seller's own data with the taxes, units and reminder levels of the same form.
#include "appdata/seller_settings_page.h"

#include <vector>

#include "appdata/ansi_file.h"
#include "appdata/app_services.h"
#include "appdata/base64.h"
#include "appdata/db_handler.h"
#include "appdata/number_bounds.h"
#include "appdata/request_params.h"
#include "appdata/text_values.h"
#include "base/account_settings.h"
#include "base/base64.h"
#include "base/name_value_lists.h"
#include "base/tag_blocks.h"

namespace kv::appdata {

using base::TStringList;

namespace {

constexpr const char* kSaved = "Die Einstellungen wurden erfolgreich gespeichert.";
constexpr const char* kNotSaved = "Die Einstellungen wurden NICHT erfolgreich gespeichert.";

struct TDefault {
    const char* Name;
    const char* Value;  // null: the default document template
};

constexpr TDefault kPageDefaults[] = {
    {"CompanyFirstInvoiceNumber", "0"},     {"CompanyInvoiceNumberFormat", "R[Number]"},
    {"CompanyFirstOfferNumber", "0"},       {"CompanyOfferNumberFormat", "A[Number]"},
    {"CompanyFirstCreditNoteNumber", "0"},  {"CompanyCreditNoteNumberFormat", "G[Number]"},
    {"CompanyDocumentTemplate", nullptr},
};
constexpr TDefault kSaveDefaults[] = {
    {"CompanyFirstInvoiceNumber", "0"},
    {"CompanyInvoiceNumberFormat", "R[Number]"},
    {"CompanyDocumentTemplate", nullptr},
};

template <std::size_t N>
void ApplyDefaults(TStringList& values, const TDefault (&defaults)[N]) {
    for (const TDefault& entry : defaults)
        if (Trim(values.Values(entry.Name)).empty())
            base::SetStringsValue(values, entry.Name, entry.Value ? entry.Value : DefaultCompanyDocumentTemplate());
}

// The array groups of the form and the table each replaces.
struct TArrayGroup {
    const char* Table;
    std::vector<const char*> Fields;
};

const TArrayGroup kArrayGroups[] = {
    {"Taxes", {"TaxName[]", "TaxRate[]", "TaxCategory[]", "TaxExemptionReason[]"}},
    {"Units", {"UnitCodeName[]", "UnitCode[]"}},
    {"DocumentReminders",
     {"ReminderActive[]", "ReminderDescription[]", "ReminderLevel[]", "ReminderCharge[]", "ReminderDays[]"}},
};

// The group's arrays in the order in which the form sent them: the array save takes its columns in
// list order and its values in this order, so both must agree.
std::vector<std::string> FieldsInFormOrder(const TStringList& form, const TArrayGroup& group) {
    std::vector<std::string> fields;
    for (const auto& entry : form)
        for (const char* field : group.Fields)
            if (entry.Nested && base::SameTextIgnoreCase(entry.Text.substr(0, entry.Text.find('=')), field))
                fields.emplace_back(field);
    return fields;
}

// A copy list that every later send would refuse is not stored: the user learns it here, not at
// each mail.
void CheckCopyList(const TStringList& form) {
    if (form.IndexOfName("CompanyEMailSettings") < 0) return;
    base::TAccountSettings account;
    account.LoadFromJSON(base::Base64Decode(form.Values("CompanyEMailSettings")));
    const std::string refusal = Main().CopyListRefusal(account.CcEMailAddresses);
    if (!refusal.empty()) throw std::runtime_error(refusal);
}

void ShowPage(TRequest& r) {
    TStringList values;
    {
        auto table = Main().DbHandler().GetAllFromTable("SellerSettings", 0);
        if (!table->Eof()) values = *table->GetAsTStringList(0);
    }
    ApplyDefaults(values, kPageDefaults);
    PageReply(r, "settings.html", &values, GetPageMessage(r.QueryParams), GetPageMessageKind(r.QueryParams));
}

void Save(TRequest& r) {
    std::string error;
    std::int64_t result = 0;
    try {
        // The arrays are written before the seller's row: every number is checked before either.
        RefuseNumbersOutOfBounds(r.FormParams);
        CheckCopyList(r.FormParams);
        TDbHandler& db = Main().DbHandler();
        for (const TArrayGroup& group : kArrayGroups)
            if (r.FormParams.IndexOfName(group.Fields.front()) >= 0)
                db.SaveSettingsArray(r.FormParams, group.Table, true, FieldsInFormOrder(r.FormParams, group));
        ApplyDefaults(r.FormParams, kSaveDefaults);
        result = db.SaveSettings(r.FormParams, "SellerSettings", true, "");
    } catch (const std::exception& e) {
        error = e.what();
        result = 0;
    }
    if (result >= 1)
        Redirect(r, RedirectURL(r.URL, true, kSaved));
    else
        PageReply(r, "settings.html", &r.FormParams, kNotSaved + (error.empty() ? "" : "<br>" + error), mkError);
}

}  // namespace

std::string DefaultCompanyDocumentTemplate() {
    const std::string page = LoadFileAsAnsiString(Main().UIRootFolder() + "document_template.html");
    return Base64EncodeString(base::ReplaceTagContent(page, "<document_generator>", "", ""));
}

bool SellerSettingsRoute(TRequest& r) {
    if (!r.FormParams.Empty()) {
        Save(r);
        return false;
    }
    try {
        ShowPage(r);
    } catch (const std::exception&) {
        // The page is built best effort; the dispatch goes on without it.
    }
    return false;
}

}  // namespace kv::appdata
