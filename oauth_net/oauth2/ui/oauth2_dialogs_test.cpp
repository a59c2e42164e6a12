// Tests of the OAuth2 dialogs: the check list, the app list, the app editor and the account choice.
#include <gtest/gtest.h>

#include <functional>

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QThread>
#include <QToolTip>
#include <QTreeWidget>
#include <nlohmann/json.hpp>

#include "base/message_box.h"
#include "base/ui/test_application.h"
#include "oauth_net/oauth2/oauth2_manager.h"
#include "oauth_net/oauth2/oauth2_secret_store.h"
#include "oauth_net/oauth2/ui/auth_combo_box.h"
#include "oauth_net/oauth2/ui/manage_oauth2_apps_dlg.h"
#include "oauth_net/oauth2/ui/my_check_list_box.h"
#include "oauth_net/oauth2/ui/oauth2_accounts_select_dlg.h"
#include "oauth_net/oauth2/ui/oauth2_app_config_dlg.h"
#include "tests/support/temp_dir.h"

namespace kv::net {
namespace {

using kv::base::test::TestApplication;
using kv::base::test::WhenModalShown;

// Drives the check list, the dialogs and the authentication combo box as a user would, with key
// events, signals emitted by hand and callbacks that operate modal windows. PressKey delivers its
// event synchronously, so its effect can be checked on the next line. Tests that store apps work
// in a registry area with a newly made ID and keep secrets in a temporary directory. Message boxes
// go to a presenter that records the text and returns a prepared answer. Presenter and secret
// store are set for the whole program, so each is reset to null at the end.
void PressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(widget, &press);
}

// Tests that send key events run on an application of their own: the input devices a key event
// brings up are freed with it, not after it at exit. They come first, before TestApplication exists.
class TOwnApplication {
public:
    TOwnApplication() : FApp(FArgc, FArgv) {}

private:
    // QApplication keeps references to argc and argv, so both must outlive it. Members are built
    // in this order and destroyed in reverse, which is why FApp stands last.
    int FArgc = 1;
    // Seven letters and the terminating zero fill the eight characters. The null pointer after the
    // name ends the argument list as in main.
    char FName[8] = "kv_test";
    char* FArgv[2] = {FName, nullptr};
    QApplication FApp;
};

TEST(TMyCheckListBox, CheckRulesPerKind) {
    TOwnApplication app;
    TMyCheckListBox box;
    for (const char* text : {"a", "b", "c"}) box.AddItem(text);
    EXPECT_EQ(box.CheckedCount(), 0);

    box.SetCheckKind(TCheckKind::ckRadioButtons);
    box.SetChecked(0, true);
    // Checking item 2 takes the check from item 0, since only one radio item can hold it.
    box.SetChecked(2, true);
    EXPECT_FALSE(box.Checked(0));
    EXPECT_TRUE(box.Checked(2));
    box.SetChecked(2, false);  // refused: a radio item is unchecked by checking another
    EXPECT_TRUE(box.Checked(2));
    EXPECT_EQ(box.CheckedIndex(), 2);
    // For radio items UnCheckAll changes nothing either, so item 2 keeps its check and the count
    // stays 1.
    box.UnCheckAll();
    EXPECT_EQ(box.CheckedCount(), 1);

    // Switching to ckNone drops the check that UnCheckAll could not remove, so the next part
    // starts with no item checked.
    box.SetCheckKind(TCheckKind::ckNone);
    EXPECT_EQ(box.CheckedCount(), 0);

    box.SetCheckKind(TCheckKind::ckCheckBoxes);
    box.SetItemEnabled(1, false);
    box.setCurrentRow(1);
    PressKey(&box, Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_FALSE(box.Checked(1));
    box.setCurrentRow(0);
    PressKey(&box, Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_TRUE(box.Checked(0));
    PressKey(&box, Qt::Key_Plus, Qt::NoModifier, "+");
    EXPECT_EQ(box.CheckedCount(), 2);  // the disabled item stays as it was
}

// EnabledItem is ItemEnabled under its second name: either one sets what both read, and Space or
// "+" leave an item disabled through it as it was. InternalVersion and AutoScroll are kept as set.
TEST(TMyCheckListBox, EnabledItemIsItemEnabledAndStoredPropertiesKeepTheirValues) {
    TOwnApplication app;
    TMyCheckListBox box;
    for (const char* text : {"a", "b", "c"}) box.AddItem(text);
    EXPECT_TRUE(box.EnabledItem(1));
    // Item 1 is disabled through one name and item 2 through the other, so the loop below compares
    // both directions.
    box.SetEnabledItem(1, false);
    box.SetItemEnabled(2, false);
    for (int i = 0; i < box.count(); ++i) EXPECT_EQ(box.EnabledItem(i), box.ItemEnabled(i)) << i;
    EXPECT_EQ(std::vector<bool>({box.ItemEnabled(0), box.ItemEnabled(1), box.EnabledItem(2)}),
              std::vector<bool>({true, false, false}));
    box.SetEnabledItem(2, true);
    EXPECT_TRUE(box.ItemEnabled(2));

    box.setCurrentRow(1);
    PressKey(&box, Qt::Key_Space, Qt::NoModifier, " ");
    PressKey(&box, Qt::Key_Plus, Qt::NoModifier, "+");
    // Space on the disabled current item did nothing, and "+" then ticked items 0 and 2 around it.
    EXPECT_EQ(std::vector<bool>({box.Checked(0), box.Checked(1), box.Checked(2)}), std::vector<bool>({true, false, true}))
        << "a key changed an item disabled through EnabledItem";

    EXPECT_EQ(box.InternalVersion, 100);
    EXPECT_FALSE(box.AutoScroll);
    box.InternalVersion = 101;
    box.AutoScroll = true;
    EXPECT_EQ(box.InternalVersion, 101);
    EXPECT_TRUE(box.AutoScroll);
    // AutoScroll is a stored value of the box's own. The view's hasAutoScroll is on by default in
    // Qt and must not follow it.
    EXPECT_TRUE(box.hasAutoScroll()) << "the view's own scrolling while dragging changed";
}

// Runs each call on a freshly filled box and compares the states of all four items afterwards.
TEST(TMyCheckListBox, CheckAllAndApplyStateChooseTheirItems) {
    TOwnApplication app;
    using S = Qt::CheckState;
    constexpr S U = Qt::Unchecked, C = Qt::Checked, G = Qt::PartiallyChecked;
    // Items: enabled, disabled, enabled and grayed, disabled and grayed.
    auto fill = [](TMyCheckListBox& box) {
        // The states are set after the items are disabled: a disabled item refuses the user's keys
        // but still takes a state set by code.
        for (const char* text : {"a", "b", "c", "d"}) box.AddItem(text);
        box.SetItemEnabled(1, false);
        box.SetItemEnabled(3, false);
        box.SetState(2, G);
        box.SetState(3, G);
    };
    auto states = [](const TMyCheckListBox& box) {
        std::vector<S> result;
        for (int i = 0; i < box.count(); ++i) result.push_back(box.State(i));
        return result;
    };
    // The three arguments of CheckAll are the new state, whether grayed items are included and
    // whether disabled ones are. With (C, false, false) only the first item qualifies, which gives
    // C, U, G, G; the last item, disabled and grayed, changes only when both flags are true.
    struct Case {
        const char* what;
        std::function<void(TMyCheckListBox&)> run;
        std::vector<S> expected;
    } cases[] = {
        {"CheckAll enabled, not grayed", [](auto& box) { box.CheckAll(C, false, false); }, {C, U, G, G}},
        {"CheckAll grayed too", [](auto& box) { box.CheckAll(C, true, false); }, {C, U, C, G}},
        {"CheckAll disabled too", [](auto& box) { box.CheckAll(C, false, true); }, {C, C, G, G}},
        {"CheckAll every item", [](auto& box) { box.CheckAll(C, true, true); }, {C, C, C, C}},
        {"CheckAll to grayed", [](auto& box) { box.CheckAll(G, false, false); }, {G, U, G, G}},
        {"ApplyState enabled only", [](auto& box) { box.ApplyState(U, true); }, {U, U, U, G}},
        {"ApplyState every item", [](auto& box) { box.ApplyState(C, false); }, {C, C, C, C}},
        {"nothing with ckNone",
         [](auto& box) {
             // Both calls are made while the kind is ckNone, and the kind is then set back. The
             // expected list equals what fill left, so the grayed states also survive the two
             // switches.
             box.SetCheckKind(TCheckKind::ckNone);
             box.CheckAll(C, true, true);
             box.ApplyState(C, false);
             box.SetCheckKind(TCheckKind::ckCheckBoxes);
         },
         {U, U, G, G}},
    };
    for (const Case& c : cases) {
        // A new box for each case keeps one case's changes out of the next.
        TMyCheckListBox box;
        fill(box);
        c.run(box);
        EXPECT_EQ(states(box), c.expected) << c.what;
    }

    // Radio buttons: each item checked in turn leaves the last one checked; CheckedIndex writes
    // check only an enabled item that exists.
    TMyCheckListBox radio;
    for (const char* text : {"a", "b", "c"}) radio.AddItem(text);
    radio.SetItemEnabled(1, false);
    radio.SetCheckKind(TCheckKind::ckRadioButtons);
    // Disabled items are included here, so 0, 1 and 2 are checked in turn and each takes the check
    // from the one before, leaving 2.
    radio.CheckAll(C, false, true);
    EXPECT_EQ(states(radio), (std::vector<S>{U, U, C}));
    radio.ApplyState(C, true);
    EXPECT_EQ(radio.CheckedIndex(), 2);
    // Setting the index moves the current row along with the check.
    radio.SetCheckedIndex(0);
    EXPECT_EQ(radio.CheckedIndex(), 0);
    EXPECT_EQ(radio.currentRow(), 0);
    // Item 1 is disabled, 3 lies just past the last of the three items, and -1 is no item. Each
    // leaves the check on item 0.
    for (int refused : {1, 3, -1}) {
        radio.SetCheckedIndex(refused);
        EXPECT_EQ(radio.CheckedIndex(), 0) << refused;
    }
    // With check boxes CheckedIndex has no meaning: it reads -1 although item 0 is still checked,
    // and writing 2 checks nothing.
    radio.SetCheckKind(TCheckKind::ckCheckBoxes);
    radio.SetCheckedIndex(2);
    EXPECT_EQ(radio.CheckedIndex(), -1);
    EXPECT_EQ(states(radio), (std::vector<S>{C, U, U}));
}

TEST(TMyCheckListBox, ItemHeightImagesAndHeaderColours) {
    TOwnApplication app;
    TMyCheckListBox box;
    for (const char* text : {"Konten", "anna@example.org", "ben@example.org"}) box.AddItem(text);
    box.resize(300, 300);
    box.show();
    EXPECT_TRUE(box.Flat());
    EXPECT_EQ(box.ItemHeight(), 16);
    // The default of 16 is only a lower bound for the row, while the 40 set below is met exactly.
    EXPECT_GE(box.visualItemRect(box.item(1)).height(), 16);
    box.SetItemHeight(40);
    for (int i = 0; i < box.count(); ++i) EXPECT_EQ(box.visualItemRect(box.item(i)).height(), 40) << i;

    // An image taller than the item height makes the item taller; headers show none.
    QPixmap image(48, 48);
    image.fill(Qt::blue);
    box.SetImages({image});
    // An item without an image reads -1, and so does index 7, which lies outside the list.
    EXPECT_EQ(box.ImageIndex(1), -1);
    EXPECT_EQ(box.ImageIndex(7), -1);
    box.SetImageIndex(0, 0);
    box.SetImageIndex(1, 0);
    box.SetImageIndex(2, 5);  // no such image
    // Item 0 already has image 0 when it becomes a header, so the test shows that the icon is
    // hidden rather than never set.
    box.SetHeader(0, true);
    EXPECT_TRUE(box.item(0)->icon().isNull());
    EXPECT_FALSE(box.item(1)->icon().isNull());
    EXPECT_TRUE(box.item(2)->icon().isNull());
    // The image is 48 pixels high and the item height 40, so the row has to grow.
    EXPECT_GE(box.visualItemRect(box.item(1)).height(), 48);
    // Qt draws a check box only for an item with a valid check state, so a header shows none.
    EXPECT_FALSE(box.item(0)->data(Qt::CheckStateRole).isValid());

    // The header's colours: the tool-tip colours at first, then the ones set; the text grayed
    // while the header is disabled. The painted row shows the background.
    EXPECT_EQ(box.item(0)->foreground().color(), box.palette().color(QPalette::ToolTipText));
    EXPECT_EQ(box.item(0)->background().color(), box.palette().color(QPalette::ToolTipBase));
    box.SetHeaderColor(QColor(Qt::darkRed));
    box.SetHeaderBackgroundColor(QColor(Qt::yellow));
    EXPECT_EQ(box.item(0)->foreground().color(), QColor(Qt::darkRed));
    // An ordinary item has no colour of its own and is drawn in the colours of the palette.
    EXPECT_FALSE(box.item(1)->data(Qt::ForegroundRole).isValid());
    const QRect header = box.visualItemRect(box.item(0));
    const QImage shot = box.viewport()->grab().toImage();
    // The sampled point lies two pixels inside the right edge, beyond the short header text, so it
    // shows the background alone.
    EXPECT_EQ(shot.pixelColor(header.right() - 2, header.center().y()), QColor(Qt::yellow));
    box.SetItemEnabled(0, false);
    EXPECT_EQ(box.item(0)->foreground().color(), box.palette().color(QPalette::Disabled, QPalette::Text));
    // Taking the header mark away restores the icon, so the image index was kept meanwhile.
    box.SetHeader(0, false);
    EXPECT_FALSE(box.item(0)->data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(box.item(0)->icon().isNull());
}

// Processes events until check holds, for at most five seconds.
bool EventuallyTrue(const std::function<bool()>& check) {
    // The 500 rounds of 10 ms make up the five seconds. The events have to be processed here,
    // since timers and window changes would otherwise not happen while the test waits.
    for (int i = 0; i < 500 && !check(); ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
    // Asked once more, so that a change in the last round still counts.
    return check();
}

// Walks one combo box through its life: filling, refilling, choosing with the keys, and opening
// the app management from its last item.
TEST(SetupAuthComboBox, ItemsSelectionHintsAndServerWarning) {
    TOwnApplication app;
    kv::test::TTempDir dir;
    SetSecretStore(std::make_shared<TSecretFileStore>(dir / "secrets.json"));
    std::vector<std::pair<std::uint8_t, std::string>> messages;
    kv::base::SetMsgBoxPresenter([&](const kv::base::TMsgBoxRequest& request) {
        // The presenter answers yes to everything, which later confirms the deletion of the app.
        messages.emplace_back(request.MsgType, request.PlainText);
        return kv::base::idYes;
    });
    const std::string area = "Software\\Harnwick Software\\OAuth2Test\\" + NewOAuth2AppID();
    TSASLOAuthDM manager(true, area);
    ASSERT_NE(
        manager.AddOAuth2Provider(R"({"AppAuthName":"Meine App","defaultSmtpHost":"smtp.example.org"})"),
        nullptr);
    const std::vector<std::string> apps = manager.GetOAuth2Providers();
    // Two built-in apps and the one just added make three.
    ASSERT_EQ(apps.size(), 3u);

    QWidget form;
    auto* box = new QComboBox(&form);
    auto* server = new QLineEdit(&form);
    auto* connectButton = new QPushButton("Verbinden", &form);
    server->move(0, 40);
    connectButton->move(0, 80);
    form.resize(700, 200);
    form.show();
    // Counts the index changes a listener of the box would see; the signals must stay silent while
    // SetupAuthComboBox fills it.
    int ownChanges = 0;
    QObject::connect(box, &QComboBox::currentIndexChanged, [&] { ++ownChanges; });

    // The first item names the server type, long when it fits and short when not.
    struct WidthCase {
        int width;
        TServerType type;
        const char* first;
    } widths[] = {{600, TServerType::stSMTP, "SMTP AUTHentication Basic/Standard"},
                  {600, TServerType::stIMAP4, "IMAP4 AUTHentication Basic/Standard"},
                  {90, TServerType::stPOP3, "POP3 AUTH Basic/Standard"}};
    // Each filling must replace the one before: one basic entry, three apps and the management
    // entry make five items, however often it runs.
    for (const WidthCase& c : widths) {
        box->resize(c.width, box->sizeHint().height());
        SetupAuthComboBox(manager, box, connectButton, c.type, server);
        std::vector<std::string> items;
        for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
        EXPECT_EQ(items,
                  (std::vector<std::string>{c.first, "OAuth2 " + apps[0], "OAuth2 " + apps[1],
                                            "OAuth2 Meine App", "Verwalten OAuth2 Apps und Tokens..."}))
            << c.width;
    }
    // Only the first and last entry carry item data; the app in between has none.
    EXPECT_EQ(box->itemData(0).toInt(), 2147483647);
    EXPECT_EQ(box->itemData(4).toInt(), 2147483646);
    EXPECT_FALSE(box->itemData(2).isValid());
    EXPECT_EQ(ownChanges, 0);  // filling is nobody's choice
    box->resize(600, box->sizeHint().height());

    // The selection stays unless it was the last item.
    {
        // The signals are blocked because selecting the last item would otherwise open the app
        // management, which is modal.
        const QSignalBlocker quiet(box);
        box->setCurrentIndex(3);
        SetupAuthComboBox(manager, box, connectButton, TServerType::stSMTP, server);
        // Index 3 is "OAuth2 Meine App" and survives refilling. Index 4, the management entry, is
        // no lasting choice and falls back to 0.
        EXPECT_EQ(box->currentIndex(), 3);
        box->setCurrentIndex(4);
        SetupAuthComboBox(manager, box, connectButton, TServerType::stSMTP, server);
        EXPECT_EQ(box->currentIndex(), 0);
    }

    // Choosing an app shows the hint at the button, and the first item takes it away; closing the
    // list on an app warns for a server no app knows.
    const QString hint =
        "<b>OAuth2 " + QString::fromStdString(apps[0]) +
        "</b><br>Klicken Sie hier, um Ihr Konto zu verbinden und einen Zugriffstoken abzurufen.";
    const std::string warning =
        "OAuth2 wird nur von einigen Servern unterstützt. Verwenden Sie nach Möglichkeit immer "
        "Standard/Basic "
        "Auth mit Benutzername und Passwort.";
    // "SMTP.Example.org" matches the SMTP host of "Meine App" in spite of its letter case, so no
    // warning comes. An unknown server and an empty one both bring it.
    struct ServerCase {
        const char* server;
        bool warned;
    } servers[] = {{"mail.unbekannt.de", true}, {"SMTP.Example.org", false}, {"", true}};
    for (const ServerCase& c : servers) {
        // Cleared for each server, so that the comparison below sees only the messages of this
        // choice.
        messages.clear();
        server->setText(c.server);
        box->setFocus();
        // The box stands on item 0 here, so Down selects the first app. Up later returns to item
        // 0, where the next round needs it.
        PressKey(box, Qt::Key_Down);
        EXPECT_EQ(box->currentIndex(), 1);
        EXPECT_TRUE(QToolTip::isVisible()) << c.server;
        EXPECT_EQ(QToolTip::text(), hint);
        if (c.warned)
            EXPECT_EQ(messages, (decltype(messages){{kv::base::mtWarning, warning}})) << c.server;
        else
            EXPECT_TRUE(messages.empty()) << c.server;
        messages.clear();
        PressKey(box, Qt::Key_Up);
        EXPECT_EQ(box->currentIndex(), 0);
        EXPECT_TRUE(messages.empty());
        // A tool tip does not vanish at once when it is hidden, so its end is awaited instead of
        // checked directly.
        EXPECT_TRUE(EventuallyTrue([] { return !QToolTip::isVisible(); }));
    }

    // The last item opens the app management on the first item; an app deleted there leaves the box.
    WhenModalShown<QDialog>([](QDialog& shown) {
        auto& dialog = dynamic_cast<TManageOAuth2AppsDlg&>(shown);
        const auto found = dialog.LV->findItems("Meine App", Qt::MatchContains | Qt::MatchRecursive);
        if (!found.isEmpty()) dialog.LV->setCurrentItem(found.front());
        // Deletion is triggered by releasing the key, so a press alone would not do.
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
        QApplication::sendEvent(dialog.LV, &release);
        dialog.reject();
    });
    // End jumps to the management entry and so opens the window. Afterwards the box has been
    // refilled without the deleted app: five items become four, with the management entry at 3.
    PressKey(box, Qt::Key_End);
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(box->count(), 4);
    EXPECT_EQ(box->findText("OAuth2 Meine App"), -1);
    EXPECT_EQ(box->itemText(3).toStdString(), "Verwalten OAuth2 Apps und Tokens...");

    // The presenter refers to the local messages vector, so it must be removed before the test
    // returns.
    kv::base::SetMsgBoxPresenter(nullptr);
    SetSecretStore(nullptr);
}

// The accounts are added after the dialog is shown, and adding them ticks none. The keys are sent
// to the list itself and reach the dialog through its event filter.
TEST(TOAuth2AccountsSelectDlg, OKOnlyWithATickedAccount) {
    TOwnApplication app;
    TOAuth2AccountsSelectDlg dialog;
    dialog.show();
    EXPECT_FALSE(dialog.OKBtn->isEnabled());
    dialog.OAuth2ChkLB->AddItem("anna@example.org");
    dialog.OAuth2ChkLB->AddItem("ben@example.org");
    PressKey(dialog.OAuth2ChkLB, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(dialog.OAuth2ChkLB->CheckedCount(), 2);
    EXPECT_TRUE(dialog.OKBtn->isEnabled());
    PressKey(dialog.OAuth2ChkLB, Qt::Key_U, Qt::ControlModifier);
    EXPECT_FALSE(dialog.OKBtn->isEnabled());
}

// Gives each test its own directory, registry area, message list and answer, all on the shared
// application.
class OAuth2DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        SetSecretStore(std::make_shared<TSecretFileStore>(FDir / "secrets.json"));
        kv::base::SetMsgBoxPresenter([this](const kv::base::TMsgBoxRequest& request) {
            FMessages.push_back(request.PlainText);
            // The answer is read when a message appears, so a test can change FAnswer between two
            // steps.
            return FAnswer;
        });
    }
    void TearDown() override {
        // The presenter holds a pointer to this fixture and must go before the fixture is
        // destroyed.
        kv::base::SetMsgBoxPresenter(nullptr);
        SetSecretStore(nullptr);
    }
    // Stands in for typing and leaving a field. setText goes past the validator and does not emit
    // editingFinished, so the signal is sent by hand; this lets a test pass in text such as
    // "Meine_App_" that could not be typed.
    static void Leave(QLineEdit* edit, const QString& text) {
        edit->setText(text);
        emit edit->editingFinished();
    }

    kv::test::TTempDir FDir;
    std::string FArea = "Software\\Harnwick Software\\OAuth2Test\\" + NewOAuth2AppID();
    std::vector<std::string> FMessages;
    // No is the default, so a test has to allow a deletion explicitly.
    int FAnswer = kv::base::idNo;
};

TEST_F(OAuth2DialogTest, ConfigFieldsAreCheckedWhenLeft) {
    TOAuth2AppConfigDlg dialog(nullptr, FArea);
    dialog.show();
    // 0 and 70000 lie outside 1 to 65535 and the empty text is no number, so those fields return
    // to their defaults. 1143 is valid and stays, although it is not the default 143.
    struct PortCase {
        QLineEdit* edit;
        const char* typed;
        const char* kept;
    } ports[] = {{dialog.redirect_portEdit, "0", "8888"}, {dialog.defaultSmtpPortEdit, "70000", "25"},
                 {dialog.defaultPopPortEdit, "", "110"}, {dialog.defaultImapPortEdit, "1143", "1143"}};
    for (const PortCase& c : ports) {
        Leave(c.edit, c.typed);
        EXPECT_EQ(c.edit->text(), c.kept) << c.typed;
    }
    Leave(dialog.ScopesEdit, "  mail%20openid   profile ");
    EXPECT_EQ(dialog.ScopesEdit->text(), "mail openid profile");
    // The parameter without a value is dropped, and the others keep their order.
    Leave(dialog.AdditionalAuthorizationURLParamsEdit, "a=1&b=&c=3");
    EXPECT_EQ(dialog.AdditionalAuthorizationURLParamsEdit->text(), "a=1&c=3");
    Leave(dialog.AppAuthNameEdit, "Meine_App_");
    EXPECT_EQ(dialog.AppAuthNameEdit->text(), "MeineApp");
    Leave(dialog.redirect_urlEdit, "");
    EXPECT_EQ(dialog.redirect_urlEdit->text(), "http://localhost");

    Leave(dialog.AuthorizationEndpointEdit, "ftp://example.org/auth");
    // The assertion stops the test if no message came, since the next line reads the first
    // element.
    ASSERT_EQ(FMessages.size(), 1u);
    EXPECT_EQ(FMessages[0], "http/https protocol required");
    Leave(dialog.AccessTokenEndpointEdit, "https://example.org/token?x=1");
    ASSERT_EQ(FMessages.size(), 2u);
    EXPECT_EQ(FMessages[1], "Must be an URL without URL parameters.");
}

TEST_F(OAuth2DialogTest, TemplatesGoogleFilesAndTheJSONOfTheDialog) {
    TOAuth2AppConfigDlg dialog(nullptr, FArea);
    dialog.show();
    EXPECT_FALSE(dialog.OKBtn->isEnabled());
    dialog.OAuth2AppTemplatesCB->setCurrentIndex(0);
    // Selecting by code does not emit activated, so the signal that runs TemplateChosen is sent by
    // hand.
    emit dialog.OAuth2AppTemplatesCB->activated(0);
    // 465 comes from the template. SSLClicked writes 25 just before, so this also guards the order
    // of the two steps.
    EXPECT_EQ(dialog.defaultSmtpPortEdit->text(), "465");
    EXPECT_TRUE(dialog.SSLChkBox->isChecked());
    EXPECT_EQ(dialog.redirect_urlEdit->text(), "http://127.0.0.1");

    // The file names no scope, and its token endpoint contains "google", so the scopes must come
    // from the Gmail template.
    kv::test::WriteWholeFile(FDir / "client.json",
                             R"({"desktop":{"project_id":"mein-projekt","client_id":"id-1","client_secret":"s-1",)"
                             R"("auth_uri":"https://accounts.google.com/o/oauth2/auth",)"
                             R"("token_uri":"https://oauth2.googleapis.com/token"}})");
    dialog.LoadGoogleClientFile((FDir / "client.json").string());
    EXPECT_EQ(dialog.AppAuthNameEdit->text(), "mein-projekt");
    EXPECT_EQ(dialog.AppAccessData_ClientIDEdit->text(), "id-1");
    EXPECT_EQ(dialog.ScopesEdit->text().toStdString(), ProviderTemplate(TOAuth2ProviderType::oauth2ptGMail).Scopes);
    // The redirect URL and port come from the template and the rest from the file. With a name
    // still free in this area, the app is complete.
    EXPECT_TRUE(dialog.OKBtn->isEnabled());

    // Passes the dialog's JSON to the class that reads stored apps, where the port saved as "465"
    // has to arrive as the number 465.
    TOAuth2App app(dialog.SaveAsJSON());
    EXPECT_EQ(app.ProviderInfo.AppAuthName, "mein-projekt");
    EXPECT_EQ(app.ProviderInfo.AppAccessData.ClientSecret, "s-1");
    EXPECT_EQ(app.ProviderInfo.defaultSmtpPort, 465);
    EXPECT_EQ(app.ProviderInfo.redirect_port, 8888);
    EXPECT_EQ(app.ProviderInfo.TLS, TIdUseTLS::utUseImplicitTLS);

    TOAuth2AppConfigDlg again(nullptr, FArea);
    // The way back runs through the app's own JSON instead of the dialog's, so both spellings must
    // be readable. This dialog is never shown.
    again.LoadFromJSON(app.toJSON());
    EXPECT_EQ(again.ID, app.ProviderInfo.ID);
    EXPECT_EQ(again.defaultSmtpPortEdit->text(), "465");
    EXPECT_TRUE(again.SSLChkBox->isChecked());
    EXPECT_EQ(JSONKeyFromControlName("InternalBrowserSupportChkBox"), "InternalBrowserSupport");
    EXPECT_EQ(JSONKeyFromControlName("AuthenticationTypeCB"), "AuthenticationType");
}

TEST_F(OAuth2DialogTest, ManagementKeepsBuiltInAppsAndAsksBeforeDeleting) {
    // The app is stored through a temporary manager before the dialog opens on the same area.
    TSASLOAuthDM(true, FArea).AddOAuth2Provider(
        R"({"AppAuthName":"Eigene","AppAccessData_ClientID":"id-9","RevokeEndpoint":"https://example.org/r"})");
    TManageOAuth2AppsDlg dialog(nullptr, FArea);
    dialog.show();
    // The two built-in apps come first, so the added one stands at index 2. Column 1 shows its
    // client ID, or "Built-In" for the others.
    ASSERT_EQ(dialog.LV->topLevelItemCount(), 3);
    EXPECT_EQ(dialog.LV->topLevelItem(0)->text(1), "Built-In");
    EXPECT_EQ(dialog.LV->topLevelItem(2)->text(1), "id-9");

    dialog.LV->setCurrentItem(dialog.LV->topLevelItem(0));
    EXPECT_FALSE(dialog.EditAppBtn->isEnabled());
    EXPECT_FALSE(dialog.DelAppBtn->isEnabled());
    EXPECT_TRUE(dialog.LogoutBtn->isEnabled());
    EXPECT_FALSE(dialog.RevokeBtn->isEnabled());

    dialog.LV->setCurrentItem(dialog.LV->topLevelItem(2));
    EXPECT_TRUE(dialog.DelAppBtn->isEnabled());
    // This app was stored with a RevokeEndpoint, and its Revoke button is enabled.
    EXPECT_TRUE(dialog.RevokeBtn->isEnabled());
    // With the answer no, neither the list nor Changed may be altered.
    FAnswer = kv::base::idNo;
    dialog.DeleteApp();
    EXPECT_EQ(dialog.LV->topLevelItemCount(), 3);
    EXPECT_FALSE(dialog.Changed);

    // No stored tokens: the account list is empty and OK stays off.
    bool okEnabled = true;
    // okEnabled starts as true, so the check below also fails if the window never appeared.
    // Rejecting the window lets LogoutOrRevoke return.
    WhenModalShown<QDialog>([&](QDialog& shown) {
        auto& select = dynamic_cast<TOAuth2AccountsSelectDlg&>(shown);
        okEnabled = select.OKBtn->isEnabled();
        EXPECT_EQ(select.OAuth2ChkLB->count(), 0);
        select.reject();
    });
    dialog.LogoutOrRevoke(false);
    EXPECT_FALSE(okEnabled);

    // A name that exists in other letter case adds nothing.
    WhenModalShown<QDialog>([](QDialog& shown) {
        auto& config = dynamic_cast<TOAuth2AppConfigDlg&>(shown);
        config.AppAuthNameEdit->setText("EIGENE");
        // accept is called directly and so gets past the disabled OK button; AddApp itself has to
        // refuse the duplicate name.
        config.accept();
    });
    dialog.AddApp();
    EXPECT_EQ(dialog.LV->topLevelItemCount(), 3);
    EXPECT_FALSE(dialog.Changed);

    FAnswer = kv::base::idYes;
    dialog.LV->setCurrentItem(dialog.LV->topLevelItem(2));
    dialog.DeleteApp();
    EXPECT_EQ(dialog.LV->topLevelItemCount(), 2);
    EXPECT_TRUE(dialog.Changed);
    // A new manager reads the area again, which shows that the deletion was stored and not just
    // taken out of the list.
    EXPECT_EQ(TSASLOAuthDM(true, FArea).GetOAuth2Providers().size(), 2u);
}

}  // namespace
}  // namespace kv::net
