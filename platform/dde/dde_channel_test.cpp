// Tests of our stand-in for DDE between processes of one user.
#include "platform/dde/dde_channel.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <map>

#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

namespace kv::platform {
namespace {

// Runs a server and its clients in one process over real local sockets, with XDG_RUNTIME_DIR
// pointing into a temporary folder. A test passes Handler() to a server, connects by service and
// topic and checks the answers the client gets. The handler's functions capture the fixture and
// share FAdvises and FStored, so a server must be gone before the fixture; as locals of the test
// bodies, the servers are.
class DdeChannel : public ::testing::Test {
protected:
    DdeChannel() : FEnv({{"XDG_RUNTIME_DIR", FDir.Path().string()}}) {}
    // A server for topic "Topic" that keeps the last poked text per item and lets a test refuse pokes.
    TDdeServerHandler Handler() {
        TDdeServerHandler handler;
        handler.Connect = [](const std::string& topic) { return topic == "Topic"; };
        // The item is compared first, so other items leave the counter alone. Nothing lowers it
        // again: "Item" is accepted twice per test, whichever conversation asks.
        handler.AdviseStart = [this](const std::string&, const std::string& item) { return item == "Item" && ++FAdvises <= 2; };
        handler.AdviseStop = [](const std::string&, const std::string& item) { return item == "Item"; };
        handler.Request = [this](const std::string&, const std::string& item, std::uint16_t format) -> std::optional<std::string> {
            // The lookup by count comes first because FStored[item] would insert an empty text for
            // an unknown item.
            if (format != CF_UNICODETEXT || FStored.count(item) == 0) return std::nullopt;
            return FStored[item];
        };
        handler.Poke = [this](const std::string&, const std::string& item, std::uint16_t, const std::string& data) {
            // The spelled-out type gives both returns the same deduced type; a plain 0 would not
            // compile beside DDE_FACK.
            if (item != "Item") return std::uint32_t{0};
            FStored[item] = data;
            return DDE_FACK;
        };
        return handler;
    }
    // Must stay above FEnv, whose initializer reads the folder's path; members are built in the
    // order of declaration.
    kv::test::TTempDir FDir;
    kv::test::TScopedEnvironment FEnv;
    std::atomic<int> FAdvises = 0;
    std::map<std::string, std::string> FStored;
};

TEST_F(DdeChannel, ConversationsPokeRequestAndAdvise) {
    TDdeServer server("Service", Handler());
    EXPECT_EQ(TDdeClient::Connect("Service", "Other"), nullptr);    // refused topic
    EXPECT_EQ(TDdeClient::Connect("Missing", "Topic"), nullptr);    // nobody serves it
    auto client = TDdeClient::Connect("Service", "Topic");
    ASSERT_NE(client, nullptr);

    // 21 counts bytes: the name has 20 characters and its ü takes two in UTF-8.
    EXPECT_EQ(client->Poke("Item", CF_UNICODETEXT, std::string("/home/anna/Müller.kv", 21)), DDE_FACK);
    EXPECT_EQ(client->Poke("Else", CF_UNICODETEXT, "x"), 0u);
    EXPECT_EQ(client->Request("Item", CF_UNICODETEXT).value_or("none"), std::string("/home/anna/Müller.kv", 21));
    EXPECT_FALSE(client->Request("Item", CF_TEXT).has_value());

    EXPECT_TRUE(client->AdviseStart("Item", CF_UNICODETEXT));
    server.PostAdvise("Topic", "Item");
    server.PostAdvise("Topic", "Else");  // not advised: nothing arrives
    EXPECT_EQ(client->Poke("Item", CF_UNICODETEXT, "neu"), DDE_FACK);  // the advise arrives before the answer
    EXPECT_EQ(client->TakeAdvisedItems(), std::vector<std::string>{"Item"});
    EXPECT_TRUE(client->AdviseStop("Item", CF_UNICODETEXT));

    // the server's own limit on advise loops holds for every conversation
    auto second = TDdeClient::Connect("Service", "Topic");
    EXPECT_TRUE(second->AdviseStart("Item", CF_UNICODETEXT));
    // The first client's start made the counter 1 and its AdviseStop did not lower it; the second
    // client's starts make it 2 (accepted) and 3 (refused).
    EXPECT_FALSE(second->AdviseStart("Item", CF_UNICODETEXT));
}

TEST_F(DdeChannel, OneServerPerServiceAndHandlersRunThroughTheDispatcher) {
    std::atomic<int> dispatched = 0;
    TDdeServer server("Service", Handler(), [&](const std::function<void()>& call) {
        ++dispatched;
        call();
    });
    EXPECT_THROW(TDdeServer("Service", Handler()), ELocalSocketError);
    auto client = TDdeClient::Connect("Service", "Topic");
    ASSERT_NE(client, nullptr);
    client->Poke("Item", CF_TEXT, "a");
    // One call for the connect and one for the poke.
    EXPECT_EQ(dispatched, 2);
}

TEST_F(DdeChannel, ServerEndsWhileConversationsAreOpen) {
    auto server = std::make_unique<TDdeServer>("Service", Handler());
    auto client = TDdeClient::Connect("Service", "Topic");
    ASSERT_NE(client, nullptr);
    server.reset();  // must not wait for the client
    // The handler would accept this item, so 0 means here that the poke was not delivered.
    EXPECT_EQ(client->Poke("Item", CF_TEXT, "a"), 0u);
}

TEST_F(DdeChannel, PeersOfOtherUsersAreNotServed) {
    TDdeServer server("Service", Handler());
    // The list replaces the default and leaves out this process's own id. It holds for the whole
    // process, so it must be reset before other tests run.
    SetAcceptedPeerUids(std::vector<uid_t>{geteuid() + 4711});
    EXPECT_EQ(TDdeClient::Connect("Service", "Topic"), nullptr);
    SetAcceptedPeerUids(std::nullopt);
    EXPECT_NE(TDdeClient::Connect("Service", "Topic"), nullptr);
}

}  // namespace
}  // namespace kv::platform
