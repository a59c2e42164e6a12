// The dialog that lists, adds, changes and deletes the OAuth2 apps.
#include "oauth_net/oauth2/ui/manage_oauth2_apps_dlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <cstdio>

#include "base/message_box.h"
#include "oauth_net/oauth2/oauth2_manager.h"
#include "oauth_net/oauth2/ui/my_check_list_box.h"
#include "oauth_net/oauth2/ui/oauth2_accounts_select_dlg.h"
#include "oauth_net/oauth2/ui/oauth2_app_config_dlg.h"

namespace kv::net {

namespace {

// Shows one row per OAuth2 app and passes the user's changes on to a manager that the dialog owns.
// Each row carries a plain pointer to the manager's app; SelectedApp reads it back for the
// commands and for the button states. Adding, editing and deleting go to the manager first, and
// only when it agrees are the row and Changed updated. Logging out and revoking work on the stored
// accounts of an app and leave the list as it is.
QString Q(const std::string& text) { return QString::fromStdString(text); }

// The pattern must take its values in the order %d, %s, %s; a pattern without the last %s simply
// ignores the address. Text beyond 2047 bytes is cut off.
std::string Format(const char* pattern, int code, const std::string& text, const std::string& address = {}) {
    char buffer[2048];
    std::snprintf(buffer, sizeof buffer, pattern, code, text.c_str(), address.c_str());
    return buffer;
}

}  // namespace

// The manager is declared before FArea and so is built first, while registryArea still holds its
// text. With the members swapped it would be handed a moved-from string.
TManageOAuth2AppsDlg::TManageOAuth2AppsDlg(QWidget* parent, std::string registryArea)
    : QDialog(parent), SASLOAuthDM(std::make_unique<TSASLOAuthDM>(true, registryArea)), FArea(std::move(registryArea)) {
    setWindowTitle("Verwalten OAuth2 Apps und Tokens");
    resize(587, 275);
    LV = new QTreeWidget(this);
    LV->setColumnCount(2);
    LV->setHeaderLabels({"App-Name", "Client-Id"});
    LV->header()->resizeSection(0, 400);
    LV->setRootIsDecorated(false);
    LV->setSelectionBehavior(QAbstractItemView::SelectRows);
    LV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LV->installEventFilter(this);
    connect(LV, &QTreeWidget::itemSelectionChanged, this, &TManageOAuth2AppsDlg::UpdateButtons);
    connect(LV, &QTreeWidget::itemDoubleClicked, this, [this] { EditApp(); });

    AddAppBtn = new QPushButton("Hinzufügen  ", this);
    AddAppBtn->setToolTip("Hinzufügen");
    EditAppBtn = new QPushButton(" Ändern ", this);
    EditAppBtn->setToolTip("Ändern");
    DelAppBtn = new QPushButton(" Löschen ", this);
    DelAppBtn->setToolTip("Löschen");
    LogoutBtn = new QPushButton("Konten abmelden...", this);
    LogoutBtn->setToolTip("Meldet Konten in Verbindung mit dieser App ab und löscht die gespeicherten Zugriffstokens.");
    RevokeBtn = new QPushButton("Zugriff widerrufen..", this);
    RevokeBtn->setToolTip(
        "Meldet Konten in Verbindung mit dieser App ab, löscht die gespeicherten Zugriffstokens und widerruft den "
        "Zugriff dieser App.");
    CloseBtn = new QPushButton("Schließen", this);
    connect(AddAppBtn, &QPushButton::clicked, this, &TManageOAuth2AppsDlg::AddApp);
    connect(EditAppBtn, &QPushButton::clicked, this, &TManageOAuth2AppsDlg::EditApp);
    connect(DelAppBtn, &QPushButton::clicked, this, &TManageOAuth2AppsDlg::DeleteApp);
    connect(LogoutBtn, &QPushButton::clicked, this, [this] { LogoutOrRevoke(false); });
    connect(RevokeBtn, &QPushButton::clicked, this, [this] { LogoutOrRevoke(true); });
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);

    auto* tools = new QHBoxLayout;
    for (QPushButton* button : {AddAppBtn, EditAppBtn, DelAppBtn, LogoutBtn, RevokeBtn}) tools->addWidget(button);
    tools->addStretch();
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(LV, 1);
    layout->addLayout(bottom);
}

// Defined here because the header only declares TSASLOAuthDM, and the unique_ptr needs the full
// type to delete it.
TManageOAuth2AppsDlg::~TManageOAuth2AppsDlg() = default;

// Serves new rows and edited ones alike. The row does not own the app, so it must not outlive the
// app in the manager.
void TManageOAuth2AppsDlg::FillItem(QTreeWidgetItem* item, TOAuth2App* app) {
    item->setText(0, Q(app->ProviderInfo.AppAuthName));
    item->setText(1, app->ProviderInfo.BuiltIn ? "Built-In" : Q(app->ProviderInfo.AppAccessData.ClientID));
    item->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(app)));
}

// The rows are built anew at each show event, which also drops the selection; UpdateButtons then
// disables the commands that need an app.
void TManageOAuth2AppsDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    LV->clear();
    for (const auto& app : SASLOAuthDM->OAuth2Apps()) FillItem(new QTreeWidgetItem(LV), app.get());
    UpdateButtons();
}

TOAuth2App* TManageOAuth2AppsDlg::SelectedApp() const {
    QTreeWidgetItem* item = LV->currentItem();
    // A tree can keep a current item after its selection was cleared, so both are checked;
    // otherwise a command could act on a row that is not highlighted.
    if (item == nullptr || !item->isSelected()) return nullptr;
    return static_cast<TOAuth2App*>(item->data(0, Qt::UserRole).value<void*>());
}

// Editing and deleting are for the user's own apps, but logging out and revoking depend only on
// the endpoint. A built-in app with a revoke endpoint and no logout endpoint enables just
// RevokeBtn.
void TManageOAuth2AppsDlg::UpdateButtons() {
    const TOAuth2App* app = SelectedApp();
    const bool own = app != nullptr && !app->ProviderInfo.BuiltIn;
    EditAppBtn->setEnabled(own);
    DelAppBtn->setEnabled(own);
    LogoutBtn->setEnabled(app != nullptr && !app->ProviderInfo.LogoutEndpoint.empty());
    RevokeBtn->setEnabled(app != nullptr && !app->ProviderInfo.RevokeEndpoint.empty());
}

// Insert and Delete go through the buttons, so they follow the same path as a click. The event is
// not consumed, and the tree still gets the key.
bool TManageOAuth2AppsDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == LV && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Insert) AddAppBtn->click();
        if (key == Qt::Key_Delete && DelAppBtn->isEnabled()) DelAppBtn->click();
    }
    return QDialog::eventFilter(watched, event);
}

void TManageOAuth2AppsDlg::AddApp() {
    TOAuth2AppConfigDlg dialog(this, FArea);
    if (dialog.exec() != QDialog::Accepted) return;
    // The dialog's JSON is all that the manager receives. A null answer means that no app was
    // added, so neither the list nor Changed is touched.
    TOAuth2App* app = SASLOAuthDM->AddOAuth2Provider(dialog.SaveAsJSON());
    if (app == nullptr) return;
    Changed = true;
    FillItem(new QTreeWidgetItem(LV), app);
}

void TManageOAuth2AppsDlg::EditApp() {
    TOAuth2App* app = SelectedApp();
    // A double click on a row gets here without the button, so its disabled state is no protection
    // and built-in apps are turned away again.
    if (app == nullptr || app->ProviderInfo.BuiltIn) return;
    TOAuth2AppConfigDlg dialog(this, FArea);
    dialog.LoadFromJSON(app->toJSON());
    // LogoutOrRevoke finds the stored accounts by this name, so it stays fixed once the app
    // exists.
    dialog.AppAuthNameEdit->setEnabled(false);
    dialog.OAuth2AppTemplatesCB->setEnabled(false);
    if (dialog.exec() != QDialog::Accepted) return;
    if (!SASLOAuthDM->EditOAuth2Provider(app->ProviderInfo.ID, dialog.SaveAsJSON())) return;
    // Reads the app through the pointer taken before the edit, which relies on EditOAuth2Provider
    // changing the object in place instead of replacing it.
    FillItem(LV->currentItem(), app);
    Changed = true;
}

void TManageOAuth2AppsDlg::DeleteApp() {
    TOAuth2App* app = SelectedApp();
    if (app == nullptr || app->ProviderInfo.BuiltIn) return;
    // Only a plain Yes deletes: closing the question keeps the app.
    if (kv::base::ShowMsgBox("Möchten Sie wirklich diese App und alle gespeicherten Zugriffstokens auf diesem Rechner "
                             "dauerhaft löschen?",
                             {}, kv::base::mtConfirmation, kv::base::mbYesNo) != kv::base::idYes)
        return;
    if (!SASLOAuthDM->DeleteOAuth2ProviderByID(app->ProviderInfo.ID)) return;
    Changed = true;
    // The row goes right after the app, since its stored pointer must not be read any more.
    // Deleting the item also takes it out of the tree.
    delete LV->currentItem();
    UpdateButtons();
}

void TManageOAuth2AppsDlg::LogoutOrRevoke(bool revoke) {
    TOAuth2App* app = SelectedApp();
    if (app == nullptr) return;
    const std::string appName = app->ProviderInfo.AppAuthName;
    // The check list is filled in the order of this vector, so row i of the list belongs to
    // addresses[i]. Sorting or filtering one of them alone would log out the wrong account.
    const std::vector<std::string> addresses = SASLOAuthDM->GetSavedClientEMailAddressesForApp(appName);
    TOAuth2AccountsSelectDlg select(this);
    select.InfoLabel->setText((revoke ? RevokeBtn : LogoutBtn)->toolTip());
    for (const std::string& address : addresses) select.OAuth2ChkLB->AddItem(Q(address));
    if (select.exec() != QDialog::Accepted) return;
    for (int i = 0; i < select.OAuth2ChkLB->count(); ++i) {
        if (!select.OAuth2ChkLB->Checked(i)) continue;
        const std::string address = addresses[static_cast<std::size_t>(i)];
        // The calls below take no app or address; they work on what is set in the manager, so both
        // are set anew for each checked account.
        SASLOAuthDM->SetOAuth2ProviderByName(appName);
        SASLOAuthDM->SetAccount(address);
        int code = 0;
        std::string text;
        // The try block lies inside the loop, so an account that fails is reported and the next
        // ones still get their turn.
        try {
            if (!revoke && !SASLOAuthDM->LogoutAuthentication(code, text))
                kv::base::ShowMsgBox(Format("Abmeldung fehlgeschlagen, HTTP-Fehler: %d, HTTP-Fehler-Text: %s", code, text),
                                     {}, kv::base::mtError);
            if (revoke && !SASLOAuthDM->RevokeAuthentication(code, text))
                kv::base::ShowMsgBox(Format("Widerrufen der App fehlgeschlagen, HTTP-Fehler: %d, HTTP-Fehler-Text: "
                                            "%s\r\n\r\nSie müssen selbst die App aus diesem Konto \"%s\" entfernen.",
                                            code, text, address),
                                     {}, kv::base::mtError);
        } catch (const std::exception& e) {
            kv::base::ShowMsgBox(e.what(), {}, kv::base::mtError);  // a provider that cannot be reached
        }
    }
}

// The answer comes from Changed and not from exec(), because changes are already made when the
// dialog closes, whichever way it is closed.
bool ShowManageOAuth2AppsDlg(QWidget* parent) {
    TManageOAuth2AppsDlg dialog(parent);
    dialog.exec();
    return dialog.Changed;
}

}  // namespace kv::net
