// Where the program keeps the secrets it owns, by name.
#include "oauth_net/oauth2/oauth2_secret_store.h"

#include <fcntl.h>
#include <libsecret/secret.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/registry/user_folders.h"

namespace kv::net {

namespace {

// Keeps named secrets either in the desktop's Secret Service or in a JSON file, behind one
// interface. SecretStore() picks the back end on first use and shares it through gStore until
// SetSecretStore replaces it. The service store finds its items by this schema and their "name"
// attribute, so changing the schema's name would hide the items already stored. The file store
// sends both Store and Clear through Change, which reads the whole file, alters one entry and
// swaps in a new file.
const SecretSchema& Schema() {
    static const SecretSchema schema = {"org.kalvora.Secret",
                                        SECRET_SCHEMA_NONE,
                                        {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return schema;
}

// A missing file, text that does not parse and JSON other than an object all read as an empty
// object, so callers can use find and erase without checking the type.
nlohmann::json ReadSecretsFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return nlohmann::json::object();
    std::stringstream text;
    text << in.rdbuf();
    // The false turns off exceptions: bad text gives a discarded value, which is_object() then
    // rejects.
    nlohmann::json secrets = nlohmann::json::parse(text.str(), nullptr, false);
    return secrets.is_object() ? secrets : nlohmann::json::object();
}

// Guards the gStore pointer only; calls on the store itself run outside this lock.
std::mutex gStoreLock;
std::shared_ptr<ISecretStore> gStore;

}  // namespace

bool TSecretServiceStore::Available() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus == nullptr || *bus == '\0') return false;
    GError* error = nullptr;
    // Returns a reference of our own, released below; the call serves only to see whether a
    // service answers.
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (error != nullptr) g_error_free(error);
    if (service == nullptr) return false;
    g_object_unref(service);
    return true;
}

std::optional<std::string> TSecretServiceStore::Lookup(const std::string& name) {
    GError* error = nullptr;
    // Null means either no such item or an error, and both become nullopt. The attribute list has
    // to end with nullptr.
    gchar* secret = secret_password_lookup_sync(&Schema(), nullptr, &error, "name", name.c_str(), nullptr);
    if (error != nullptr) g_error_free(error);
    if (secret == nullptr) return std::nullopt;
    std::string result(secret);
    // The string belongs to libsecret's allocator, so it is copied first and then released with
    // the matching function.
    secret_password_free(secret);
    return result;
}

bool TSecretServiceStore::Store(const std::string& name, const std::string& secret) {
    GError* error = nullptr;
    const std::string label = "Kalvora " + name;
    // An item with the same name attribute is replaced; the label is only what keyring programs
    // display.
    const gboolean stored = secret_password_store_sync(&Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                       secret.c_str(), nullptr, &error, "name", name.c_str(), nullptr);
    if (error != nullptr) g_error_free(error);
    return stored != FALSE;
}

bool TSecretServiceStore::Clear(const std::string& name) {
    GError* error = nullptr;
    secret_password_clear_sync(&Schema(), nullptr, &error, "name", name.c_str(), nullptr);
    // Judged by the error and not by the call's result, which is also FALSE when nothing matched.
    // Clearing an unknown name thus succeeds.
    const bool ok = error == nullptr;
    if (error != nullptr) g_error_free(error);
    return ok;
}

std::filesystem::path TSecretFileStore::DefaultFile() {
    return platform::UserConfigFolder() / "kalvora" / "oauth2-secrets.json";
}

std::optional<std::string> TSecretFileStore::Lookup(const std::string& name) {
    std::lock_guard lock(FLock);
    const nlohmann::json secrets = ReadSecretsFile(FFile);
    auto it = secrets.find(name);
    if (it == secrets.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

bool TSecretFileStore::Store(const std::string& name, const std::string& secret) { return Change(name, secret); }

bool TSecretFileStore::Clear(const std::string& name) { return Change(name, std::nullopt); }

// A value sets the entry and nullopt removes it. Removing a name that is not there returns true
// without writing, so it creates neither folder nor file.
bool TSecretFileStore::Change(const std::string& name, const std::optional<std::string>& secret) {
    // Held from the read to the rename; otherwise two changes through this object could each start
    // from the same old content and one would be lost.
    std::lock_guard lock(FLock);
    nlohmann::json secrets = ReadSecretsFile(FFile);
    if (secret)
        secrets[name] = *secret;
    else if (secrets.erase(name) == 0)
        return true;
    std::error_code ignored;
    const std::filesystem::path folder = FFile.parent_path();
    if (!std::filesystem::exists(folder, ignored)) {
        // Only a folder made here gets mode 0700; one that already exists keeps its mode.
        std::filesystem::create_directories(folder, ignored);
        ::chmod(folder.c_str(), 0700);
    }
    // The new file is made with mode 0600 from the start, so the secrets are never readable by others.
    const std::filesystem::path temporary = FFile.string() + ".new";
    ::unlink(temporary.c_str());
    // The mode counts only when the file is created, hence the unlink before and O_EXCL here: a
    // leftover file would keep its own mode.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // With replace, bytes that are not valid UTF-8 become U+FFFD, where the default handler would
    // throw.
    const std::string text = secrets.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    // A short write counts as a failure, so a truncated file never replaces the old one.
    bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // The content is flushed before the rename, so that the final name does not come to point at
    // data still missing on disk.
    written = ::fsync(fd) == 0 && written;
    ::close(fd);
    // The temporary file lies in the same folder, so the rename stays on one file system and swaps
    // the files in one step.
    if (!written || ::rename(temporary.c_str(), FFile.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

ISecretStore& SecretStore() {
    std::lock_guard lock(gStoreLock);
    if (!gStore) {
        if (TSecretServiceStore::Available())
            gStore = std::make_shared<TSecretServiceStore>();
        else
            gStore = std::make_shared<TSecretFileStore>(TSecretFileStore::DefaultFile());
    }
    // The reference is valid only while gStore holds this store, so don't keep it across a call of
    // SetSecretStore.
    return *gStore;
}

void SetSecretStore(std::shared_ptr<ISecretStore> store) {
    std::lock_guard lock(gStoreLock);
    gStore = std::move(store);
}

}  // namespace kv::net
