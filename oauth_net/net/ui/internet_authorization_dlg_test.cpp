// Tests of the dialog that asks for the user name and password a web server demands.
#include "oauth_net/net/ui/internet_authorization_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

#include "base/ui/test_application.h"  // WhenModalShown
#include "oauth_net/net/credential_prompt.h"

namespace kv::net {
namespace {

using kv::base::test::WhenModalShown;

TEST(TInternetAuthorizationDlg, HandsOverWhatTheUserTyped) {
    // An application of this test's own: the input devices a key event brings up are freed with it,
    // not after it at exit.
    int argc = 1;
    char name[] = "kv_test";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    InstallInternetAuthorizationDialog();
    bool enterClosed = true;
    WhenModalShown<QDialog>([&](QDialog& shown) {
        auto& dialog = dynamic_cast<TInternetAuthorizationDlg&>(shown);
        EXPECT_EQ(dialog.windowTitle(), "Authentifizierung erforderlich");
        EXPECT_EQ(dialog.PasswordEdit->echoMode(), QLineEdit::Password);
        dialog.UserNameEdit->setFocus();
        dialog.UserNameEdit->setText("anna");
        // Enter moves on instead of closing
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(dialog.UserNameEdit, &enter);
        enterClosed = !dialog.isVisible();
        dialog.PasswordEdit->setText("geheim");
        dialog.OKButton->click();
    });
    std::string user, password;
    EXPECT_TRUE(PromptForCredentials(user, password));
    EXPECT_FALSE(enterClosed);
    EXPECT_EQ(user, "anna");
    EXPECT_EQ(password, "geheim");

    WhenModalShown<QDialog>(
        [](QDialog& shown) { dynamic_cast<TInternetAuthorizationDlg&>(shown).CancelButton->click(); });
    EXPECT_FALSE(PromptForCredentials(user, password));
    SetCredentialPrompt({});
}

}  // namespace
}  // namespace kv::net
