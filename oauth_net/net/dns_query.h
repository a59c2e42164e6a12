#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kv::net {

struct TMXRecord {
    int Preference = 0;
    std::string Exchange;
};

// The MX records of domain as the DNS server at server:port answers them, in the answer's order.
// A domain without MX records gives an empty list; a server that does not answer within
// timeoutMs, or answers with an error, raises ENetError.
std::vector<TMXRecord> QueryMX(const std::string& server, std::uint16_t port, const std::string& domain,
                               int timeoutMs);

// True when the server answers an A query for name with at least one record.
bool AnswersAQuery(const std::string& server, std::uint16_t port, const std::string& name, int timeoutMs);

}  // namespace kv::net
