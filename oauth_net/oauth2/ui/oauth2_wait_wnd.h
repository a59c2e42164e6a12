#pragma once

#include <QDialog>

class QPushButton;

namespace kv::net {

// Shown while the user signs in in the external browser: bottom right, on top, closes only when
// allowed; "Abbrechen" ends the wait.
class TOAuth2WaitWnd : public QDialog {
public:
    explicit TOAuth2WaitWnd(QWidget* parent = nullptr);
    bool CloseAllowed = false;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
};

// Makes the window part of every browser sign-in of the OAuth2 managers.
void InstallOAuth2WaitWindow();

}  // namespace kv::net
