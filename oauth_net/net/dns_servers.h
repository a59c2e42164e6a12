#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/string_list.h"

namespace kv::net {

// Where the DNS servers of the machine are found and how they are asked. The defaults are the
// system's; a test points them at its own resolver configuration and port.
struct TDnsConfig {
    std::string ResolvConf = "/etc/resolv.conf";
    std::uint16_t Port = 53;
    int ProbeTimeoutMs = 5000;
    std::string ProbeName = "example.org";  // a name that always resolves
};

// The "nameserver" addresses of the resolver configuration, in their order (IPv4 only).
base::TStringList SystemDnsServers(const TDnsConfig& config);

// Text of four dot-separated whole numbers, the first 1..254, the others 0..254.
bool IsValidIPv4Address(std::string_view text);

// The DNS server to ask: the machine's servers minus those on ignoreList (compared exactly); when
// more than one is left, each is probed with an A query and the first that answers wins. Returns
// the chosen address, or empty when none is left; list then holds the result as its only entry
// (or nothing).
std::string FindWorkingDnsServer(base::TStringList& list, const base::TStringList* ignoreList,
                                 const TDnsConfig& config = {});

}  // namespace kv::net
