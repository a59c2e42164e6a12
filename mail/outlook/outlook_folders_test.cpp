// Tests of TOutlook's folders: folders found by their path, the folder trees, and the items of a mail folder.
#include <gmock/gmock.h>

#include "mail/outlook/outlook_error.h"
#include "mail/outlook/outlook_test_fixture.h"
#include "mail/outlook/variant_type_name.h"

namespace kv::mail::outlook {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using TFolderData = TRecordingOutlookState::TFolderData;
using TItemData = TRecordingOutlookState::TItemData;

// A mailbox with an inbox (a report, a mail and two distribution lists) and contact folders, a
// top-level "Inbox" of its own, and an archive store.
class OutlookFoldersTest : public OutlookTest {
protected:
    void SetUp() override {
        OutlookTest::SetUp();
        Fake.OutlookWindowExists = true;  // Outlook runs already: no quit question
        // The order of the items matters: the GetMailItem tests rely on the report at 1, the mail
        // at 2 and the lists at 3 and 4.
        TFolderData inbox{"Inbox", 0, {}, {}};
        inbox.Items = {Item("ReportItem", {{"Subject", "Unzustellbar"}}),
                       Item("MailItem", {{"Subject", "Rechnung"}}), DistList("Kunden", {"Anna", "Bernd"}),
                       DistList("Lieferanten", {"Carla"})};
        TFolderData contacts{"Kontakte", 2, {}, {TFolderData{"Kunden", 2, {}, {}}}};
        // This "Archive folder" lies inside the mailbox, not at the top, so the trees must show
        // it. The top-level one below must disappear together with its subfolder "2019".
        TFolderData mailbox{"Mailbox", 0, {}, {inbox, contacts, TFolderData{"Archive folder", 0, {}, {}}}};
        Fake.TopFolders = {mailbox, TFolderData{"Inbox", 0, {Item("MailItem", {})}, {}},
                           TFolderData{"Archive folder", 0, {}, {TFolderData{"2019", 0, {}, {}}}}};
        // The default contacts folder is separate from "Mailbox\Kontakte" and has other
        // subfolders, so a result shows which of the two was read. "Notizen" has another item type
        // and must stay unmarked.
        Fake.ContactsFolder.Subfolders = {TFolderData{"Kunden", 2, {}, {TFolderData{"Alt", 2, {}, {}}}},
                                          TFolderData{"Notizen", 5, {}, {}}};
    }
    static TItemData Item(const std::string& type, std::map<std::string, std::string> properties) {
        TItemData item;
        item.TypeName = type;
        item.Properties = std::move(properties);
        return item;
    }
    // The name is stored as the property DLName, the one a failing read is aimed at further down;
    // the members are plain names.
    static TItemData DistList(const std::string& name, std::vector<std::string> members) {
        TItemData item = Item("DistListItem", {{"DLName", name}});
        item.Members = std::move(members);
        return item;
    }
    // Every node as "path marker", depth first.
    static std::vector<std::string> Nodes(const TFolderTreeView& tree) {
        std::vector<std::string> lines;
        std::function<void(const TTreeNode&)> walk = [&](const TTreeNode& node) {
            lines.push_back(TreeNodePath(&node, "\\") + " " + std::to_string(static_cast<int>(node.Data)));
            for (int index = 0; index < node.Count(); ++index) walk(node.Item(index));
        };
        for (int index = 0; index < tree.Count(); ++index) walk(tree.Item(index));
        return lines;
    }
    // OutlookFolderExists does not connect by itself, so the tests start from a connected object.
    // It also lets a test arm a failure after the connection has been made.
    std::unique_ptr<TOutlook> Connected() {
        auto outlook = std::make_unique<TOutlook>(Platform);
        outlook->Connect(0, true, false, true);
        return outlook;
    }
};

TEST_F(OutlookFoldersTest, PathsNameTheTopLevelFolderSecondAndCompareLetterCase) {
    struct TCase {
        std::string path;
        bool exists;
        int count;  // items of the folder found
    };
    auto outlook = Connected();
    // The four items of "\Mailbox\Inbox" include the report and the lists, as the count does not
    // look at item types. A trailing backslash asks for a subfolder with an empty name, and the
    // last two paths have no second element at all.
    for (const auto& [path, exists, count] : {
             TCase{"\\Mailbox\\Inbox", true, 4},
             TCase{"Mailbox\\Inbox", true, 1},  // the first element is no folder: the top-level Inbox
             TCase{"\\mailbox\\Inbox", false, 0},
             TCase{"\\Mailbox\\Kontakte\\Kunden", true, 0},
             TCase{"\\Mailbox\\Nirgends", false, 0},
             TCase{"\\Mailbox\\Inbox\\", false, 0},
             TCase{"Mailbox", false, 0},
             TCase{"", false, 0},
         }) {
        EXPECT_EQ(outlook->OutlookFolderExists(path), exists) << path;
        // A fresh null pointer per case, so that a folder found earlier cannot pass for this one.
        std::shared_ptr<IOlFolder> folder;
        EXPECT_EQ(outlook->GetMailItemCount(path, folder), count) << path;
        EXPECT_EQ(folder != nullptr, exists) << path;
    }
    // A path that leads nowhere is an ordinary result; the message box is kept for failures.
    EXPECT_TRUE(MsgBoxes.empty());
}

TEST_F(OutlookFoldersTest, WithoutAConnectionNoFolderExistsAndAFailingWalkIsShown) {
    TOutlook outlook(Platform);
    EXPECT_FALSE(outlook.OutlookFolderExists("\\Mailbox\\Inbox"));
    // Asking whether a folder exists must not start Outlook.
    EXPECT_FALSE(JournaledStartingWith("Create Outlook.Application"));

    outlook.Connect(0, true, false, true);
    // The path has to name "Inbox", the second top-level folder: the walk would stop at "Mailbox"
    // after GetFirst, and the armed GetNext would not be reached.
    Fake.FailAtNext("Folders.GetNext", "Der Informationsspeicher ist nicht erreichbar.");
    EXPECT_FALSE(outlook.OutlookFolderExists("\\Inbox\\X"));
    EXPECT_THAT(MsgBoxes, ElementsAre("Der Informationsspeicher ist nicht erreichbar."));
}

TEST_F(OutlookFoldersTest, TreesLeaveArchiveStoresOutAndMarkTheirFolderKind) {
    auto outlook = Connected();
    std::vector<std::string> events;
    outlook->SetOnEnumerateContactFolders(
        [&](TOutlook&, const std::string& name) { events.push_back(name); });

    TFolderTreeView mailTree;
    // This root must be gone afterwards, since the mail tree is cleared before it is filled.
    mailTree.AddRoot("alt");
    outlook->GetMailFoldersList(mailTree);
    // The inner "Archive folder" is marked 1 because its item type is that of mails. "Mailbox" and
    // the outer "Inbox" have the same type but stay 0, being top-level folders.
    const std::vector<std::string> mailNodes = {"Mailbox\\ 0",
                                                "Mailbox\\Inbox\\ 1",
                                                "Mailbox\\Kontakte\\ 0",
                                                "Mailbox\\Kontakte\\Kunden\\ 0",
                                                "Mailbox\\Archive folder\\ 1",
                                                "Inbox\\ 0"};
    EXPECT_EQ(Nodes(mailTree), mailNodes);
    // One event per node, in the order of the nodes; folders left out of the tree raise none.
    EXPECT_THAT(events, ElementsAre("Mailbox\\", "Mailbox\\Inbox\\", "Mailbox\\Kontakte\\",
                                    "Mailbox\\Kontakte\\Kunden\\", "Mailbox\\Archive folder\\", "Inbox\\"));

    TFolderTreeView contactTree;
    // The same folders as in the mail tree, but now the contact folders carry the marker and the
    // inbox does not.
    outlook->GetContactFoldersList(contactTree, false, true, nullptr);
    EXPECT_THAT(Nodes(contactTree),
                ElementsAre("Mailbox\\ 0", "Mailbox\\Inbox\\ 0", "Mailbox\\Kontakte\\ 2",
                            "Mailbox\\Kontakte\\Kunden\\ 2", "Mailbox\\Archive folder\\ 0", "Inbox\\ 0"));
}

TEST_F(OutlookFoldersTest, TheDefaultContactsTreeHangsBelowTheGivenParent) {
    auto outlook = Connected();
    std::vector<std::string> events;
    outlook->SetOnEnumerateContactFolders(
        [&](TOutlook&, const std::string& name) { events.push_back(name); });
    TFolderTreeView tree;
    TTreeNode& outlookNode = tree.AddRoot("Outlook");
    // The tree is not cleared here, as that would remove the parent node the folders are to hang
    // below.
    outlook->GetContactFoldersList(tree, true, false, &outlookNode);
    EXPECT_THAT(Nodes(tree),
                ElementsAre("Outlook\\ 0", "Outlook\\Kontakte\\ 2", "Outlook\\Kontakte\\Kunden\\ 2",
                            "Outlook\\Kontakte\\Kunden\\Alt\\ 2", "Outlook\\Kontakte\\Notizen\\ 0"));
    EXPECT_THAT(events, ElementsAre("Outlook\\Kontakte\\", "Outlook\\Kontakte\\Kunden\\",
                                    "Outlook\\Kontakte\\Kunden\\Alt\\", "Outlook\\Kontakte\\Notizen\\"));

    // Clearing the tree takes the parent with it: the folders start a new root then.
    outlook->GetContactFoldersList(tree, true, true, &tree.Item(0));
    // The old root "Outlook" is gone, so "Kontakte" is the one root left. The reference
    // outlookNode is dangling from here on and must not be used again.
    EXPECT_EQ(tree.Count(), 1);
    EXPECT_EQ(tree.Item(0).Text, "Kontakte");
}

TEST_F(OutlookFoldersTest, AFailingMailTreeNamesTheLastFolderRead) {
    auto outlook = Connected();
    // Item types are not read for top-level folders, so the first read is for "Inbox" and the
    // second, which fails, for "Kontakte". Its name has been noted just before, which is why the
    // message ends with it.
    Fake.FailAtNext("Folder.DefaultItemType", "Zugriff verweigert.", 2);
    TFolderTreeView tree;
    try {
        outlook->GetMailFoldersList(tree);
        FAIL() << "no error";
    } catch (const EOutlookError& failure) {
        EXPECT_EQ(std::string(failure.what()),
                  "Zugriff verweigert.\r\n\r\nLast enumerated folder name: Kontakte");
    }
}

TEST_F(OutlookFoldersTest, GetMailItemWalksPastReportsAndFailingItems) {
    struct TCase {
        int index;
        bool onlyMailItems;
        std::string failingMember;
        std::string found;  // "mail:<subject>", "report:<subject>" or empty
        int indexAfter;
    };
    // From 1 the mail is found at 2, or the report at 1 when reports are allowed. From 3 just the
    // two lists remain, so the index ends at 5, one past the last item; a start of 7 is already
    // beyond the end and stays. In the last two cases the item at 1 fails, once when its type is
    // read and once when it is fetched, and the search goes on to the mail at 2.
    for (const auto& [index, onlyMailItems, failingMember, found, indexAfter] : {
             TCase{1, true, "", "mail:Rechnung", 2},
             TCase{1, false, "", "report:Unzustellbar", 1},
             TCase{2, false, "", "mail:Rechnung", 2},
             TCase{3, true, "", "", 5},
             TCase{7, true, "", "", 7},
             TCase{1, false, "Item.TypeInfo", "mail:Rechnung", 2},
             TCase{1, true, "Items.Item", "mail:Rechnung", 2},
         }) {
        // Fills the folders again so that each case begins with the same inbox.
        SetUp();
        if (!failingMember.empty()) Fake.FailAtNext(failingMember, "Das Element ist beschädigt.");
        auto outlook = Connected();
        int at = index;
        auto item = outlook->GetMailItem("\\Mailbox\\Inbox", at, nullptr, onlyMailItems);
        std::string what = item.MailItem     ? "mail:" + item.MailItem->Subject()
                           : item.ReportItem ? "report:" + item.ReportItem->Subject()
                                             : "";
        EXPECT_EQ(what, found) << index << onlyMailItems << failingMember;
        EXPECT_EQ(at, indexAfter) << index << onlyMailItems << failingMember;
    }

    auto outlook = Connected();
    std::shared_ptr<IOlFolder> inbox;
    ASSERT_EQ(outlook->GetMailItemCount("\\Mailbox\\Inbox", inbox), 4);
    int at = 1;
    // The empty path would find nothing; the folder handed over is used instead. This is the
    // overload that returns the mail alone, so the report at 1 is passed over.
    auto mail = outlook->GetMailItem("", at, inbox);
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->Subject(), "Rechnung");
}

TEST_F(OutlookFoldersTest, DistributionListsAndTheirMembers) {
    auto outlook = Connected();
    base::TStringList lists{"alt"};
    outlook->GetAddressLists("\\Mailbox\\Inbox", lists);
    EXPECT_EQ(lists.Text(), "Kunden\r\nLieferanten\r\n");
    base::TStringList members;
    outlook->GetAddressesFromAddressList("\\Mailbox\\Inbox", "Kunden", members, {}, "");
    EXPECT_EQ(members.Text(), "Anna\r\nBernd\r\n");
    // Letter case counts in list names. The members of the previous call must be gone too,
    // although nothing is found.
    outlook->GetAddressesFromAddressList("\\Mailbox\\Inbox", "kunden", members, {}, "");
    EXPECT_TRUE(members.Empty());

    // The first name read is that of "Kunden", so this list is missing while the one after it
    // still appears.
    Fake.FailAtNext("DistListItem.DLName", "Das Element ist beschädigt.");
    outlook->GetAddressLists("\\Mailbox\\Inbox", lists);
    EXPECT_EQ(lists.Text(), "Lieferanten\r\n");
}

// An object whose type name the test chooses; nullopt plays an object that gives no type
// information.
class TTypedObject : public IOleObject {
public:
    explicit TTypedObject(std::optional<std::string> name) : FName(std::move(name)) {}
    std::optional<std::string> TypeInfoName() override { return FName; }

private:
    std::optional<std::string> FName;
};

TEST(VariantTypeNameTest, NamesEveryKindOfValue) {
    auto mailItem = std::make_shared<TTypedObject>("MailItem");
    auto untyped = std::make_shared<TTypedObject>(std::nullopt);
    struct TCase {
        TOleVariant value;
        std::string name;
    };
    // The names are those of Visual Basic's TypeName, so 16 bits are "Integer" and 32 bits "Long".
    // An object gives its own type name through either kind of reference, "Object" if it has none,
    // and "Nothing" if the reference is null.
    for (const auto& [value, name] : std::vector<TCase>{
             {std::monostate{}, "Empty"},
             {TOleNull{}, "Null"},
             {std::int16_t{1}, "Integer"},
             {std::int32_t{1}, "Long"},
             {1.5f, "Single"},
             {1.5, "Double"},
             {TOleCurrency{15000}, "Currency"},
             {TOleDate{45000}, "Date"},
             {std::string("x"), "String"},
             {TOleErrorCode{-1}, "Error"},
             {true, "Boolean"},
             {std::uint8_t{7}, "Byte"},
             {TOleDispatch{mailItem}, "MailItem"},
             {TOleInterface{mailItem}, "MailItem"},
             {TOleDispatch{untyped}, "Object"},
             {TOleDispatch{nullptr}, "Nothing"},
             {TOleOtherType{}, "Unknown"},
         }) {
        EXPECT_EQ(VariantTypeName(value), name);
    }
}

TEST(TreeNodePathTest, EveryTextFromTheRootDownEachFollowedByTheSeparator) {
    TFolderTreeView tree;
    TTreeNode& child = tree.AddRoot("Postfach").AddChild("Kontakte");
    // The separator also follows the last text. The folder events and the node lists of the tests
    // above contain paths of this form, so dropping it would change what the handlers receive.
    EXPECT_EQ(TreeNodePath(&child.AddChild("Kunden"), "\\"), "Postfach\\Kontakte\\Kunden\\");
    EXPECT_EQ(TreeNodePath(&tree.Item(0), "/"), "Postfach/");
    // Null is accepted and gives an empty path.
    EXPECT_EQ(TreeNodePath(nullptr, "\\"), "");
}

}  // namespace
}  // namespace kv::mail::outlook
