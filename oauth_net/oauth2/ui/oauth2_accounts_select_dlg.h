#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kv::net {

class TMyCheckListBox;

// Lets the user tick the accounts to log out; OK only while one is ticked. Ctrl+A ticks all, Ctrl+U none.
class TOAuth2AccountsSelectDlg : public QDialog {
public:
    explicit TOAuth2AccountsSelectDlg(QWidget* parent = nullptr);

    QLabel* InfoLabel;
    TMyCheckListBox* OAuth2ChkLB;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateOKButton();
};

}  // namespace kv::net
