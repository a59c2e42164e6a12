// Tests of TOutlook's contact import: a folder's contacts as lines of chosen fields, filtered.
#include <gmock/gmock.h>

#include "base/date_time.h"
#include "mail/outlook/contact_line.h"
#include "mail/outlook/outlook_test_fixture.h"

namespace kv::mail::outlook {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;
using TFolderData = TRecordingOutlookState::TFolderData;
using TItemData = TRecordingOutlookState::TItemData;

// Items choosing the given fields.
base::TIntegerArray Fields(std::initializer_list<int> fields) {
    // Entry n stands for field n, so Fields({6, 70}) sets entries 6 and 70 to 1 and leaves the
    // rest 0. Field numbers outside 0 to 99 have no entry here.
    base::TIntegerArray items(100, 0);
    for (int field : fields) items[static_cast<std::size_t>(field)] = 1;
    return items;
}

// The default contacts folder holds four contacts with a distribution list between them. It can be
// reached in two ways, as the default folder and as a subfolder of the top-level folder "Mailbox",
// so both lookup routes can be tested on the same data.
class OutlookContactImportTest : public OutlookTest {
protected:
    void SetUp() override {
        OutlookTest::SetUp();
        Fake.OutlookWindowExists = true;
        TItemData list;
        list.TypeName = "DistListItem";
        // The list sits in third place: it counts as an item of the folder but must yield no line,
        // which is why counts are 5 and full imports have four lines.
        Fake.ContactsFolder.Items = {Contact("Anna", "anna@x.de", "Kunden; Lieferant", "0171 1"),
                                     Contact("Bernd", "bernd@y.de", "Kunden", ""), list,
                                     Contact("Carla", "carla@z.de", "Lieferant, Privat", "0172 2"),
                                     Contact("Dora", "dora@w.de", "", "")};
        // Emil appears in no expected import, since an import reads the named folder and not its
        // subfolders.
        Fake.ContactsFolder.Subfolders = {
            TFolderData{"Kunden", 2, {Contact("Emil", "emil@v.de", "", "")}, {}}};
        // This copies the contacts folder, so it has to follow the assignments above. A test that
        // later changes Fake.ContactsFolder changes the default route and not this copy.
        Fake.TopFolders = {TFolderData{"Mailbox", 0, {}, {Fake.ContactsFolder}}};
    }
    static TItemData Contact(const std::string& firstName, const std::string& email,
                             const std::string& categories, const std::string& mobile) {
        TItemData contact;
        contact.Properties = {{"FirstName", firstName},
                              {"LastName", "Muster"},
                              {"Email1Address", email},
                              {"Categories", categories},
                              {"MobileTelephoneNumber", mobile}};
        return contact;
    }
    // Imports through the default contacts route. Unless a test says otherwise the line is field
    // 6, the first name, and -1 demands no mobile number.
    std::vector<std::string> Import(const std::string& filter, const base::TIntegerArray& items = Fields({6}),
                                    int requiredMobile = -1) {
        TOutlook outlook(Platform);
        // The old entry would show up in the compared lines if the import appended instead of
        // replacing.
        base::TStringList lines{"alt"};
        outlook.GetContactItems(nullptr, "\\Kontakte", lines, items, true, filter, requiredMobile);
        return Lines(lines);
    }
    static std::vector<std::string> Lines(const base::TStringList& list) {
        std::vector<std::string> lines;
        for (const auto& entry : list) lines.push_back(entry.Text);
        return lines;
    }
};

TEST_F(OutlookContactImportTest, TheTwoFieldListsReplaceWhatTheListHeld) {
    base::TStringList labels{"alt"};
    TOutlook::GetContactItemProperties(labels);
    ASSERT_EQ(labels.Count(), 100);
    EXPECT_EQ(labels[0], "E-Mail-Adresse 1");
    EXPECT_EQ(labels[11], "Geburtstag");
    EXPECT_EQ(labels[70], "Mobilfunknummer");
    EXPECT_EQ(labels[99], "Kategorien");
    base::TStringList names{"alt"};
    TOutlook::GetEnglishContactItemProperties(names);
    // One entry fewer than the labels: "Kategorien" at 99 has no English name in this list, yet
    // field 99 can still be imported, as a case of the next test shows. Where both lists are
    // checked, at 0, 11 and 70, the same index means the same field.
    ASSERT_EQ(names.Count(), 99);
    EXPECT_EQ(names[0], "Email1Address");
    EXPECT_EQ(names[11], "Birthday");
    EXPECT_EQ(names[70], "MobileTelephoneNumber");
    EXPECT_EQ(names[98], "YomiLastName");
}

TEST_F(OutlookContactImportTest, TheLineQuotesTheChosenFieldsInFieldOrder) {
    struct TCase {
        std::map<std::string, std::string> properties;
        double birthday;
        base::TIntegerArray items;
        std::string line;
    };
    // The date is a count of days, so adding 0.5 below means noon of that day. The time is written
    // just for that case; a whole number gives the date alone.
    const double may17 = base::EncodeDate(1980, 5, 17);
    // Fields({6, 0}) still puts field 0 first, and an address without an at sign leaves its quoted
    // place empty. Apostrophes, tabs and quotes vanish from a first name, as they would break the
    // quoting or the columns, while the line break of an address stays. In the last two cases no
    // field is chosen, once because the array ends before entry 6 and once because its value is 2
    // instead of 1; the contact still gives one empty line.
    for (const auto& [properties, birthday, items, line] : std::vector<TCase>{
             {{{"Email1Address", "kein-at"}, {"FirstName", "Anna"}},
              949998,
              Fields({6, 0}),
              "\"\"\t\"Anna\""},
             {{{"Email2Address", "b@x.de"}, {"Email2DisplayName", "B"}},
              949998,
              Fields({2, 3}),
              "\"b@x.de\"\t\"B\""},
             {{{"FirstName", "An'na\t\"Nina\""}}, 949998, Fields({6}), "\"AnnaNina\""},
             {{{"Body", "x"}, {"HomeAddress", "Weg 1\r\nOrt"}}, 949998, Fields({42}), "\"Weg 1\r\nOrt\""},
             {{{"Categories", "Kunden; Privat"}}, 949998, Fields({99}), "\"Kunden; Privat\""},
             {{}, 949998, Fields({11}), "\"30.12.1899\""},
             {{}, may17, Fields({11}), "\"17.05.1980\""},
             {{}, may17 + 0.5, Fields({11}), "\"17.05.1980 12:00:00\""},
             {{{"FirstName", "Anna"}},
              949998,
              base::TIntegerArray{0, 0, 0, 0, 0, 0},
              ""},  // field 6 beyond the end
             {{{"FirstName", "Anna"}}, 949998, base::TIntegerArray{0, 0, 0, 0, 0, 0, 2}, ""},
         }) {
        // The single item replaces the fixture's contacts, so exactly one line is expected per
        // case.
        Fake.ContactsFolder.Items = {TItemData{properties, "ContactItem", birthday, {}}};
        EXPECT_THAT(Import("", items), ElementsAre(line));
    }
}

TEST_F(OutlookContactImportTest, TheCategoryFilterChoosesTheContactsAndProgressIsToldEveryOtherItem) {
    struct TCase {
        std::string filter;
        std::vector<std::string> lines;
    };
    // A single word matches part of a category in either letter case, so "kunde" finds "Kunden".
    // With a semicolon one matching name is enough, but "Kunde" no longer meets "Kunden": Bernd
    // drops out, and Anna and Carla come in through "Lieferant". With a plus both names are
    // required, in either order, and a leading plus does no harm.
    for (const auto& [filter, lines] : std::vector<TCase>{
             {"", {"\"Anna\"", "\"Bernd\"", "\"Carla\"", "\"Dora\""}},
             {"@#~*", {"\"Anna\"", "\"Bernd\"", "\"Carla\"", "\"Dora\""}},
             {"kunde", {"\"Anna\"", "\"Bernd\""}},
             {"Kunde;Lieferant", {"\"Anna\"", "\"Carla\""}},
             {"Kunden+Lieferant", {"\"Anna\""}},
             {"+Privat+Lieferant", {"\"Carla\""}},
         }) {
        EXPECT_EQ(Import(filter), lines) << filter;
    }

    std::vector<std::pair<int, int>> progress;
    TOutlook outlook(Platform);
    base::TStringList lines;
    outlook.GetContactItems([&](int current, int max) { progress.emplace_back(current, max); }, "\\Kontakte",
                            lines, Fields({6}), true, "", -1);
    // The maximum is 5 because the distribution list counts as an item. Reports come at items 2
    // and 4, so the last one does not reach the maximum when the count is odd.
    EXPECT_THAT(progress, ElementsAre(Pair(2, 5), Pair(4, 5)));
}

TEST_F(OutlookContactImportTest, AMobileNumberDemandedDropsContactsWithoutOne) {
    // Bernd and Dora have an empty number. The 0 makes the demand, and it takes effect because
    // field 70 is among the chosen fields.
    EXPECT_THAT(Import("", Fields({6, 70}), 0), ElementsAre("\"Anna\"\t\"0171 1\"", "\"Carla\"\t\"0172 2\""));
    EXPECT_EQ(Import("", Fields({6, 70}), -1).size(), 4u);
    EXPECT_EQ(Import("", Fields({6}), 0).size(), 4u);  // the number is not chosen: no demand
}

TEST_F(OutlookContactImportTest, AContactOutlookCannotReadIsLeftOut) {
    // The 2 lets Anna's first name be read and fails the second read, Bernd's. He is dropped as a
    // whole, although his last name could be read, and the import goes on with Carla.
    Fake.FailAtNext("ContactItem.FirstName", "Das Element ist beschädigt.", 2);
    EXPECT_THAT(Import("", Fields({6, 7})),
                ElementsAre("\"Anna\"\t\"Muster\"", "\"Carla\"\t\"Muster\"", "\"Dora\"\t\"Muster\""));
}

TEST_F(OutlookContactImportTest, FoldersAreFoundByTheDefaultContactsRouteOrTheNamespace) {
    TOutlook outlook(Platform);
    // The default route compares the first folder name with the default folder's own name, here
    // "Kontakte", so "\Contacts" gives 0. The other route starts at the top-level folders, where
    // "Mailbox" has to come first. A folder that is not found counts as 0.
    EXPECT_EQ(outlook.GetContactItemCount("\\Kontakte", true), 5);
    EXPECT_EQ(outlook.GetContactItemCount("\\Kontakte\\Kunden", true), 1);
    EXPECT_EQ(outlook.GetContactItemCount("\\Contacts", true), 0);
    EXPECT_EQ(outlook.GetContactItemCount("\\Mailbox\\Kontakte", false), 5);
    EXPECT_EQ(outlook.GetContactItemCount("\\Kontakte", false), 0);
}

TEST_F(OutlookContactImportTest, FindContactItemGivesTheLineOfTheFirstAddress) {
    TOutlook outlook(Platform);
    const auto items = Fields({0, 6, 7});
    EXPECT_EQ(outlook.FindContactItem("\\Mailbox\\Kontakte", "carla@z.de", items),
              "\"carla@z.de\"\t\"Carla\"\t\"Muster\"");
    // An unknown address and an unknown folder both give an empty line, so a caller cannot tell
    // them apart by the result.
    EXPECT_EQ(outlook.FindContactItem("\\Mailbox\\Kontakte", "niemand@z.de", items), "");
    EXPECT_EQ(outlook.FindContactItem("\\Mailbox\\Nirgends", "carla@z.de", items), "");

    // The fields read before a failure make the line.
    Fake.FailAtNext("ContactItem.LastName", "Das Element ist beschädigt.");
    EXPECT_EQ(outlook.FindContactItem("\\Mailbox\\Kontakte", "carla@z.de", items),
              "\"carla@z.de\"\t\"Carla\"");

    // An address that would widen the search finds nothing, and nothing is searched.
    Fake.Journal.clear();
    // The journal was cleared first because the searches above have left their own entries in it.
    EXPECT_EQ(outlook.FindContactItem("\\Mailbox\\Kontakte", "x\" OR [FirstName]<>\"", items), "");
    EXPECT_FALSE(JournaledStartingWith("Items.Find"));
}

}  // namespace
}  // namespace kv::mail::outlook
