#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace kv::net {

// Where the program keeps the secrets it owns (OAuth2 tokens and client secrets), by name. Failures
// read as "no secret": a store that cannot be reached loses nothing else.
class ISecretStore {
public:
    virtual ~ISecretStore() = default;
    virtual std::optional<std::string> Lookup(const std::string& name) = 0;
    virtual bool Store(const std::string& name, const std::string& secret) = 0;
    virtual bool Clear(const std::string& name) = 0;
};

// The desktop's Secret Service over libsecret (gnome-keyring, KWallet's bridge, ...).
class TSecretServiceStore : public ISecretStore {
public:
    // True when a Secret Service answers on the session bus (starting it when it is activatable).
    static bool Available();
    std::optional<std::string> Lookup(const std::string& name) override;
    bool Store(const std::string& name, const std::string& secret) override;
    bool Clear(const std::string& name) override;
};

// A JSON file of name and secret, readable by its owner only (mode 0600, folder 0700); replaced
// as a whole on every change, so a crash leaves the old file or the new one.
class TSecretFileStore : public ISecretStore {
public:
    explicit TSecretFileStore(std::filesystem::path file) : FFile(std::move(file)) {}
    // $XDG_CONFIG_HOME/kalvora/oauth2-secrets.json
    static std::filesystem::path DefaultFile();
    std::optional<std::string> Lookup(const std::string& name) override;
    bool Store(const std::string& name, const std::string& secret) override;
    bool Clear(const std::string& name) override;

private:
    bool Change(const std::string& name, const std::optional<std::string>& secret);
    std::filesystem::path FFile;
    std::mutex FLock;
};

// The store in use: the Secret Service where one runs, else the file. Chosen on first use.
ISecretStore& SecretStore();
// For tests: the store to use instead (nullptr chooses again).
void SetSecretStore(std::shared_ptr<ISecretStore> store);

}  // namespace kv::net
