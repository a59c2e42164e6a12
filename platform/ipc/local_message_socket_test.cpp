// Tests of local message channels between processes of one user: our stand-in for named pipes.
#include "platform/ipc/local_message_socket.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

namespace kv::platform {
namespace {

// Answers each message with its reverse until woken.
void ServeReversed(TLocalMessageServer& server) {
    for (int connection; (connection = server.Accept()) >= 0;) {
        if (auto message = ReceiveMessage(connection)) SendMessage(connection, std::string(message->rbegin(), message->rend()));
        close(connection);
    }
}

TEST(LocalMessageSocket, CarriesWholeMessagesAndStopsOnWake) {
    kv::test::TTempDir dir;
    const auto path = dir / "channel";
    TLocalMessageServer server(path);
    std::thread serving([&] { ServeReversed(server); });
    const std::string big(100000, 'x');
    EXPECT_EQ(CallLocalServer(path, std::string("ab\0c", 4)), std::string("c\0ba", 4));
    EXPECT_EQ(CallLocalServer(path, big + "y"), "y" + big);
    EXPECT_TRUE(LocalServerListens(path));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // a second server on the same name is refused while the first one listens
    try {
        TLocalMessageServer second(path);
        ADD_FAILURE() << "second server started";
    } catch (const ELocalSocketError& e) {
        EXPECT_STREQ(e.what(), "Requested PIPE exists already.");
    }
    server.Wake();
    serving.join();
}

TEST(LocalMessageSocket, RefusesPeersOfOtherUsers) {
    kv::test::TTempDir dir;
    const auto path = dir / "channel";
    TLocalMessageServer server(path);
    std::thread serving([&] { ServeReversed(server); });
    SetAcceptedPeerUids(std::vector<uid_t>{geteuid() + 4711});  // as if this process were someone else
    EXPECT_THROW(CallLocalServer(path, "hallo"), ELocalSocketError);
    SetAcceptedPeerUids(std::nullopt);
    EXPECT_EQ(CallLocalServer(path, "hallo"), "ollah");
    server.Wake();
    serving.join();
}

TEST(UserRuntimeFolder, IsPrivateAndRefusedWhenOthersMayEnter) {
    kv::test::TTempDir dir;
    kv::test::TScopedEnvironment env({{"XDG_RUNTIME_DIR", dir.Path().string()}});
    const auto folder = UserRuntimeFolder();
    EXPECT_EQ(folder, dir / "kalvora");
    struct stat info {};
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    chmod(folder.c_str(), 0755);
    EXPECT_THROW(UserRuntimeFolder(), ELocalSocketError);
}

}  // namespace
}  // namespace kv::platform
