// Tests of local message channels between processes of one user: our stand-in for named pipes.
#include "platform/ipc/local_message_socket.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>
#include <vector>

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

// A runtime folder too deep for a socket: the sockets go to a private folder in /tmp that every start
// with the same runtime folder finds again, one of its own for each such runtime folder.
TEST(UserRuntimeFolder, TooDeepForASocketGivesAShortPrivateFolderFoundAgain) {
    kv::test::TTempDir dir;
    const std::string deep = (dir / std::string(200 - dir.Path().string().size() - 1, 'r')).string();
    const std::string otherDeep = deep.substr(0, deep.size() - 1) + "s";
    const std::filesystem::path ownFolder = "/tmp/kalvora-" + std::to_string(geteuid());
    std::vector<std::filesystem::path> made;
    // The user's folder in /tmp goes too once nothing is left in it, so the test leaves nothing there.
    struct TRemover {
        std::vector<std::filesystem::path>& Folders;
        std::filesystem::path Own;
        ~TRemover() {
            std::error_code ec;
            for (const auto& folder : Folders) std::filesystem::remove_all(folder, ec);
            std::filesystem::remove(Own, ec);
        }
    } remover{made, ownFolder};
    const auto folderFor = [&](const std::string& runtime) {
        kv::test::TScopedEnvironment env({{"XDG_RUNTIME_DIR", runtime}});
        made.push_back(UserRuntimeFolder());
        return made.back();
    };

    const auto folder = folderFor(deep);
    EXPECT_EQ(folder.parent_path(), ownFolder);
    EXPECT_EQ(folderFor(deep), folder);
    EXPECT_NE(folderFor(otherDeep), folder);
    EXPECT_FALSE(std::filesystem::exists(deep));
    for (const auto& checked : {ownFolder, folder}) {
        struct stat info {};
        ASSERT_EQ(lstat(checked.c_str(), &info), 0) << checked;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << checked;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << checked;
        EXPECT_EQ(info.st_uid, geteuid()) << checked;
    }
    // The longest socket path the folder is meant for is one a server can listen at.
    const auto longest = folder / std::string(RuntimeFolderSocketRoom - 1, 'x');
    ASSERT_LE(longest.string().size(), MaxSocketPath);
    TLocalMessageServer server(longest);
    EXPECT_TRUE(LocalServerListens(longest));
    server.Close();

    // As deep as still leaves the room: the given folder itself.
    const std::string fitting = (dir / std::string(MaxSocketPath - RuntimeFolderSocketRoom -
                                                       dir.Path().string().size() - 1 - sizeof("/kalvora") + 1,
                                                   'f'))
                                    .string();
    std::filesystem::create_directories(fitting);
    EXPECT_EQ(folderFor(fitting), std::filesystem::path(fitting) / "kalvora");
    EXPECT_EQ(folderFor(fitting + "g").parent_path(), ownFolder);
}

}  // namespace
}  // namespace kv::platform
