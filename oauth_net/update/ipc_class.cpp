// The update channel the program opens for the updater, with the proxy data it hands over.
#include "oauth_net/update/ipc_class.h"

#include <sys/random.h>

#include <cstring>
#include <stdexcept>

#include "base/text_encoding.h"
#include "oauth_net/update/ipc_message.h"
#include "oauth_net/update/pipe_server.h"

namespace kv::net {

namespace {

// The length is counted after the conversion, since the code page may need a different number of
// bytes than the source text. An empty text still writes its length of 0.
void AppendAnsiText(std::string& out, const std::string& text) {
    const std::string ansi = kv::base::EncodeToCodePage(text, kv::base::SystemCodePage);
    AppendUInt32(out, static_cast<std::uint32_t>(ansi.size()));
    out += ansi;
}

}  // namespace

std::string NewPrivateChannelName() {
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string name;
    while (name.size() < 32) {
        unsigned char random[32];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            throw std::runtime_error("Der Zufallsgenerator des Systems antwortet nicht.");
        // Each of the 62 characters gets exactly four byte values: 247 gives index 61, the "9",
        // while 248 would start over at "A" and is dropped. Dropped bytes can leave the name
        // short, so the outer loop then draws again.
        for (unsigned char byte : random) {
            // 248 = 4 * 62: bytes above it would favour the first letters
            if (byte < 248 && name.size() < 32) name += Alphabet[byte % 62];
        }
    }
    return name;
}

// The servers' handlers hold a pointer to this object, so both channels are stopped here.
TIPCClass::~TIPCClass() {
    const std::string startName = StartIPCNameInUse();
    const std::string privateName = KSIPCName();
    if (!startName.empty()) StopPipeServer(startName);
    if (!privateName.empty()) StopPipeServer(privateName);
}

// Opens the private channel before the start channel, so that the name the start channel gives out
// already has a server behind it. Once an attempt has failed, FUseDDE makes later calls return
// false at once.
bool TIPCClass::SetIPCForOnlineUpdate() {
    if (FUseDDE) return false;
    // An earlier run's channels: its start channel stays when its updater never asked.
    FreeStartIPC();
    const std::string previous = KSIPCName();
    if (!previous.empty()) StopPipeServer(previous);

    const std::string privateName = NewPrivateChannelName();
    auto handler = [this](const std::string& name, const std::string& message, std::string& answer,
                          std::uint32_t& answerLen) { HandleRequest(name, message, answer, answerLen); };
    {
        // Stored before the server starts, because HandleRequest compares the channel name with it
        // and a request may come in right away.
        std::lock_guard lock(FMutex);
        FKSIPCName = privateName;
    }
    if (StartPipeServer(privateName, handler)) {
        {
            std::lock_guard lock(FMutex);
            FStartIPCName = StartIPCName;
        }
        if (StartPipeServer(StartIPCName, handler)) return true;
        std::lock_guard lock(FMutex);
        FStartIPCName.clear();
    } else {
        std::lock_guard lock(FMutex);
        FKSIPCName.clear();
    }
    // Without the sockets there is no second road on this system: the channel is reported missing.
    FUseDDE = true;
    return false;
}

// Swapping the name out under the lock lets only one caller stop the server. The stop itself runs
// after the lock is released, as request handlers need the same mutex.
void TIPCClass::FreeStartIPC() {
    std::string startName;
    {
        std::lock_guard lock(FMutex);
        std::swap(startName, FStartIPCName);
    }
    if (!startName.empty()) StopPipeServer(startName);
}

std::string TIPCClass::KSIPCName() const {
    std::lock_guard lock(FMutex);
    return FKSIPCName;
}

std::string TIPCClass::StartIPCNameInUse() const {
    std::lock_guard lock(FMutex);
    return FStartIPCName;
}

bool TIPCClass::MustRestart() const {
    std::lock_guard lock(FMutex);
    return FMustRestart;
}

bool TIPCClass::UpdateSuccDone() const {
    std::lock_guard lock(FMutex);
    return FUpdateSuccDone;
}

kv::base::TDateTime TIPCClass::LastUpdate() const {
    std::lock_guard lock(FMutex);
    return FLastUpdate;
}

// The fields carry no names, so the reader depends on exactly this order: command, eight texts,
// port, four texts. With all texts empty that makes 4 + 32 + 4 + 16 = 56 bytes.
std::string TIPCClass::ConfigurationAnswer() {
    std::string answer;
    AppendUInt32(answer, CommandConfiguration);
    for (const std::string* text : {&Language, &AppExePath, &UpdateAppName, &DataPath, &ProgramPath,
                                    &ProxySettings.ProxyServer, &ProxySettings.ProxyUserName,
                                    &ProxySettings.ProxyPassword})
        AppendAnsiText(answer, *text);
    AppendUInt32(answer, static_cast<std::uint32_t>(ProxySettings.ProxyPort));
    for (const std::string* text : {&AppUserAgent, &AppFullVersion, &OnlineUpdatePath, &IgnoreListFileName})
        AppendAnsiText(answer, *text);
    return answer;
}

// Serves both channels and tells them apart by name: the start channel only gives out the private
// name, and the private one takes the commands. The size of the answer buffer on entry is the
// capacity; answers are copied into it without resizing. Messages under four bytes hold no command
// and are ignored.
void TIPCClass::HandleRequest(const std::string& name, const std::string& message, std::string& answerBuffer,
                              std::uint32_t& answerLen) {
    const std::size_t capacity = answerBuffer.size();
    if (name == StartIPCNameInUse()) {
        // the private name with its terminating NUL, cut to the capacity; the rest stays zero
        const std::string privateName = KSIPCName() + '\0';
        std::memcpy(answerBuffer.data(), privateName.data(), std::min(capacity, privateName.size()));
        return;
    }
    if (name != KSIPCName() || message.size() < 4) return;

    switch (ReadUInt32(message, 0)) {
    case CommandConfiguration: {
        // Called before the answer is built, so that the owner can still fill in the fields it is
        // made from.
        if (OnSetConfigurationDataForUpdate) OnSetConfigurationDataForUpdate(*this);
        std::string answer = ConfigurationAnswer();
        if (answer.size() > capacity) {
            // too small: only the length the answer needs, where four bytes fit
            std::string needed;
            AppendUInt32(needed, static_cast<std::uint32_t>(answer.size()));
            if (capacity >= needed.size()) std::memcpy(answerBuffer.data(), needed.data(), needed.size());
        } else {
            std::memcpy(answerBuffer.data(), answer.data(), answer.size());
        }
        break;
    }
    case CommandUpdateDone: {
        // The date is a double at offset 24 and ends at byte 32, so shorter messages are dropped
        // before anything is stored.
        if (message.size() < 32) break;  // a result without its date is not a result
        double lastUpdate = 0;
        std::memcpy(&lastUpdate, message.data() + 24, sizeof lastUpdate);
        {
            std::lock_guard lock(FMutex);
            FMustRestart = message[4] != 0;
            FUpdateSuccDone = message[5] != 0;
            FLastUpdate = lastUpdate;
        }
        // Called after the lock is released, so the callback can use MustRestart, UpdateSuccDone
        // and LastUpdate, which lock the same mutex.
        if (OnUpdateDone) OnUpdateDone(*this);
        break;
    }
    default:
        break;
    }
    (void)answerLen;
}

}  // namespace kv::net
