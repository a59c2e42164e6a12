// Tests of the OAuth2 store kept by the owner's events: the stream formats and what the manager
// asks for when it has no registry.
#include "oauth_net/oauth2/oauth2_event_store.h"

#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "base/stream_text.h"
#include "oauth_net/oauth2/oauth2_manager.h"
#include "oauth_net/oauth2/oauth2_secret_store.h"
#include "tests/support/oauth2_mock_provider.h"
#include "tests/support/temp_dir.h"

namespace kv::net {
namespace {

using kv::base::TMemoryStream;
using Option = TOAuth2LoadSaveOption;

constexpr char kAccount[] = "anna@example.org";

std::string Int32Bytes(std::int32_t value) {
    return std::string(reinterpret_cast<const char*>(&value), 4);
}

std::string StreamString(const std::string& text) {
    TMemoryStream stream;
    kv::base::WriteUTF8StringToStream(text, stream);
    return stream.Bytes();
}

// The owner of a manager without registry: keeps what it is given in memory and logs every call.
struct TOwner {
    std::string apps;                           // the last osoApps stream
    std::map<std::string, std::string> tokens;  // token name to its JSON
    std::string tokenNamesStream;               // answered to osoGetSavedTokenNames when not empty
    std::vector<std::string> calls;             // "save osoApps", "load osoToken <name>", ...
    bool deleteAnswer = true;
    bool resultSeenOnDelete = false;

    static std::string Name(Option option) {
        switch (option) {
            case Option::osoToken:
                return "osoToken";
            case Option::osoGetSavedTokenNames:
                return "osoGetSavedTokenNames";
            case Option::osoDeleteToken:
                return "osoDeleteToken";
            case Option::osoApps:
                return "osoApps";
            case Option::osoClearNotThisApps:
                return "osoClearNotThisApps";
        }
        return "?";
    }
    void Attach(TSASLOAuthDM& manager) {
        manager.SetOnOAuth2OptionLoad([this](TSASLOAuthDM&, Option option, const std::string& name,
                                             std::unique_ptr<TMemoryStream>& stream) {
            calls.push_back("load " + Name(option) + " " + name);
            if (option == Option::osoApps) stream->WriteBytes(apps);
            if (option == Option::osoToken && tokens.count(name) != 0)
                stream =
                    std::make_unique<TMemoryStream>(StreamString(tokens[name]));  // the owner's own stream
            if (option == Option::osoGetSavedTokenNames) {
                std::string names = Int32Bytes(static_cast<std::int32_t>(tokens.size()));
                for (const auto& [tokenName, json] : tokens) names += StreamString(tokenName);
                stream->WriteBytes(tokenNamesStream.empty() ? names : tokenNamesStream);
            }
        });
        manager.SetOnOAuth2OptionSave([this](TSASLOAuthDM&, Option option, const std::string& name,
                                             TMemoryStream& stream, bool& result) {
            calls.push_back("save " + Name(option) + " " + name);
            if (option == Option::osoApps) apps = stream.ReadRest();
            if (option == Option::osoToken) tokens[name] = kv::base::ReadUTF8StringFromStream(stream);
            if (option == Option::osoDeleteToken) {
                tokens.erase(name);
                resultSeenOnDelete = result;
                result = deleteAnswer;
            }
        });
    }
};

std::string AppsStream(std::int32_t marker, const std::vector<TSaveLoadOAuth2Apps>& records) {
    TMemoryStream stream;
    stream.WriteBytes(Int32Bytes(marker) + Int32Bytes(static_cast<std::int32_t>(records.size())));
    for (const auto& record : records) record.SaveToStream(stream);
    return stream.Bytes();
}

class OAuth2EventStoreTest : public ::testing::Test {
protected:
    // The registry store must stay untouched: its secrets go to a file that must not appear.
    void SetUp() override { SetSecretStore(std::make_shared<TSecretFileStore>(FDir / "secrets.json")); }
    void TearDown() override {
        EXPECT_FALSE(std::filesystem::exists(FDir / "secrets.json"));
        SetSecretStore(nullptr);
    }
    std::unique_ptr<TSASLOAuthDM> Manager() {
        auto manager = std::make_unique<TSASLOAuthDM>(false, FArea);
        FOwner.Attach(*manager);
        manager->LoadApps();
        return manager;
    }
    kv::test::TTempDir FDir;
    std::string FArea = "Software\\Harnwick Software\\OAuth2Test\\" + NewOAuth2AppID();
    TOwner FOwner;
};

TEST_F(OAuth2EventStoreTest, AppsGoToTheOwnerAndComeBackInAnotherManager) {
    auto first = Manager();
    ASSERT_EQ(first->OAuth2Apps().size(), 2u);  // the owner had nothing yet: the built-in apps only
    TOAuth2App* a = first->AddOAuth2Provider(R"({"AppAuthName":"Erste","AppAccessData_ClientSecret":"s1"})");
    TOAuth2App* b = first->AddOAuth2Provider(R"({"AppAuthName":"Zweite"})");
    ASSERT_TRUE(a != nullptr && b != nullptr);
    EXPECT_EQ(
        FOwner.calls,
        (std::vector<std::string>{
            "load osoApps ", "save osoClearNotThisApps " + a->ProviderInfo.ID, "save osoApps ",
            "save osoClearNotThisApps " + a->ProviderInfo.ID + "," + b->ProviderInfo.ID, "save osoApps "}));
    // The stream itself: marker, count, then id and JSON of each app, the secret included.
    TMemoryStream stream(FOwner.apps);
    std::int32_t header[2] = {};
    stream.ReadBuffer(header, sizeof header);
    EXPECT_EQ(header[0], 256);
    EXPECT_EQ(header[1], 2);
    TSaveLoadOAuth2Apps record;
    record.LoadFromStream(stream);
    EXPECT_EQ(record.OAuth2AppId, a->ProviderInfo.ID);
    EXPECT_EQ(nlohmann::json::parse(record.JSON).at("AppAccessData_ClientSecret"), "s1");

    auto second = Manager();
    ASSERT_EQ(second->GetOAuth2Providers().size(), 4u);
    EXPECT_EQ(second->GetOAuth2AppFromOAuth2AppID(a->ProviderInfo.ID), "Erste");
    EXPECT_EQ(second->OAuth2Apps()[2]->ProviderInfo.AppAccessData.ClientSecret, "s1");
    EXPECT_EQ(second->GetOAuth2AppFromOAuth2AppID(b->ProviderInfo.ID), "Zweite");

    // Deleting the last user app still tells the owner: an empty osoApps list, and no clear call.
    FOwner.calls.clear();
    EXPECT_TRUE(second->DeleteOAuth2ProviderByID(a->ProviderInfo.ID));
    EXPECT_TRUE(second->DeleteOAuth2ProviderByID(b->ProviderInfo.ID));
    EXPECT_EQ(FOwner.calls.back(), "save osoApps ");
    EXPECT_EQ(FOwner.apps, Int32Bytes(256) + Int32Bytes(0));
}

TEST_F(OAuth2EventStoreTest, AppStreamsTheOwnerGives) {
    const TSaveLoadOAuth2Apps one{"{11111111-1111-1111-1111-111111111111}",
                                  R"({"ID":"{11111111-1111-1111-1111-111111111111}","AppAuthName":"Eins"})"};
    const TSaveLoadOAuth2Apps nameless{"{22222222-2222-2222-2222-222222222222}", R"({"AppAuthName":""})"};
    const TSaveLoadOAuth2Apps broken{"{33333333-3333-3333-3333-333333333333}", "kein JSON"};
    const std::string whole = AppsStream(256, {one, nameless, broken, one});
    struct Case {
        const char* what;
        std::string stream;
        std::vector<std::string> userApps;
    } cases[] = {
        {"empty stream", "", {}},
        {"another marker", AppsStream(255, {one}), {}},
        {"nameless and broken JSON skipped", AppsStream(256, {nameless, broken, one}), {"Eins"}},
        {"cut in the last record", whole.substr(0, whole.size() - 3), {"Eins"}},
        {"count larger than the records", AppsStream(256, {one}) + "", {"Eins"}},
    };
    cases[4].stream.replace(4, 4, Int32Bytes(7));
    for (const Case& c : cases) {
        FOwner.apps = c.stream;
        auto manager = Manager();
        std::vector<std::string> names = manager->GetOAuth2Providers();
        ASSERT_GE(names.size(), 2u) << c.what;
        EXPECT_EQ(std::vector<std::string>(names.begin() + 2, names.end()), c.userApps) << c.what;
    }
}

TEST_F(OAuth2EventStoreTest, WithoutALoadEventNoAppIsLoaded) {
    TSASLOAuthDM manager(false, FArea);
    manager.LoadApps();
    EXPECT_TRUE(manager.OAuth2Apps().empty());
    EXPECT_EQ(manager.AddOAuth2Provider(R"({"AppAuthName":"Ohne Besitzer"})")->ProviderInfo.AppAuthName,
              "Ohne Besitzer");  // kept in memory; no event to tell
}

TEST_F(OAuth2EventStoreTest, TokensAreLoadedRefreshedListedAndDeletedThroughTheOwner) {
    kv::test::TOAuth2MockProvider mock;
    auto manager = Manager();
    const nlohmann::json app{{"AppAuthName", "Test"},
                             {"AuthorizationEndpoint", mock.URL("/authorize")},
                             {"AccessTokenEndpoint", mock.URL("/token")},
                             {"AppAccessData_ClientID", "kalvora-test"},
                             {"AppAccessData_ClientSecret", "geheim"},
                             {"Scopes", "openid email"}};
    const TOAuth2AppID id = manager->AddOAuth2Provider(app.dump())->ProviderInfo.ID;
    const std::string name = OAuth2TokenName(id, kAccount);
    nlohmann::ordered_json stored{{"accessToken", "alt"},
                                  {"refreshToken", "old-refresh"},
                                  {"accessTokenExpiry", kv::base::Now() + 1.0},
                                  {"lastTokenRefresh", kv::base::Now()},
                                  {"scope", "openid"}};
    FOwner.tokens[name] = stored.dump();
    FOwner.tokens[OAuth2TokenName("{andere}", kAccount)] = stored.dump();
    ASSERT_TRUE(manager->SetOAuth2Provider(id));
    EXPECT_EQ(manager->GetCurrentAccessToken(kAccount), "alt");

    // A refresh at the real provider is saved back to the owner as JSON in the stored form.
    const std::string fresh = manager->RefreshAccessTokenNow(kAccount);
    EXPECT_NE(fresh, "alt");
    const auto saved = nlohmann::ordered_json::parse(FOwner.tokens[name]);
    std::vector<std::string> keys;
    for (const auto& item : saved.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"accessToken", "refreshToken", "accessTokenExpiry",
                                              "lastTokenRefresh", "scope"}));
    EXPECT_EQ(saved.at("accessToken"), fresh);

    // Stale and broken sets read as none.
    stored["lastTokenRefresh"] = kv::base::Now() - 183;
    FOwner.tokens[name] = stored.dump();
    EXPECT_EQ(manager->GetCurrentAccessToken(kAccount), "");
    FOwner.tokens[name] = "{";
    EXPECT_EQ(manager->GetCurrentAccessToken(kAccount), "");

    // The owner's list of names: only this app's, addresses cut at the first and the last "_".
    FOwner.tokens[name] = stored.dump();
    FOwner.tokens[OAuth2TokenName(id, "b_c@example.org")] = stored.dump();
    EXPECT_EQ(manager->GetSavedClientEMailAddressesForApp("Test"),
              (std::vector<std::string>{kAccount, "b_c@example.org"}));
    FOwner.tokenNamesStream =
        Int32Bytes(0) + StreamString(name) + Int32Bytes(40) + "abc";  // the second name cut short
    EXPECT_EQ(manager->GetSavedTokensForApp("Test"), std::vector<std::string>{name});
    FOwner.tokenNamesStream.clear();

    // Logout without endpoint asks the owner to delete and takes its answer as the result.
    int code = 0;
    std::string text;
    FOwner.deleteAnswer = false;
    EXPECT_FALSE(manager->LogoutAuthentication(code, text));
    EXPECT_TRUE(FOwner.resultSeenOnDelete);
    EXPECT_EQ(FOwner.tokens.count(name), 0u);

    // Deleting the app deletes every token set the owner lists for it, and no other.
    FOwner.calls.clear();
    EXPECT_TRUE(manager->DeleteOAuth2ProviderByID(id));
    EXPECT_EQ(FOwner.tokens.size(), 1u);
    EXPECT_EQ(FOwner.tokens.begin()->first, OAuth2TokenName("{andere}", kAccount));
}

}  // namespace
}  // namespace kv::net
