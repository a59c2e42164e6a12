#pragma once

#include <string>

#include "oauth_net/oauth2/oauth2_provider_info.h"

namespace kv::net {

// One entry of the OAuth2 manager's app list, with its JSON form (the stored and edited form).
class TOAuth2App {
public:
    TOAuth2App() = default;
    // Filled by fromJSON; a text that does not parse leaves what was read so far.
    explicit TOAuth2App(const std::string& json) { fromJSON(json); }

    // Clears the app and fills it from the JSON; false when the text does not parse. An app without
    // "ID" gets a fresh one.
    bool fromJSON(const std::string& json);
    // The JSON text, pure ASCII; an app without ID first gets a fresh one and keeps it.
    std::string toJSON();
    void AssignTo(TOAuth2App& App) const { App.ProviderInfo = ProviderInfo; }

    TProviderInfo ProviderInfo;
};

}  // namespace kv::net
