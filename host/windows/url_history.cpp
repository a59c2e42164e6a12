// The sign-in window's address list and typed addresses.
#include "host/windows/url_history.h"

#include <algorithm>
#include <cctype>

namespace kv::host {

// An address already listed keeps its place; it is not moved to the front.
void AddToURLHistory(std::vector<std::string>& history, const std::string& address) {
    if (address.starts_with("about:") || std::find(history.begin(), history.end(), address) != history.end())
        return;
    history.insert(history.begin(), address);
    // One call adds one entry, so dropping one keeps a list within the limit there.
    if (history.size() > MaxURLHistory) history.pop_back();
}

std::string TypedAddress(const std::string& text) {
    const std::string address = text.starts_with("www.") ? "http://" + text : text;
    if (address.size() < 4) return std::string();
    std::string scheme = address.substr(0, 4);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme == "http" ? address : std::string();
}

}  // namespace kv::host
