// Direct delivery with nothing set but the account: the machine's resolver configuration and the
// real SMTP port 25. Runs in a network and mount namespace of its own, so only where the test may
// create one (as root); elsewhere it is skipped.

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

#include "mail/mail_send_class.h"
#include "tests/support/mail_peers.h"

namespace kv::mail {
namespace {

bool BringLoopbackUp() {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ioctl(s, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ioctl(s, SIOCSIFFLAGS, &request) == 0;
    close(s);
    return up;
}

// Runs in the child: "" on success, "SKIP: ..." when no namespace can be made, else the failure.
std::string DeliverInOwnNamespace(const test::TTempDir& folder) {
    if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0)
        return std::string("SKIP: unshare: ") + std::strerror(errno);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return "SKIP: private mounts";
    test::WriteWholeFile(folder / "resolv.conf", "nameserver 127.0.0.1\n");
    if (mount((folder / "resolv.conf").c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0)
        return "SKIP: resolv.conf cannot be replaced";
    if (!BringLoopbackUp()) return "SKIP: loopback cannot be brought up";

    test::TDNSPeer dns("kunde.test. 60 IN MX 10 127.0.0.3.\nkunde.test. 60 IN MX 5 127.0.0.2.\n", 53);
    test::TSMTPPeer::TOptions preferred, other;
    preferred.Host = "127.0.0.2";
    preferred.Port = 25;
    other.Host = "127.0.0.3";
    other.Port = 25;
    test::TSMTPPeer hostA(preferred), hostB(other);

    TMailSendClass mail;
    mail.AccountSettings.SenderEMailAddress = "joerg@firma.test";
    std::string text;
    if (!mail.SendMail("anna@kunde.test", "Direkt", "Hallo", {}, text)) return text;
    if (hostA.Received().size() != 1 || !hostB.Received().empty())
        return "the mail did not reach 127.0.0.2:25 alone";
    return "";
}

TEST(DirectDeliveryOnPort25, ReachesTheMostPreferredHostThroughTheSystemsResolver) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace";
    test::TTempDir folder;
    pid_t child = fork();
    if (child == 0) {
        test::WriteWholeFile(folder / "outcome", DeliverInOwnNamespace(folder));
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    const std::string outcome = test::ReadWholeFile(folder / "outcome");
    if (outcome.rfind("SKIP: ", 0) == 0) GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, "");
}

}  // namespace
}  // namespace kv::mail
