#pragma once

// OAuth2 for mail accounts. The manager (oauth2_manager.h) holds the app list (the provider
// templates of oauth2_provider_info.h and the user's apps, oauth2_app.h), the current app and
// account and their tokens; the store (oauth2_store.h) keeps apps and token names in the settings
// and the secrets themselves in the secret store (oauth2_secret_store.h: the Secret Service, else a
// 0600 file; pdfsign keeps its PKCS#12 password there too). The sign-in runs in the default browser
// with a loopback listener (oauth2_redirect_listener.h, oauth2_reply_page.h), or in a browser window
// of the program that the host installs (oauth2_signin_window.h), since browser windows are the
// host's; oauth2_authenticator.h makes the token requests. The mail transport asks
// oauth2_token_provider.h for its tokens, from any thread.
//
// It assumes base below it (settings store, JSON, the event loop and message box), libsecret, and of
// oauth_net only oauth_net/net/ for the HTTP(S) transfers of the token requests. Its dialogs lie in
// oauth_net/oauth2/ui/.

#include "oauth_net/oauth2/oauth2_manager.h"
#include "oauth_net/oauth2/oauth2_secret_store.h"
#include "oauth_net/oauth2/oauth2_signin_window.h"
#include "oauth_net/oauth2/oauth2_token_provider.h"
