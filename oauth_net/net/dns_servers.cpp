// The DNS servers of the machine and how they are asked.
#include "oauth_net/net/dns_servers.h"

#include <charconv>
#include <fstream>
#include <sstream>

#include "oauth_net/net/dns_query.h"

namespace kv::net {

// Picks the name server to ask. FindWorkingDnsServer reads the nameserver lines of the configured
// file through SystemDnsServers, strikes out the ignored ones and, when several remain, those that
// fail a probe by AnswersAQuery; the first survivor is returned, or an empty string. A file that
// cannot be read gives an empty list and no error, and addresses with a colon (IPv6) are skipped.
// IsValidIPv4Address is a separate check of a text.
base::TStringList SystemDnsServers(const TDnsConfig& config) {
    base::TStringList servers;
    std::ifstream file(config.ResolvConf);
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        std::string keyword, address;
        if (words >> keyword >> address && keyword == "nameserver" && address.find(':') == std::string::npos)
            servers.Add(address);
    }
    return servers;
}

bool IsValidIPv4Address(std::string_view text) {
    int parts[4];
    for (int i = 0; i < 4; ++i) {
        // The last part takes all the rest, so 1.2.3.4.5 leaves "4.5", where from_chars stops at
        // the dot and the text is refused.
        std::size_t dot = i < 3 ? text.find('.') : text.size();
        if (dot == std::string_view::npos) return false;
        std::string_view part = text.substr(0, dot);
        auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), parts[i]);
        if (part.empty() || error != std::errc() || end != part.data() + part.size()) return false;
        text.remove_prefix(i < 3 ? dot + 1 : dot);
    }
    if (parts[0] < 1 || parts[0] > 254) return false;
    for (int i = 1; i < 4; ++i)
        if (parts[i] < 0 || parts[i] > 254) return false;
    return true;
}

std::string FindWorkingDnsServer(base::TStringList& list, const base::TStringList* ignoreList,
                                 const TDnsConfig& config) {
    list = SystemDnsServers(config);
    if (ignoreList)
        for (int i = list.Count() - 1; i >= 0; --i)
            for (const auto& ignored : *ignoreList)
                if (list[i] == ignored.Text) {
                    // Going backwards keeps the indexes still to come valid; the break is needed
                    // because list[i] no longer is the entry being compared.
                    list.Delete(i);
                    break;
                }
    // A single server is taken untested; of several, the first that answers.
    if (list.Count() > 1)
        for (int i = list.Count() - 1; i >= 0; --i)
            if (!AnswersAQuery(list[i], config.Port, config.ProbeName, config.ProbeTimeoutMs)) list.Delete(i);
    std::string result = list.Empty() ? std::string() : list[0];
    list.Clear();
    if (!result.empty()) list.Add(result);
    return result;
}

}  // namespace kv::net
