// TOutlook.DeleteContact: removes the contacts of an e-mail address from the contact folders.
#include "mail/outlook/contact_address_restriction.h"
#include "mail/outlook/outlook.h"
#include "mail/outlook/outlook_error.h"
#include "mail/outlook/outlook_texts.h"

namespace kv::mail::outlook {

namespace {

constexpr int kContactsFolder = 10;
constexpr int kContactItemType = 2;

bool IsContactFolderWithItems(IOlFolder& folder) {
    return folder.DefaultItemType() == kContactItemType && folder.Items()->Count() > 0;
}

// Deletes every contact of the folder holding the address as its first, second or third address.
bool DeleteContactsInFolder(IOlFolder& folder, const std::string& EMail, int& DeletedCount) {
    bool found = false;
    auto items = folder.Items();
    for (int n = 1; n <= 3; ++n) {
        const std::string restriction = ContactAddressRestriction(n, EMail);
        try {
            while (auto contact = items->FindContact(restriction)) {
                contact->Delete();
                found = true;
                ++DeletedCount;
            }
        } catch (const EOleError&) {
            // A search Outlook cannot run counts as no match.
        }
    }
    return found;
}

// Depth first through the subfolders; true when the walk is to stop.
bool DeleteContactsInSubfolders(IOlFolder& parent, const std::string& EMail, bool BreakOnFirstFind, bool& found,
                                int& DeletedCount) {
    auto folders = parent.Folders();
    int count = folders->Count();
    for (int index = 1; index <= count; ++index) {
        auto folder = folders->Item(index);
        if (IsContactFolderWithItems(*folder)) {
            found = DeleteContactsInFolder(*folder, EMail, DeletedCount) || found;
            if (found && BreakOnFirstFind) return true;
        }
        if (DeleteContactsInSubfolders(*folder, EMail, BreakOnFirstFind, found, DeletedCount)) return true;
    }
    return false;
}

}  // namespace

bool TOutlook::DeleteContact(const std::string& EMail, bool BreakOnFirstFind, int& DeletedCount) {
    DeletedCount = 0;
    ContactAddressRestriction(1, EMail);  // refuses an address that would change the search
    Connect(0, false, false, true);
    if (!FOutlookNameSpace) throw EOutlookError(std::string(kTextOutlookIsNull));
    bool found = false;
    auto contacts = FOutlookNameSpace->GetDefaultFolder(kContactsFolder);
    if (IsContactFolderWithItems(*contacts)) {
        found = DeleteContactsInFolder(*contacts, EMail, DeletedCount);
        if (found && BreakOnFirstFind) return true;
    }
    DeleteContactsInSubfolders(*contacts, EMail, BreakOnFirstFind, found, DeletedCount);
    return found;
}

}  // namespace kv::mail::outlook
