// Tests of the DNS servers of the machine and how they are asked.
#include "oauth_net/net/dns_servers.h"

#include <gtest/gtest.h>

#include "oauth_net/net/dns_query.h"
#include "oauth_net/net/net_errors.h"
#include "tests/support/mail_peers.h"

namespace kv::net {
namespace {

// These tests check the address syntax rule, the choice of a DNS server from a resolver
// configuration, and the MX lookup. The syntax cases need no network, while the others talk to a
// DNS peer that runs inside the test. The discovery fixture writes a resolver file for each case
// and points the configuration at the peer's port, so every listed address is asked on that one
// port.
TEST(DnsServers, ValidIPv4Addresses) {
    const std::pair<const char*, bool> cases[] = {
        {"10.0.0.0", true},   {"192.168.1.1", true}, {"254.254.254.254", true}, {"0.1.2.3", false},
        {"1.2.3.255", false}, {"1.2.3", false},      {"1.2.3.4.5", false},      {"a.b.c.d", false},
        {"1..2.3", false},    {"", false},           {"fe80::1", false},        {"255.1.1.1", false},
    };
    // The text is added to the failure message, since one loop covers all the cases.
    for (const auto& [text, valid] : cases) EXPECT_EQ(IsValidIPv4Address(text), valid) << text;
}

class DnsServerDiscovery : public ::testing::Test {
protected:
    test::TDNSPeer FDns{"example.org. 60 IN A 127.0.0.1\n"};
    test::TTempDir FFolder;

    // Rewrites the file on each call, so the cases of one test can share the folder and the peer.
    // The probe name is the one the peer's zone holds.
    TDnsConfig Config(const std::string& resolvConf) {
        test::WriteWholeFile(FFolder / "resolv.conf", resolvConf);
        return {(FFolder / "resolv.conf").string(), static_cast<std::uint16_t>(FDns.Port()), 3000,
                "example.org"};
    }
};

// 127.0.0.9 has nobody on the DNS port: its probe fails at once.
TEST_F(DnsServerDiscovery, ChoosesTheFirstServerThatAnswers) {
    struct TCase {
        const char* name;
        std::string resolvConf;
        std::vector<std::string> ignored;
        std::string chosen;
    } cases[] = {
        {"one server is taken untested", "nameserver 127.0.0.9\n", {}, "127.0.0.9"},
        {"a dead first server is skipped",
         "# comment\nnameserver 127.0.0.9\nnameserver 127.0.0.1\nnameserver 127.0.0.8\n",
         {},
         "127.0.0.1"},
        {"ignored servers are never taken",
         "nameserver 127.0.0.1\nnameserver 127.0.0.9\n",
         {"127.0.0.1"},
         "127.0.0.9"},
        {"IPv6 servers are left out", "nameserver ::1\nnameserver 127.0.0.1\n", {}, "127.0.0.1"},
        {"nothing left", "nameserver 127.0.0.1\n", {"127.0.0.1"}, ""},
        {"no configuration", "", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        base::TStringList list, ignore;
        for (const auto& i : c.ignored) ignore.Add(i);
        EXPECT_EQ(FindWorkingDnsServer(list, &ignore, Config(c.resolvConf)), c.chosen);
        EXPECT_EQ(list.Count(), c.chosen.empty() ? 0 : 1);
    }
}

TEST_F(DnsServerDiscovery, MailExchangersOfADomain) {
    test::TDNSPeer dns(
        "kunde.test. 60 IN MX 10 mx-b.kunde.test.\n"
        "kunde.test. 60 IN MX 5 mx-a.kunde.test.\n"
        "leer.test. 60 IN A 127.0.0.1\n");
    const auto port = static_cast<std::uint16_t>(dns.Port());
    auto records = QueryMX("127.0.0.1", port, "kunde.test", 5000);
    // Must stop the test on a wrong count, because the next lines index both records.
    ASSERT_EQ(records.size(), 2u);
    // The records keep the order of the answer and are not sorted by preference: 10 stands before
    // 5 here.
    EXPECT_EQ(records[0].Exchange + "/" + std::to_string(records[0].Preference), "mx-b.kunde.test/10");
    EXPECT_EQ(records[1].Exchange + "/" + std::to_string(records[1].Preference), "mx-a.kunde.test/5");
    // A domain without MX records and an unknown domain both give an empty result; only a server
    // that can't be asked raises, as the last check shows.
    EXPECT_TRUE(QueryMX("127.0.0.1", port, "leer.test", 5000).empty());
    EXPECT_TRUE(QueryMX("127.0.0.1", port, "unbekannt.test", 5000).empty());
    EXPECT_THROW(QueryMX("127.0.0.9", port, "kunde.test", 2000), ENetError);
}

}  // namespace
}  // namespace kv::net
