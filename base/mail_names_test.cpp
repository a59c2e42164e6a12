// Tests of the names a mail goes out with: the computer's name and the host name of the sending machine.
#include "base/mail_names.h"

#include <gtest/gtest.h>

#include <regex>

namespace kv::base {
namespace {

TEST(MailNames, HostNamesKeepOnlyTheirCharacters) {
    EXPECT_EQ(CleanHostName("PC-0815 (Büro)"), "PC-0815Bro");
    EXPECT_EQ(CleanHostName("ÄÖÜ "), "Kalvora-User");
    EXPECT_EQ(CleanHostName(""), "Kalvora-User");
    EXPECT_EQ(MailHostNameOf("buero-pc42"), "bueropc");
    EXPECT_EQ(MailHostNameOf("4711-0815"), "localhost");
    EXPECT_EQ(MailHostNameOf(""), "localhost");
    EXPECT_LE(ComputerNameAnsi().size(), 15u);
    EXPECT_EQ(std::regex_search(MailHostName(), std::regex("[^A-Za-z]")), false);
}

TEST(MailNames, RandomAddressesAndMessageIdsHaveTheirForm) {
    const std::regex address("[0-9A-F]{10}\\$[0-9A-F]{10}@[A-Za-z]+");
    const std::string first = RandomMailAddress();
    EXPECT_TRUE(std::regex_match(first, address)) << first;
    EXPECT_EQ(first.substr(first.find('@') + 1), MailHostName());
    EXPECT_NE(RandomMailAddress(), first);
    // Values run from 0 to 254: FF never appears as a pair.
    for (int i = 0; i < 200; ++i) {
        const std::string next = RandomMailAddress();
        for (std::size_t k : {0, 2, 4, 6, 8, 11, 13, 15, 17, 19}) EXPECT_NE(next.substr(k, 2), "FF") << next;
    }

    const std::string id = NewMessageID();
    EXPECT_TRUE(std::regex_match(id, std::regex("<20[0-9]{12}[0-9A-F]{10}\\$[0-9A-F]{10}@[A-Za-z]+>"))) << id;
}

}  // namespace
}  // namespace kv::base
