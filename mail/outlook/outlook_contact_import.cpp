// TOutlook's contact import: the contacts of a folder as lines of chosen fields, filtered by their
// categories, and one contact found by its address.
#include "mail/outlook/category_filter.h"
#include "mail/outlook/contact_address_restriction.h"
#include "mail/outlook/contact_line.h"
#include "mail/outlook/outlook.h"
#include "mail/outlook/outlook_error.h"

namespace kv::mail::outlook {

namespace {

bool LacksRequiredMobileNumber(const std::vector<TContactFieldValue>& values,
                               int RequiredMobileTelephoneNumber) {
    if (RequiredMobileTelephoneNumber == -1) return false;
    for (const auto& [field, value] : values)
        if (field == kMobileTelephoneNumberField) return value.empty();
    return false;  // the mobile number is not chosen
}

}  // namespace

void TOutlook::GetContactItems(const TImportProgressEvent& ProgressEvent, const std::string& StartFolder,
                               base::TStringList& StrList, const base::TIntegerArray& Items,
                               bool DefaultOutlookContactFolder, const std::string& Categorie,
                               int RequiredMobileTelephoneNumber) {
    StrList.Clear();
    Connect(0, false, false, true);
    auto folder = GetContactFolderByPath(StartFolder, DefaultOutlookContactFolder);
    if (!folder) return;
    const auto filter = ParseCategoryFilter(Categorie);
    auto items = folder->Items();
    const int count = items->Count();
    for (int index = 1; index <= count; ++index) {
        if (ProgressEvent && index % 2 == 0) ProgressEvent(index, count);
        try {
            auto contact = items->Item(index)->QueryContactItem();
            if (!contact) continue;
            if (filter && !CategoryFilterPasses(*filter, contact->Property("Categories"))) continue;
            std::vector<TContactFieldValue> values;
            ReadContactFields(*contact, Items, values);
            if (LacksRequiredMobileNumber(values, RequiredMobileTelephoneNumber)) continue;
            StrList.Add(ContactLine(values));
        } catch (const base::Exception&) {
            // A contact Outlook cannot read is left out.
        }
    }
}

int TOutlook::GetContactItemCount(const std::string& StartFolder, bool DefaultOutlookContactFolder) {
    Connect(0, false, false, true);
    auto folder = GetContactFolderByPath(StartFolder, DefaultOutlookContactFolder);
    return folder ? folder->Items()->Count() : 0;
}

std::string TOutlook::FindContactItem(const std::string& folder, const std::string& email,
                                      const base::TIntegerArray& Items) {
    Connect(0, false, false, true);
    auto contacts = GetContactFolderByPath(folder, false);
    if (!contacts) return {};
    std::shared_ptr<IOlContactItem> hit;
    try {
        // An address that would change the search finds nothing rather than some other contact.
        hit = contacts->Items()->FindContact(ContactAddressRestriction(1, email));
    } catch (const base::Exception&) {
        return {};
    }
    if (!hit) return {};
    std::vector<TContactFieldValue> values;
    try {
        ReadContactFields(*hit, Items, values);
    } catch (const base::Exception&) {
        // The fields read so far make the line.
    }
    return ContactLine(values);
}

}  // namespace kv::mail::outlook
