// Tests of the OAuth2 dialogs: the check list, the app list, the app editor and the account choice.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <nlohmann/json.hpp>

#include "base/message_box.h"
#include "base/ui/test_application.h"
#include "oauth_net/oauth2/oauth2_manager.h"
#include "oauth_net/oauth2/oauth2_secret_store.h"
#include "oauth_net/oauth2/ui/manage_oauth2_apps_dlg.h"
#include "oauth_net/oauth2/ui/my_check_list_box.h"
#include "oauth_net/oauth2/ui/oauth2_accounts_select_dlg.h"
#include "oauth_net/oauth2/ui/oauth2_app_config_dlg.h"
#include "tests/support/temp_dir.h"

namespace kv::net {
namespace {

using kv::base::test::TestApplication;
using kv::base::test::WhenModalShown;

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
    int FArgc = 1;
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
    box.SetChecked(2, true);
    EXPECT_FALSE(box.Checked(0));
    EXPECT_TRUE(box.Checked(2));
    box.SetChecked(2, false);  // refused: a radio item is unchecked by checking another
    EXPECT_TRUE(box.Checked(2));
    EXPECT_EQ(box.CheckedIndex(), 2);
    box.UnCheckAll();
    EXPECT_EQ(box.CheckedCount(), 1);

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

class OAuth2DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApplication();
        SetSecretStore(std::make_shared<TSecretFileStore>(FDir / "secrets.json"));
        kv::base::SetMsgBoxPresenter([this](const kv::base::TMsgBoxRequest& request) {
            FMessages.push_back(request.PlainText);
            return FAnswer;
        });
    }
    void TearDown() override {
        kv::base::SetMsgBoxPresenter(nullptr);
        SetSecretStore(nullptr);
    }
    static void Leave(QLineEdit* edit, const QString& text) {
        edit->setText(text);
        emit edit->editingFinished();
    }

    kv::test::TTempDir FDir;
    std::string FArea = "Software\\Harnwick Software\\OAuth2Test\\" + NewOAuth2AppID();
    std::vector<std::string> FMessages;
    int FAnswer = kv::base::idNo;
};

TEST_F(OAuth2DialogTest, ConfigFieldsAreCheckedWhenLeft) {
    TOAuth2AppConfigDlg dialog(nullptr, FArea);
    dialog.show();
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
    Leave(dialog.AdditionalAuthorizationURLParamsEdit, "a=1&b=&c=3");
    EXPECT_EQ(dialog.AdditionalAuthorizationURLParamsEdit->text(), "a=1&c=3");
    Leave(dialog.AppAuthNameEdit, "Meine_App_");
    EXPECT_EQ(dialog.AppAuthNameEdit->text(), "MeineApp");
    Leave(dialog.redirect_urlEdit, "");
    EXPECT_EQ(dialog.redirect_urlEdit->text(), "http://localhost");

    Leave(dialog.AuthorizationEndpointEdit, "ftp://example.org/auth");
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
    emit dialog.OAuth2AppTemplatesCB->activated(0);
    EXPECT_EQ(dialog.defaultSmtpPortEdit->text(), "465");
    EXPECT_TRUE(dialog.SSLChkBox->isChecked());
    EXPECT_EQ(dialog.redirect_urlEdit->text(), "http://127.0.0.1");

    kv::test::WriteWholeFile(FDir / "client.json",
                             R"({"desktop":{"project_id":"mein-projekt","client_id":"id-1","client_secret":"s-1",)"
                             R"("auth_uri":"https://accounts.google.com/o/oauth2/auth",)"
                             R"("token_uri":"https://oauth2.googleapis.com/token"}})");
    dialog.LoadGoogleClientFile((FDir / "client.json").string());
    EXPECT_EQ(dialog.AppAuthNameEdit->text(), "mein-projekt");
    EXPECT_EQ(dialog.AppAccessData_ClientIDEdit->text(), "id-1");
    EXPECT_EQ(dialog.ScopesEdit->text().toStdString(), ProviderTemplate(TOAuth2ProviderType::oauth2ptGMail).Scopes);
    EXPECT_TRUE(dialog.OKBtn->isEnabled());

    TOAuth2App app(dialog.SaveAsJSON());
    EXPECT_EQ(app.ProviderInfo.AppAuthName, "mein-projekt");
    EXPECT_EQ(app.ProviderInfo.AppAccessData.ClientSecret, "s-1");
    EXPECT_EQ(app.ProviderInfo.defaultSmtpPort, 465);
    EXPECT_EQ(app.ProviderInfo.redirect_port, 8888);
    EXPECT_EQ(app.ProviderInfo.TLS, TIdUseTLS::utUseImplicitTLS);

    TOAuth2AppConfigDlg again(nullptr, FArea);
    again.LoadFromJSON(app.toJSON());
    EXPECT_EQ(again.ID, app.ProviderInfo.ID);
    EXPECT_EQ(again.defaultSmtpPortEdit->text(), "465");
    EXPECT_TRUE(again.SSLChkBox->isChecked());
    EXPECT_EQ(JSONKeyFromControlName("InternalBrowserSupportChkBox"), "InternalBrowserSupport");
    EXPECT_EQ(JSONKeyFromControlName("AuthenticationTypeCB"), "AuthenticationType");
}

TEST_F(OAuth2DialogTest, ManagementKeepsBuiltInAppsAndAsksBeforeDeleting) {
    TSASLOAuthDM(true, FArea).AddOAuth2Provider(
        R"({"AppAuthName":"Eigene","AppAccessData_ClientID":"id-9","RevokeEndpoint":"https://example.org/r"})");
    TManageOAuth2AppsDlg dialog(nullptr, FArea);
    dialog.show();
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
    EXPECT_TRUE(dialog.RevokeBtn->isEnabled());
    FAnswer = kv::base::idNo;
    dialog.DeleteApp();
    EXPECT_EQ(dialog.LV->topLevelItemCount(), 3);
    EXPECT_FALSE(dialog.Changed);

    // No stored tokens: the account list is empty and OK stays off.
    bool okEnabled = true;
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
    EXPECT_EQ(TSASLOAuthDM(true, FArea).GetOAuth2Providers().size(), 2u);
}

}  // namespace
}  // namespace kv::net
