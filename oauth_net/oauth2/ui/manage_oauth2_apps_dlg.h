#pragma once

#include <QDialog>
#include <memory>
#include <string>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace kv::net {

class TSASLOAuthDM;
class TOAuth2App;

// Lists the OAuth2 apps; adds, changes and deletes the user's own and logs out or revokes the
// accounts with stored tokens. Changed tells the caller whether the app list changed.
class TManageOAuth2AppsDlg : public QDialog {
public:
    explicit TManageOAuth2AppsDlg(QWidget* parent = nullptr,
                                  std::string registryArea = "Software\\Harnwick Software\\OAuth2");
    ~TManageOAuth2AppsDlg() override;

    bool Changed = false;
    QTreeWidget* LV;
    QPushButton *AddAppBtn, *EditAppBtn, *DelAppBtn, *LogoutBtn, *RevokeBtn, *CloseBtn;

    void AddApp();
    void EditApp();
    void DeleteApp();
    void LogoutOrRevoke(bool revoke);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TOAuth2App* SelectedApp() const;
    void FillItem(QTreeWidgetItem* item, TOAuth2App* app);
    void UpdateButtons();

    std::unique_ptr<TSASLOAuthDM> SASLOAuthDM;
    std::string FArea;
};

// Shows the dialog modally, the way the main window's "OAuth2ManageApps" action does; true when the
// app list changed (the page is then told "OAuth2ProvidersChange").
bool ShowManageOAuth2AppsDlg(QWidget* parent);

}  // namespace kv::net
