// Tests of the access tokens the mail transfers get from the OAuth2 manager.
#include "mail/oauth2_manager_token_source.h"

#include <gtest/gtest.h>

#include "oauth_net/oauth2/oauth2_provider_info.h"
#include "oauth_net/oauth2/oauth2_secret_store.h"
#include "tests/support/temp_dir.h"

namespace kv::mail {
namespace {

// Checks that the token source knows a built-in app, and that a token request for a user who never
// signed in fails with the sign-in hint and leaves the token empty.
TEST(TOAuth2ManagerTokenSource, KnowsTheAppsAndAsksForTheFirstSignIn) {
    kv::test::TTempDir dir;
    net::SetSecretStore(std::make_shared<net::TSecretFileStore>(dir / "secrets.json"));
    TOAuth2ManagerTokenSource source;
    const base::TOAuth2AppID builtIn = net::GetBuiltInAppIds().front();
    EXPECT_TRUE(source.HasApp(builtIn));
    EXPECT_FALSE(source.HasApp("{00000000-0000-0000-0000-000000000000}"));
    std::string token, error;
    EXPECT_FALSE(source.AccessToken(builtIn, "nobody-signed-in@example.org", token, error));
    EXPECT_EQ(error, net::kOAuth2SignInNeededHint);
    EXPECT_EQ(token, "");
    // The store is set globally, so it is unset here to keep later tests off a file inside this
    // test's directory.
    net::SetSecretStore(nullptr);
}

}  // namespace
}  // namespace kv::mail
