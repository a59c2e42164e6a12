#pragma once

#include "oauth_net/oauth2/oauth2_provider_info.h"

class QComboBox;
class QLineEdit;
class QWidget;

namespace kv::net {

class TSASLOAuthDM;

// The object of the first item (user name and password) and of the last (manage the apps).
inline constexpr int kAuthComboBasicMarker = 2147483647;
inline constexpr int kAuthComboManageMarker = 2147483646;

inline constexpr char kAuthComboManageText[] = "Verwalten OAuth2 Apps und Tokens...";
inline constexpr char kAuthComboConnectHint[] =
    "Klicken Sie hier, um Ihr Konto zu verbinden und einen Zugriffstoken abzurufen.";
inline constexpr char kAuthComboOnlySomeServersText[] =
    "OAuth2 wird nur von einigen Servern unterstützt. Verwenden Sie nach Möglichkeit immer Standard/Basic "
    "Auth "
    "mit Benutzername und Passwort.";

// Fills an authentication-method box of a settings form: "<type> AUTHentication Basic/Standard" (or
// the short "AUTH" form when the long one does not fit), "OAuth2 <app>" per app of the manager, and
// the entry that opens the app management. The selection stays where it was unless it is gone.
// The first call binds the box for its life: choosing an app shows a hint at TargetHintControl,
// choosing the last entry opens the management dialog (and fills the box anew when the apps
// changed), and closing the list on an app warns when ServerNameField names a server that none of
// the apps knows. Later calls keep ServerNameField and take the other arguments. The manager must
// live as long as the box.
void SetupAuthComboBox(TSASLOAuthDM& manager, QComboBox* OAuth2ProvidersCB, QWidget* TargetHintControl,
                       TServerType ServerType, QLineEdit* ServerNameField);

}  // namespace kv::net
