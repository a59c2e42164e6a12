// Tests of the stored tokens of each account at each app.
#include "oauth_net/oauth2/oauth2_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "base/registry_ini_file.h"
#include "oauth_net/oauth2/oauth2_secret_store.h"
#include "tests/support/temp_dir.h"

namespace kv::net {
namespace {

// Both back ends keep the same promises. The Secret Service one runs only where the test is started
// with a keyring of its own (see with-keyring.sh): never against the user's real keyring.
std::vector<std::pair<std::string, std::shared_ptr<ISecretStore>>> Backends(const kv::test::TTempDir& dir) {
    // The folders don't exist yet, so the first Store has to create them.
    std::vector<std::pair<std::string, std::shared_ptr<ISecretStore>>> stores{
        {"file", std::make_shared<TSecretFileStore>(dir / "config" / "kalvora" / "secrets.json")}};
    if (std::getenv("KV_TEST_SECRET_SERVICE") != nullptr) {
        EXPECT_TRUE(TSecretServiceStore::Available());
        stores.emplace_back("Secret Service", std::make_shared<TSecretServiceStore>());
    }
    return stores;
}

// Takes each back end through the same steps, so both must agree on what an absent, a replaced and
// a cleared name give.
TEST(SecretStore, StoresReplacesAndClearsOnEveryBackend) {
    kv::test::TTempDir dir;
    for (auto& [backend, store] : Backends(dir)) {
        SCOPED_TRACE(backend);
        const std::string name = "{A}_anna@example.org_Token";
        EXPECT_EQ(store->Lookup(name), std::nullopt);
        // The quotes need escaping in JSON and the ü is not ASCII, so this checks that the text
        // comes back unchanged.
        EXPECT_TRUE(store->Store(name, "one \"secret\" ü"));
        EXPECT_TRUE(store->Store("other", "two"));
        EXPECT_EQ(store->Lookup(name), "one \"secret\" ü");
        EXPECT_TRUE(store->Store(name, "three"));
        EXPECT_EQ(store->Lookup(name), "three");
        EXPECT_TRUE(store->Clear(name));
        EXPECT_EQ(store->Lookup(name), std::nullopt);
        // Clearing one name must leave the others alone, which matters for the file, as it is
        // rewritten as a whole.
        EXPECT_EQ(store->Lookup("other"), "two");
        // Clearing a name that is not there counts as success.
        EXPECT_TRUE(store->Clear("never stored"));
        // Leaves nothing behind in a keyring, which, unlike the temporary folder, may outlast the
        // test.
        store->Clear("other");
    }
}

TEST(SecretStore, FileIsTheOwnersOnlyAndSurvivesGarbage) {
    kv::test::TTempDir dir;
    const auto file = dir / "config" / "kalvora" / "secrets.json";
    TSecretFileStore store(file);
    ASSERT_TRUE(store.Store("a", "1"));
    struct stat fileInfo {}, folderInfo{};
    ASSERT_EQ(::stat(file.c_str(), &fileInfo), 0);
    ASSERT_EQ(::stat(file.parent_path().c_str(), &folderInfo), 0);
    // The mask drops the file type bits of st_mode and leaves the permissions.
    EXPECT_EQ(fileInfo.st_mode & 0777, 0600u);
    EXPECT_EQ(folderInfo.st_mode & 0777, 0700u);

    // Unparsable content reads as an empty store, and the next Store replaces it with a valid
    // file.
    kv::test::WriteWholeFile(file, "not json");
    EXPECT_EQ(store.Lookup("a"), std::nullopt);
    EXPECT_TRUE(store.Store("b", "2"));
    EXPECT_EQ(store.Lookup("b"), "2");
}

// TOAuth2Store reaches its secrets through the global SecretStore(), so each test installs a file
// store in its own temporary folder and takes it out again afterwards.
class OAuth2StoreTest : public ::testing::Test {
protected:
    void SetUp() override { SetSecretStore(std::make_shared<TSecretFileStore>(FDir / "secrets.json")); }
    // With nullptr the next use of SecretStore() chooses a back end afresh, so no later test gets
    // a store whose folder is gone.
    void TearDown() override { SetSecretStore(nullptr); }
    kv::test::TTempDir FDir;
    // A new id in the path gives each test its own registry area. FArea must stay declared before
    // FStore, which is initialised from it.
    std::string FArea = "Software\\Harnwick Software\\OAuth2Test\\" + NewOAuth2AppID();
    TOAuth2Store FStore{FArea};
};

TEST_F(OAuth2StoreTest, AppsKeepTheirPositionsAndTheirSecretOutOfTheRegistry) {
    TOAuth2App first, second;
    first.ProviderInfo.AppAuthName = "Erste";
    first.ProviderInfo.AppAccessData.ClientSecret = "s3cr3t";
    second.ProviderInfo.AppAuthName = "Zweite";
    // The positions start at 2 to show that they are stored as given and not counted anew from 0.
    FStore.SaveApps({{2, &first}, {3, &second}});

    kv::base::TTheRegIniFile reg;
    reg.SetArea(FArea);
    reg.SetSection("Apps");
    kv::base::TStringList names;
    reg.ReadSectionValues(names);
    ASSERT_EQ(names.Count(), 2);
    EXPECT_EQ(names[0], "2");
    EXPECT_EQ(names[1], "3");
    const auto stored = nlohmann::json::parse(reg.RStr("2", ""));
    // The key stays in the JSON with an empty value; the search below makes sure the secret is not
    // in any other field either.
    EXPECT_EQ(stored.at("AppAccessData_ClientSecret"), "");
    EXPECT_EQ(reg.RStr("2", "").find("s3cr3t"), std::string::npos);

    auto apps = FStore.LoadApps();
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0]->ProviderInfo.AppAuthName, "Erste");
    EXPECT_EQ(apps[0]->ProviderInfo.AppAccessData.ClientSecret, "s3cr3t");
    // The id was not set by the test: SaveApps gave it to the caller's app through toJSON, and the
    // stored copy has the same one.
    EXPECT_EQ(apps[0]->ProviderInfo.ID, first.ProviderInfo.ID);

    // The second app moves from 3 to 2; value "3" must vanish because SaveApps empties the section
    // first.
    FStore.SaveApps({{2, &second}});
    reg.ReadSectionValues(names);
    ASSERT_EQ(names.Count(), 1);
    EXPECT_EQ(names[0], "2");
}

TEST_F(OAuth2StoreTest, TokenSetsRoundTripAndAgeOut) {
    // The "_" in the address checks that it is cut at the first and the last "_" of the name, not
    // at the next one.
    const std::string name = OAuth2TokenName("{A}", "anna_b@example.org");
    EXPECT_EQ(OAuth2TokenNameAddress(name), "anna_b@example.org");
    // The lastTokenRefresh of 0 is replaced by the current time on saving; kept as 0, it would
    // make the set too old to load.
    FStore.SaveToken(name, {"at", "rt", 46000.5, 0, "mail"});
    auto tokens = FStore.LoadToken(name);
    ASSERT_TRUE(tokens);
    EXPECT_EQ(tokens->accessToken, "at");
    EXPECT_EQ(tokens->refreshToken, "rt");
    EXPECT_DOUBLE_EQ(tokens->accessTokenExpiry, 46000.5);
    EXPECT_EQ(FStore.TokenNames(), std::vector<std::string>{name});

    struct Case {
        double daysAgo;
        bool kept;
    } ages[] = {{182, true}, {183, false}};
    // The two ages lie on either side of six months of 30.4375 days, which is 182.625 days.
    for (const Case& c : ages) {
        nlohmann::json set{{"accessToken", "at"}, {"refreshToken", "rt"}, {"accessTokenExpiry", 0},
                           {"lastTokenRefresh", kv::base::Now() - c.daysAgo}, {"scope", ""}};
        // Written straight to the secret store, because SaveToken would stamp the set with the
        // current time and undo its age.
        SecretStore().Store(name, set.dump());
        EXPECT_EQ(FStore.LoadToken(name).has_value(), c.kept) << c.daysAgo;
    }
    // In turn: no text, JSON that is no object, a set without lastTokenRefresh, and one with an
    // access token but no scope.
    for (const char* broken : {"", "[1]", R"({"accessToken":"at","refreshToken":"","accessTokenExpiry":0})",
                               R"({"accessToken":"at","refreshToken":"","accessTokenExpiry":0,"lastTokenRefresh":0})"}) {
        SecretStore().Store(name, broken);
        EXPECT_FALSE(FStore.LoadToken(name)) << broken;
    }

    EXPECT_TRUE(FStore.DeleteToken(name));
    EXPECT_FALSE(FStore.LoadToken(name));
    // The name must leave the registry list as well, not only the secret store.
    EXPECT_TRUE(FStore.TokenNames().empty());
}

}  // namespace
}  // namespace kv::net
