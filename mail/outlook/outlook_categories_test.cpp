// Tests of TOutlook.GetCategoryItems: the category names from the first source that has them.
#include <gmock/gmock.h>

#include "mail/outlook/outlook_test_fixture.h"

namespace kv::mail::outlook {
namespace {

class OutlookCategoriesTest : public OutlookTest {
protected:
    void SetUp() override {
        OutlookTest::SetUp();
        Fake.OutlookWindowExists = true;
    }
    // A master list value as Outlook stores it: UTF-16 little-endian, or 8-bit.
    static std::string Utf16(const std::u16string& text) {
        std::string bytes;
        for (char16_t unit : text) {
            bytes += static_cast<char>(unit & 0xFF);
            bytes += static_cast<char>(unit >> 8);
        }
        return bytes;
    }
    void SetMasterList(int version, const std::string& bytes) {
        Fake.Registry["HKCU\\Software\\Microsoft\\Office\\" + std::to_string(version) +
                      ".0\\Outlook\\Categories\\MasterList"] = bytes;
    }
    std::string Categories(TOutlook& outlook) {
        base::TStringList names{"alt"};
        outlook.GetCategoryItems(names);
        return names.Text();
    }
};

TEST_F(OutlookCategoriesTest, TheFirstSourceWithCategoriesGivesThem) {
    Fake.SessionCategories = {"Kunde", "Lieferant", "Privat"};
    Fake.StoreCategories = {{"Zweiter", "erster"}, {"Erster", "Dritter"}};
    Fake.NameSpaceCategories = {"Namensraum"};
    SetMasterList(16, Utf16(u"Registry"));

    auto outlook = ConnectedOutlook();  // with a Redemption session, Outlook 16
    EXPECT_EQ(Categories(*outlook), "Privat\r\nLieferant\r\nKunde\r\n");  // inserted at the top, one by one

    // An empty session collection stops the search from Outlook 2007 on.
    Fake.SessionCategories.clear();
    EXPECT_EQ(Categories(*outlook), "");

    // Without a session: the stores, sorted and without duplicates (letter case ignored).
    TOutlook withoutSession(Platform);
    withoutSession.Connect(0, true, false, true);
    EXPECT_EQ(Categories(withoutSession), "Dritter\r\nerster\r\nZweiter\r\n");

    // No store has any: the namespace's own.
    Fake.StoreCategories = {{}};
    EXPECT_EQ(Categories(withoutSession), "Namensraum\r\n");
}

TEST_F(OutlookCategoriesTest, ASourceFailingPartWayAddsNothingAndHandsOver) {
    Fake.SessionCategories = {"Kunde", "Lieferant"};
    Fake.StoreCategories = {{"Aus dem Speicher"}};
    auto outlook = ConnectedOutlook();
    Fake.FailAtNext("RDOSession.Categories.Item", "MAPI_E_CALL_FAILED", 2);  // the first source
    Fake.FailAtNext("RDOSession.Categories.Item", "MAPI_E_CALL_FAILED", 3);  // the second
    EXPECT_EQ(Categories(*outlook), "Aus dem Speicher\r\n");
}

TEST_F(OutlookCategoriesTest, MasterListsOfEveryOfficeVersionInVersionOrder) {
    // Not connected: neither session nor namespace, so only the registry is left.
    SetMasterList(8,
                  "B\xFC"
                  "ro;;Kunde;");  // 8-bit in the ANSI code page
    SetMasterList(12, Utf16(u"Kunde;Lieferant") + std::string("\0\0M\0\xFC\0", 6));
    SetMasterList(16, Utf16(u" Kunde;Lieferant"));
    SetMasterList(20, "");
    TOutlook outlook(Platform);
    EXPECT_EQ(Categories(outlook), "Büro\r\nKunde\r\nKunde\r\nLieferant\r\n Kunde\r\nLieferant\r\n");
}

}  // namespace
}  // namespace kv::mail::outlook
