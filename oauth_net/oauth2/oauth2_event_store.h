#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/stream.h"
#include "oauth_net/oauth2/oauth2_store.h"

namespace kv::net {

class TSASLOAuthDM;

// What a manager without the registry asks its owner to load or save.
enum class TOAuth2LoadSaveOption {
    osoToken,
    osoGetSavedTokenNames,
    osoDeleteToken,
    osoApps,
    osoClearNotThisApps
};

// The owner fills Stream, or replaces it with its own; the manager reads it from the start.
using TOnOAuth2OptionLoadEvent =
    std::function<void(TSASLOAuthDM& Sender, TOAuth2LoadSaveOption OAuth2SaveOption, const std::string& Name,
                       std::unique_ptr<kv::base::TMemoryStream>& Stream)>;
// Result comes in as the caller's result and goes back as the owner's answer.
using TOnOAuth2OptionSaveEvent =
    std::function<void(TSASLOAuthDM& Sender, TOAuth2LoadSaveOption OAuth2SaveOption, const std::string& Name,
                       kv::base::TMemoryStream& Stream, bool& Result)>;

// One user-defined app in an osoApps stream: its id and its JSON, as two stream strings.
struct TSaveLoadOAuth2Apps {
    TOAuth2AppID OAuth2AppId;
    std::string JSON;
    void SaveToStream(kv::base::TStream& stream) const;
    void LoadFromStream(kv::base::TStream& stream);
};

// The marker an osoApps stream starts with; any other first number means "no apps".
inline constexpr std::int32_t kOAuth2AppsStreamVersion = 256;

// The store of a manager created without the registry: apps and token sets go to its owner's two
// events, unencrypted; the JSON is the same as in the registry store. A missing load event reads as
// no data, a missing save event keeps nothing. Streams that end early give what was whole.
class TOAuth2EventStore : public TOAuth2Storage {
public:
    TOAuth2EventStore(TSASLOAuthDM& sender, TOnOAuth2OptionLoadEvent onLoad, TOnOAuth2OptionSaveEvent onSave)
        : FSender(sender), FOnLoad(std::move(onLoad)), FOnSave(std::move(onSave)) {}

    std::vector<std::unique_ptr<TOAuth2App>> LoadApps() override;
    // Sends osoClearNotThisApps with the ids joined by "," (only with apps to save), then osoApps.
    void SaveApps(const std::vector<std::pair<int, TOAuth2App*>>& userApps) override;
    std::optional<TOAuth2TokenSet> LoadToken(const std::string& tokenName) override;
    // The owner's answer is not asked for: a token set that was not kept reads as absent later.
    void SaveToken(const std::string& tokenName, TOAuth2TokenSet tokens) override;
    bool DeleteToken(const std::string& tokenName) override { return DeleteToken(tokenName, true); }
    // Result goes to the owner as it stands and comes back as the owner's answer.
    bool DeleteToken(const std::string& tokenName, bool Result);
    std::vector<std::string> TokenNames() override;

private:
    // The owner's stream, positioned at its start; null without a load event.
    std::unique_ptr<kv::base::TMemoryStream> Load(TOAuth2LoadSaveOption option, const std::string& name);
    bool Save(TOAuth2LoadSaveOption option, const std::string& name, kv::base::TMemoryStream& stream,
              bool result);

    TSASLOAuthDM& FSender;
    TOnOAuth2OptionLoadEvent FOnLoad;
    TOnOAuth2OptionSaveEvent FOnSave;
};

}  // namespace kv::net
