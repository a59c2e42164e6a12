#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kv::net {

// Asks for the user name and password a web server demands. "OK" accepts, "Abbrechen" and Esc
// cancel; Enter in an edit moves on to the next control instead of closing the dialog.
class TInternetAuthorizationDlg : public QDialog {
public:
    explicit TInternetAuthorizationDlg(QWidget* parent = nullptr);

    QLineEdit* UserNameEdit;
    QLineEdit* PasswordEdit;
    QPushButton* OKButton;
    QPushButton* CancelButton;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Makes the dialog the program's credential prompt for web fetches.
void InstallInternetAuthorizationDialog();

}  // namespace kv::net
