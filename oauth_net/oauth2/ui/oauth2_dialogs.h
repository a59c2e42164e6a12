#pragma once

// The windows of oauth_net/oauth2/: app management (manage_oauth2_apps_dlg.h), the editor of one
// app (oauth2_app_config_dlg.h), the choice of accounts to log out (oauth2_accounts_select_dlg.h, on
// the check list box of my_check_list_box.h) and the wait window of a sign-in in the external
// browser (oauth2_wait_wnd.h).
//
// It assumes oauth_net/oauth2/ (the manager) and base/ui below it, on Qt 6 Widgets; every dialog
// runs on the main thread.

#include "oauth_net/oauth2/ui/manage_oauth2_apps_dlg.h"
#include "oauth_net/oauth2/ui/my_check_list_box.h"
#include "oauth_net/oauth2/ui/oauth2_accounts_select_dlg.h"
#include "oauth_net/oauth2/ui/oauth2_app_config_dlg.h"
#include "oauth_net/oauth2/ui/oauth2_wait_wnd.h"
