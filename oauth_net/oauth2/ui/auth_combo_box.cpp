// The authentication-method box of a mail settings form.
#include "oauth_net/oauth2/ui/auth_combo_box.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolTip>

#include "base/message_box.h"
#include "oauth_net/oauth2/oauth2_manager.h"
#include "oauth_net/oauth2/ui/manage_oauth2_apps_dlg.h"

namespace kv::net {

namespace {

// Offers basic login, one entry per OAuth2 app and a last entry for managing the apps, and tells
// them apart by position in the list. SetupAuthComboBox keeps the manager, server type and hint
// widget in a binding object under the box, connects the handlers once and refills the items.
// OnChange answers a new index with a hint or the dialog and may run SetupAuthComboBox again,
// while OnCloseUp checks the server name after a choice by the user.
constexpr int kConnectHintMs = 10000;

// What a bound box keeps of its setup; a child of the box, so it goes with it.
class TAuthComboBinding : public QObject {
public:
    explicit TAuthComboBinding(QComboBox* box) : QObject(box) { setObjectName(kName); }
    // The class has no Q_OBJECT macro, so the child is found by its object name and then cast.
    // Null means that the box is not bound yet.
    static TAuthComboBinding* Of(QComboBox* box) {
        return dynamic_cast<TAuthComboBinding*>(box->findChild<QObject*>(kName, Qt::FindDirectChildrenOnly));
    }

    TSASLOAuthDM* Manager = nullptr;
    TServerType ServerType = TServerType::stSMTP;
    // These two become null when their widgets are destroyed, and the handlers then skip the
    // warning or the hint.
    QPointer<QLineEdit> ServerNameField;
    QPointer<QWidget> TargetHintControl;

private:
    static constexpr char kName[] = "kv_auth_combo_binding";
};

bool Fits(const QComboBox& box, const QString& text) {
    QStyleOptionComboBox option;
    option.initFrom(&box);
    const QRect field =
        box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box);
    return box.fontMetrics().horizontalAdvance(text) <= field.width();
}

// With three apps the box has five entries: 1 to 3 are apps, while 0, 4 and -1 (no selection) are
// not.
bool IsAppItem(const QComboBox& box, int index) {
    return index > 0 && index < box.count() - 1;
}

void FillItems(TSASLOAuthDM& manager, QComboBox& box, TServerType type) {
    const QString serverType = QString::fromStdString(ServerTypeToText(type));
    const QString wide = (serverType + " AUTHentication Basic/Standard").trimmed();
    box.clear();
    box.addItem(Fits(box, wide) ? wide : (serverType + " AUTH Basic/Standard").trimmed(),
                kAuthComboBasicMarker);
    for (const std::string& name : manager.GetOAuth2Providers())
        box.addItem("OAuth2 " + QString::fromStdString(name));
    box.addItem(kAuthComboManageText, kAuthComboManageMarker);
}

void ShowConnectHint(QWidget& target, const QString& header) {
    const QString text = "<b>" + header.toHtmlEscaped() + "</b><br>" + QString(kAuthComboConnectHint);
    QToolTip::showText(target.mapToGlobal(QPoint(target.width() / 2, target.height())), text, &target,
                       QRect(), kConnectHintMs);
}

void OnChange(QComboBox* box, int index) {
    TAuthComboBinding* binding = TAuthComboBinding::Of(box);
    if (index == box->count() - 1) {
        QToolTip::hideText();
        // Leaves the management entry before the dialog opens, so the refill below remembers 0 and
        // OnCloseUp, which runs afterwards, finds no app selected. The change calls OnChange once
        // more with index 0.
        box->setCurrentIndex(0);
        TManageOAuth2AppsDlg dialog(box->window(), binding->Manager->RegistrySaveAccessTokenArea());
        dialog.exec();
        if (dialog.Changed) {
            // The dialog edits through a manager of its own, so the bound one has to load the apps
            // again before the refill.
            binding->Manager->LoadApps();
            SetupAuthComboBox(*binding->Manager, box, binding->TargetHintControl, binding->ServerType,
                              binding->ServerNameField);
        }
    } else if (IsAppItem(*box, index) && binding->TargetHintControl) {
        ShowConnectHint(*binding->TargetHintControl, box->itemText(index));
    } else {
        QToolTip::hideText();
    }
}

void OnCloseUp(QComboBox* box) {
    TAuthComboBinding* binding = TAuthComboBinding::Of(box);
    if (!IsAppItem(*box, box->currentIndex()) || !binding->ServerNameField) return;
    if (!binding->Manager->IsKnownAppServer(binding->ServerNameField->text().toStdString(),
                                            binding->ServerType))
        kv::base::ShowMsgBox(kAuthComboOnlySomeServersText, {}, kv::base::mtWarning);
}

}  // namespace

void SetupAuthComboBox(TSASLOAuthDM& manager, QComboBox* OAuth2ProvidersCB, QWidget* TargetHintControl,
                       TServerType ServerType, QLineEdit* ServerNameField) {
    QComboBox* box = OAuth2ProvidersCB;
    const int remembered = box->currentIndex();
    TAuthComboBinding* binding = TAuthComboBinding::Of(box);
    if (binding == nullptr) {
        binding = new TAuthComboBinding(box);
        binding->ServerNameField = ServerNameField;
        // The box's own handlers stay connected beside these.
        QObject::connect(box, &QComboBox::currentIndexChanged, binding,
                         [box](int index) { OnChange(box, index); });
        QObject::connect(box, &QComboBox::activated, binding, [box](int) { OnCloseUp(box); });
    }
    binding->Manager = &manager;
    binding->ServerType = ServerType;
    binding->TargetHintControl = TargetHintControl;

    // Filling is no choice of the user: neither these handlers nor the box's own see it.
    const QSignalBlocker quiet(box);
    // With signals on, clear() would report index -1 at a count of 0, which OnChange would take
    // for the last entry and open the dialog.
    FillItems(manager, *box, ServerType);
    // The selection is kept by position: with one app left the count is 3, so 1 stays, while 2
    // (now the management entry) and 3 fall back to 0.
    box->setCurrentIndex(remembered >= 0 && remembered < box->count() - 1 ? remembered : 0);
}

}  // namespace kv::net
