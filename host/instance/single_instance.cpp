// One running program per user: the lock and the hand-over of a second start's files.
#include "host/instance/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "base/utf8.h"
#include "host/instance/kalvora_dde_server.h"
#include "platform/dde/dde_channel.h"
#include "platform/ipc/local_message_socket.h"

namespace kv::host {

namespace {

// What a start without its runtime folder means for the user.
constexpr const char* RuntimeFolderConsequence =
    " Kalvora startet ohne Schutz vor einem zweiten Start: ein weiterer Start öffnet ein eigenes Fenster, "
    "statt seine Projekte diesem Fenster zu übergeben.";

}  // namespace

TSingleInstanceLock::TSingleInstanceLock() {
    try {
        const auto file = kv::platform::UserRuntimeFolder() / "Kalvora32.lock";
        FFile = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    } catch (const kv::platform::ELocalSocketError& error) {
        FFile = -1;
        FWarning = std::string(error.what()) + RuntimeFolderConsequence;
    }
    // Without a lock file there is no way to find another instance: this one runs as the first.
    FHeld = FFile < 0 || flock(FFile, LOCK_EX | LOCK_NB) == 0;
}

TSingleInstanceLock::~TSingleInstanceLock() {
    if (FFile >= 0) close(FFile);
}

bool HandOverToRunningInstance(const std::vector<std::string>& files, THandOverPatience patience) {
    std::unique_ptr<kv::platform::TDdeClient> client;
    for (int attempt = 0; attempt < patience.Attempts && !client; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(patience.PauseMs));
        client = kv::platform::TDdeClient::Connect(KalvoraDDEService, KalvoraDDETopic);
    }
    if (!client) return false;
    client->AdviseStart(KalvoraDDEItemOpenFile, kv::platform::CF_UNICODETEXT);
    for (const std::string& file : files) {
        const std::u16string name = kv::base::UTF8ToUTF16(file) + u'\0';
        const std::string bytes(reinterpret_cast<const char*>(name.data()), name.size() * sizeof(char16_t));
        // A file the running instance cannot open is its own business: it shows why. Only a poke
        // that does not arrive ends the hand-over.
        if (!client->Deliver(KalvoraDDEItemOpenFile, kv::platform::CF_UNICODETEXT, bytes)) return false;
    }
    return client->Deliver(KalvoraDDEItemRestore, kv::platform::CF_UNICODETEXT, std::string(2, '\0'));
}

}  // namespace kv::host
