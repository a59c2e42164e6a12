// The OAuth2 store of a manager that hands its data to its owner instead of the registry.
#include "oauth_net/oauth2/oauth2_event_store.h"

#include "base/exceptions.h"
#include "base/stream_text.h"

namespace kv::net {

namespace {

using kv::base::TMemoryStream;

// Moves apps and tokens between the manager and its owner as memory streams passed through two
// callbacks. Load asks the owner to fill a stream and Save hands one over; the option tells the
// owner which data is meant and the name which token. The app stream holds a version, a count and
// then an ID and JSON text per app, and a token stream holds one JSON text. Integers are four raw
// bytes in the machine's order, so reader and writer must agree on it.
std::int32_t ReadInt32(kv::base::TStream& stream) {
    std::int32_t value = 0;
    stream.ReadBuffer(&value, sizeof value);
    return value;
}

void WriteInt32(kv::base::TStream& stream, std::int32_t value) {
    stream.WriteBuffer(&value, sizeof value);
}

}  // namespace

void TSaveLoadOAuth2Apps::SaveToStream(kv::base::TStream& stream) const {
    kv::base::WriteUTF8StringToStream(OAuth2AppId, stream);
    kv::base::WriteUTF8StringToStream(JSON, stream);
}

// Reads in the order SaveToStream writes, ID first; a change to one must be made in the other.
void TSaveLoadOAuth2Apps::LoadFromStream(kv::base::TStream& stream) {
    OAuth2AppId = kv::base::ReadUTF8StringFromStream(stream);
    JSON = kv::base::ReadUTF8StringFromStream(stream);
}

// Returns null when no handler is set or the handler leaves no stream, so callers test the pointer
// first. The rewind is needed because filling a stream leaves its position at the end.
std::unique_ptr<TMemoryStream> TOAuth2EventStore::Load(TOAuth2LoadSaveOption option,
                                                       const std::string& name) {
    if (!FOnLoad) return nullptr;
    auto stream = std::make_unique<TMemoryStream>();
    FOnLoad(FSender, option, name, stream);
    if (stream) stream->SetPosition(0);
    return stream;
}

// Without a handler nothing is stored and the given result comes back unchanged.
bool TOAuth2EventStore::Save(TOAuth2LoadSaveOption option, const std::string& name, TMemoryStream& stream,
                             bool result) {
    if (FOnSave) FOnSave(FSender, option, name, stream, result);
    return result;
}

std::vector<std::unique_ptr<TOAuth2App>> TOAuth2EventStore::LoadApps() {
    std::vector<std::unique_ptr<TOAuth2App>> apps;
    const auto stream = Load(TOAuth2LoadSaveOption::osoApps, {});
    if (!stream) return apps;
    try {
        // Another version means another layout, so nothing more is read and the list stays empty.
        if (ReadInt32(*stream) != kOAuth2AppsStreamVersion) return apps;
        const std::int32_t count = ReadInt32(*stream);
        for (std::int32_t i = 0; i < count; ++i) {
            TSaveLoadOAuth2Apps record;
            record.LoadFromStream(*stream);
            auto app = std::make_unique<TOAuth2App>();
            // A record without JSON or with text that does not parse is skipped, and the loop goes
            // on with the next. The app's ID comes from the JSON, not from the record's own ID
            // field.
            if (!record.JSON.empty() && app->fromJSON(record.JSON)) apps.push_back(std::move(app));
        }
    } catch (const kv::base::EReadError&) {
        // A stream cut short (or a count larger than its records) keeps the apps read whole so far.
    }
    return apps;
}

void TOAuth2EventStore::SaveApps(const std::vector<std::pair<int, TOAuth2App*>>& userApps) {
    TMemoryStream stream;
    WriteInt32(stream, kOAuth2AppsStreamVersion);
    WriteInt32(stream, static_cast<std::int32_t>(userApps.size()));
    std::string ids;
    for (const auto& [position, app] : userApps) {
        // This must come before ProviderInfo.ID is read below; otherwise a new app would be saved
        // with an empty ID.
        const std::string json = app->toJSON();  // gives an app without id its id
        TSaveLoadOAuth2Apps{app->ProviderInfo.ID, json}.SaveToStream(stream);
        ids += (ids.empty() ? "" : ",") + app->ProviderInfo.ID;
    }
    // The owner first gets the IDs to keep, joined by commas, as in "{A},{B}". With no apps this
    // call is left out and the owner gets just the stream with count 0.
    if (!userApps.empty()) {
        TMemoryStream none;
        Save(TOAuth2LoadSaveOption::osoClearNotThisApps, ids, none, true);
    }
    stream.SetPosition(0);
    Save(TOAuth2LoadSaveOption::osoApps, {}, stream, true);
}

std::optional<TOAuth2TokenSet> TOAuth2EventStore::LoadToken(const std::string& tokenName) {
    const auto stream = Load(TOAuth2LoadSaveOption::osoToken, tokenName);
    // An empty stream is the owner's way to say that it has no such token.
    if (!stream || stream->Size() == 0) return std::nullopt;
    try {
        return ParseOAuth2TokenSet(kv::base::ReadUTF8StringFromStream(*stream));
    } catch (const kv::base::EReadError&) {
        return std::nullopt;
    }
}

void TOAuth2EventStore::SaveToken(const std::string& tokenName, TOAuth2TokenSet tokens) {
    TMemoryStream stream;
    kv::base::WriteUTF8StringToStream(OAuth2TokenSetJSON(std::move(tokens)), stream);
    // Writing left the position at the end; the owner's handler should find the text from the
    // start.
    stream.SetPosition(0);
    Save(TOAuth2LoadSaveOption::osoToken, tokenName, stream, true);
}

// The name alone identifies the token; the empty stream just fills the handler's parameter.
bool TOAuth2EventStore::DeleteToken(const std::string& tokenName, bool Result) {
    TMemoryStream none;
    return Save(TOAuth2LoadSaveOption::osoDeleteToken, tokenName, none, Result);
}

// Unlike the app stream, this one starts with the count and has no version before it. An empty
// stream fails at that count and gives an empty list.
std::vector<std::string> TOAuth2EventStore::TokenNames() {
    std::vector<std::string> names;
    const auto stream = Load(TOAuth2LoadSaveOption::osoGetSavedTokenNames, {});
    if (!stream) return names;
    try {
        ReadInt32(*stream);  // a count the names do not need: they run to the end of the stream
        while (stream->Remaining() > 0) names.push_back(kv::base::ReadUTF8StringFromStream(*stream));
    } catch (const kv::base::EReadError&) {
        // A name cut short ends the list.
    }
    return names;
}

}  // namespace kv::net
