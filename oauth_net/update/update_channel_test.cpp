// Tests of the update channel between the program and the updater: its frames and its start.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "oauth_net/update/ipc_class.h"
#include "oauth_net/update/ipc_message.h"
#include "oauth_net/update/pipe_server.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

namespace kv::net {
namespace {

// Every test gets a runtime folder of its own, so parallel test programs never share a channel.
class UpdateChannel : public ::testing::Test {
protected:
    UpdateChannel() : FEnv({{"XDG_RUNTIME_DIR", FDir.Path().string()}}) {}
    TIPCMessage Call(const std::string& name, std::uint32_t capacity, const std::string& data) {
        const std::string reply = kv::platform::CallLocalServer(PipePath(name), TIPCMessage{5, capacity, data}.Encode());
        return TIPCMessage::Decode(reply).value();
    }
    static std::string Command(std::uint32_t command) {
        std::string bytes;
        AppendUInt32(bytes, command);
        return bytes;
    }
    kv::test::TTempDir FDir;
    kv::test::TScopedEnvironment FEnv;
};

TEST_F(UpdateChannel, FramesFollowTheRequestedCapacity) {
    std::atomic<int> calls = 0;
    std::uint32_t seenCapacity = 0;
    ASSERT_TRUE(StartPipeServer("Probe", [&](const std::string& name, const std::string& message, std::string& answer,
                                             std::uint32_t& answerLen) {
        ++calls;
        EXPECT_EQ(name, "Probe");
        seenCapacity = answerLen;
        EXPECT_EQ(answer, std::string(answerLen, '\0'));
        if (message == "lang") {
            answerLen = answerLen + 1;  // more than fits: ends the server
            return;
        }
        std::memcpy(answer.data(), "abc", 3);
        answerLen = 3;
    }));
    EXPECT_FALSE(StartPipeServer("PROBE", {}));  // names differ only in letter case

    const TIPCMessage noAnswer = Call("Probe", 0, "x");
    EXPECT_EQ(noAnswer.Kind, 1u);
    EXPECT_EQ(noAnswer.answerLen, 0u);
    EXPECT_TRUE(noAnswer.Data.empty());
    EXPECT_EQ(seenCapacity, 4097u);  // the handler ran with the default capacity

    const TIPCMessage answer = Call("Probe", 10, "x");
    EXPECT_EQ(answer.answerLen, 3u);
    EXPECT_EQ(answer.Data, "abc");
    EXPECT_EQ(calls, 2);

    // a handler that claims more than the capacity ends that server, nothing is sent
    EXPECT_THROW(Call("Probe", 10, "lang"), kv::platform::ELocalSocketError);
    EXPECT_THROW(Call("Probe", 10, "x"), kv::platform::ELocalSocketError);
    EXPECT_TRUE(StopPipeServer("probe"));
    EXPECT_FALSE(StopPipeServer("Probe"));
}

TEST_F(UpdateChannel, AStopFrameEndsTheServer) {
    ASSERT_TRUE(StartPipeServer("Stoppable", [](auto&&...) {}));
    EXPECT_THROW(kv::platform::CallLocalServer(PipePath("Stoppable"), TIPCMessage{TIPCMessage::StopKind, 0, {}}.Encode()),
                 kv::platform::ELocalSocketError);  // no reply to a stop
    EXPECT_THROW(Call("Stoppable", 4, "x"), kv::platform::ELocalSocketError);
    EXPECT_TRUE(StopPipeServer("Stoppable"));
}

TEST_F(UpdateChannel, StartChannelAnswersThePrivateNameAndConfigurationFollowsItsLayout) {
    TIPCClass ipc;
    ipc.Language = "Deutsch";
    ipc.DataPath = "/home/anna/Müller";
    ipc.ProxySettings = {"proxy.local", 3128, "anna", "geheim"};
    ipc.AppFullVersion = "Kalvora 1.21";
    int configurationRequests = 0;
    ipc.OnSetConfigurationDataForUpdate = [&](TIPCClass& sender) {
        ++configurationRequests;
        sender.AppExePath = "/opt/kalvora/kv";
    };
    ASSERT_TRUE(ipc.SetIPCForOnlineUpdate());
    const std::string privateName = ipc.KSIPCName();
    ASSERT_EQ(privateName.size(), 32u);
    for (char c : privateName) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)));

    // the start channel answers every command with the name, padded with zeros
    const TIPCMessage start = Call(StartIPCName, 64, Command(999));
    EXPECT_EQ(start.answerLen, 64u);
    EXPECT_EQ(start.Data, privateName + std::string(32, '\0'));
    EXPECT_EQ(Call(StartIPCName, 8, {}).Data, privateName.substr(0, 8));

    const TIPCMessage configuration = Call(privateName, 4097, Command(CommandConfiguration));
    ASSERT_EQ(configuration.Data.size(), 4097u);
    std::string expected = Command(256);
    auto text = [&](const std::string& ansi) {
        AppendUInt32(expected, static_cast<std::uint32_t>(ansi.size()));
        expected += ansi;
    };
    for (const char* t : {"Deutsch", "/opt/kalvora/kv", "", "/home/anna/M\xfcller", "", "proxy.local", "anna", "geheim"})
        text(t);
    AppendUInt32(expected, 3128);
    for (const char* t : {"", "Kalvora 1.21", "", ""}) text(t);
    EXPECT_EQ(configuration.Data.substr(0, expected.size()), expected);
    EXPECT_EQ(configuration.Data.substr(expected.size()), std::string(4097 - expected.size(), '\0'));
    EXPECT_EQ(configurationRequests, 1);

    // too small a capacity: only the needed length; below four bytes nothing at all
    const TIPCMessage small = Call(privateName, 8, Command(CommandConfiguration));
    EXPECT_EQ(ReadUInt32(small.Data, 0), expected.size());
    EXPECT_EQ(small.Data.substr(4), std::string(4, '\0'));
    EXPECT_EQ(Call(privateName, 2, Command(CommandConfiguration)).Data, std::string(2, '\0'));

    // other channel names and commands get zeros
    EXPECT_EQ(Call(privateName, 4, Command(300)).Data, std::string(4, '\0'));
}

TEST_F(UpdateChannel, ResultsArriveOnlyWhole) {
    TIPCClass ipc;
    int done = 0;
    ipc.OnUpdateDone = [&](TIPCClass&) { ++done; };
    ASSERT_TRUE(ipc.SetIPCForOnlineUpdate());
    std::string result = Command(CommandUpdateDone) + std::string("\x01\x01", 2) + std::string(18, '\0');
    EXPECT_EQ(Call(ipc.KSIPCName(), 0, result).answerLen, 0u);  // 26 bytes: no date, not taken
    EXPECT_EQ(done, 0);
    const double lastUpdate = 46000.25;
    result.append(reinterpret_cast<const char*>(&lastUpdate), sizeof lastUpdate);
    Call(ipc.KSIPCName(), 0, result);
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(ipc.MustRestart());
    EXPECT_TRUE(ipc.UpdateSuccDone());
    EXPECT_EQ(ipc.LastUpdate(), 46000.25);

    // the start channel stops on request; the private one goes on
    ipc.FreeStartIPC();
    EXPECT_THROW(Call(StartIPCName, 8, {}), kv::platform::ELocalSocketError);
    EXPECT_EQ(Call(ipc.KSIPCName(), 4, Command(1)).answerLen, 4u);
}

TEST_F(UpdateChannel, PeersOfOtherUsersAreRefused) {
    TIPCClass ipc;
    ASSERT_TRUE(ipc.SetIPCForOnlineUpdate());
    kv::platform::SetAcceptedPeerUids(std::vector<uid_t>{geteuid() + 4711});
    EXPECT_THROW(Call(StartIPCName, 64, {}), kv::platform::ELocalSocketError);
    kv::platform::SetAcceptedPeerUids(std::nullopt);
    EXPECT_EQ(Call(StartIPCName, 64, {}).Data.substr(0, 32), ipc.KSIPCName());
}

}  // namespace
}  // namespace kv::net
