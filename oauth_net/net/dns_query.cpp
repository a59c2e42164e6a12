// The MX records of a domain, asked of a DNS server.
#include "oauth_net/net/dns_query.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>

#include <algorithm>
#include <cstring>

#include "oauth_net/net/net_errors.h"

namespace kv::net {

namespace {

// A resolver that asks exactly one server, once, within the time-out.
class TSingleServerResolver {
public:
    // Lets res_ninit load the machine's settings first and then replaces its server list with the
    // one server; in the other order res_ninit would overwrite it.
    TSingleServerResolver(const std::string& server, std::uint16_t port, int timeoutMs) : FServer(server) {
        std::memset(&FState, 0, sizeof FState);
        if (res_ninit(&FState) != 0) throw ENetError("Der DNS-Resolver kann nicht eingerichtet werden.");
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        if (inet_pton(AF_INET, server.c_str(), &address.sin_addr) != 1) {
            // A throwing constructor runs no destructor, so the state is closed by hand here.
            res_nclose(&FState);
            throw ENetError("Ungültige Adresse des DNS-Servers: " + server);
        }
        FState.nscount = 1;
        FState.nsaddr_list[0] = address;
        // The resolver counts whole seconds: 2500 ms becomes 2, and 400 ms becomes 1 instead of 0.
        FState.retrans = std::max(1, timeoutMs / 1000);
        FState.retry = 1;
        FState.options &= ~(RES_DNSRCH | RES_DEFNAMES);
    }
    ~TSingleServerResolver() { res_nclose(&FState); }

    // The answer's records of the type; empty for a name without them (NXDOMAIN or NODATA).
    std::vector<ns_rr> Query(const std::string& name, int type, ns_msg& message) {
        int length = res_nquery(&FState, name.c_str(), ns_c_in, type, FAnswer, sizeof FAnswer);
        if (length < 0) {
            // A name that does not exist or lacks the type is a valid answer, not an error; other
            // failures throw.
            if (FState.res_h_errno == HOST_NOT_FOUND || FState.res_h_errno == NO_DATA) return {};
            throw ENetError("Der DNS-Server " + FServer + " antwortet nicht auf die Anfrage nach " + name +
                            ".");
        }
        // message and the records taken from it point into FAnswer. They stay valid only while
        // this resolver lives and until its next Query.
        if (ns_initparse(FAnswer, length, &message) != 0)
            throw ENetError("Die Antwort des DNS-Servers " + FServer + " ist fehlerhaft.");
        std::vector<ns_rr> records;
        for (int i = 0; i < ns_msg_count(message, ns_s_an); ++i) {
            ns_rr record;
            // The answer can also hold other types, such as a CNAME that leads to the records;
            // these are dropped.
            if (ns_parserr(&message, ns_s_an, i, &record) == 0 && ns_rr_type(record) == type)
                records.push_back(record);
        }
        return records;
    }

private:
    std::string FServer;
    struct __res_state FState;
    unsigned char FAnswer[NS_MAXMSG];
};

}  // namespace

std::vector<TMXRecord> QueryMX(const std::string& server, std::uint16_t port, const std::string& domain,
                               int timeoutMs) {
    TSingleServerResolver resolver(server, port, timeoutMs);
    ns_msg message;
    std::vector<TMXRecord> result;
    for (const ns_rr& record : resolver.Query(domain, ns_t_mx, message)) {
        // Two bytes of preference and at least one of name; a shorter record would be read past
        // its end.
        if (ns_rr_rdlen(record) < 3) continue;
        char name[NS_MAXDNAME];
        // Names may be compressed by pointers to elsewhere in the message, so dn_expand needs the
        // bounds of the whole message.
        if (dn_expand(ns_msg_base(message), ns_msg_end(message), ns_rr_rdata(record) + 2, name, sizeof name) <
            0)
            continue;
        // The preference is in network byte order: the bytes 0x27 0x10 give 39 * 256 + 16 = 10000.
        result.push_back({static_cast<int>(ns_get16(ns_rr_rdata(record))), name});
    }
    return result;
}

bool AnswersAQuery(const std::string& server, std::uint16_t port, const std::string& name, int timeoutMs) {
    try {
        TSingleServerResolver resolver(server, port, timeoutMs);
        ns_msg message;
        // A reply without an A record counts as false too, just like a time-out.
        return !resolver.Query(name, ns_t_a, message).empty();
    } catch (const ENetError&) {
        return false;
    }
}

}  // namespace kv::net
