// Tests of TOutlook.DeleteContact: the contacts of an e-mail address removed from the contact folders.
#include <gmock/gmock.h>

#include "mail/outlook/outlook_error.h"
#include "mail/outlook/outlook_test_fixture.h"

namespace kv::mail::outlook {
namespace {

using TContact = TRecordingOutlookState::TContact;
using TFolderData = TRecordingOutlookState::TFolderData;

class OutlookDeleteContactTest : public OutlookTest {
protected:
    void SetUp() override {
        OutlookTest::SetUp();
        Fake.OutlookWindowExists = true;  // Outlook runs already: no quit question
        Fake.ContactsFolder.Items = {Contact("Anna", "anna@x.de", ""), Contact("Bernd", "bernd@y.de", "anna@x.de"),
                                        Contact("Carla", "carla@z.de", "")};
        TFolderData kunden{"Kunden", 2, {Contact("Anna Kundin", "", "anna@x.de")}, {}};
        kunden.Subfolders.push_back({"Alt", 2, {Contact("Anna alt", "anna@x.de", "")}, {}});
        // "Notizen" is no contact folder and comes first, so the walk has to pass over it and go
        // on to "Kunden". The subfolder "Alt" must be in place before kunden is copied here.
        Fake.ContactsFolder.Subfolders = {TFolderData{"Notizen", 5, {}, {}}, kunden};
    }
    static TContact Contact(const std::string& name, const std::string& email1, const std::string& email3) {
        TContact contact;
        contact.Properties = {{"FullName", name}, {"Email1Address", email1}, {"Email3Address", email3}};
        return contact;
    }
    // Counts the default folder and two levels below it, which is as deep as the fixture goes.
    // Contacts placed deeper would be missed.
    int ContactsLeft() const {
        int count = static_cast<int>(Fake.ContactsFolder.Items.size());
        for (const auto& folder : Fake.ContactsFolder.Subfolders) {
            count += static_cast<int>(folder.Items.size());
            for (const auto& inner : folder.Subfolders) count += static_cast<int>(inner.Items.size());
        }
        return count;
    }
};

TEST_F(OutlookDeleteContactTest, DeletesEveryMatchOrStopsAfterTheFirstFolderWithOne) {
    struct TCase {
        bool BreakOnFirstFind;
        int deleted;
    };
    // Stopping is decided after a folder is finished, not after a contact: with true both Anna and
    // Bernd go, giving 2. With false the two in the subfolders follow, giving 4.
    for (auto [breakOnFirstFind, deleted] : {TCase{true, 2}, TCase{false, 4}}) {
        // The first round has deleted contacts, so the folders are filled again for the second.
        SetUp();
        TOutlook outlook(Platform);
        // A start value of -1 shows that DeleteContact sets the count itself.
        int DeletedCount = -1;
        EXPECT_TRUE(outlook.DeleteContact("anna@x.de", breakOnFirstFind, DeletedCount));
        EXPECT_EQ(DeletedCount, deleted) << breakOnFirstFind;
        EXPECT_EQ(ContactsLeft(), 5 - deleted) << breakOnFirstFind;
    }
}

TEST_F(OutlookDeleteContactTest, AnUnknownAddressDeletesNothing) {
    TOutlook outlook(Platform);
    int DeletedCount = -1;
    EXPECT_FALSE(outlook.DeleteContact("niemand@x.de", false, DeletedCount));
    EXPECT_EQ(DeletedCount, 0);
    EXPECT_EQ(ContactsLeft(), 5);
}

TEST_F(OutlookDeleteContactTest, AnAddressWithAQuoteIsRefusedBeforeAnySearch) {
    TOutlook outlook(Platform);
    int DeletedCount = -1;
    EXPECT_THROW(outlook.DeleteContact("anna@x.de\" OR [Email1Address]<>\"", false, DeletedCount), EOutlookError);
    // The count is reset before the address is checked, so it is 0 even though the call throws.
    EXPECT_EQ(DeletedCount, 0);
    EXPECT_EQ(ContactsLeft(), 5);
    EXPECT_FALSE(JournaledStartingWith("Items.Find"));
}

}  // namespace
}  // namespace kv::mail::outlook
