// Address lists split into their single addresses.
#include <string>
#include <vector>

#include "mail/outlook/outlook.h"

namespace kv::mail::outlook {

namespace {

std::string Trimmed(const std::string& text) {
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The address of one entry: what stands in angle brackets, else the entry when it is an address.
std::string AddressOf(const std::string& entry) {
    auto open = entry.rfind('<');
    if (open != std::string::npos) {
        auto close = entry.find('>', open);
        return close == std::string::npos ? std::string() : Trimmed(entry.substr(open + 1, close - open - 1));
    }
    std::string bare = Trimmed(entry);
    return bare.find('@') == std::string::npos ? std::string() : bare;
}

}  // namespace

std::vector<std::string> SplitAddressList(const std::string& Text) {
    std::vector<std::string> addresses;
    std::string entry;
    bool inQuotes = false, inBrackets = false;
    auto finishEntry = [&] {
        if (auto address = AddressOf(entry); !address.empty()) addresses.push_back(address);
        entry.clear();
    };
    for (char c : Text) {
        if (c == '"' && !inBrackets) inQuotes = !inQuotes;
        if (c == '<' && !inQuotes) inBrackets = true;
        if (c == '>' && !inQuotes) inBrackets = false;
        if ((c == ',' || c == ';') && !inQuotes && !inBrackets)
            finishEntry();
        else
            entry += c;
    }
    // An unfinished quote or bracket cannot be parsed: the entries read so far stand.
    if (!inQuotes && !inBrackets) finishEntry();
    return addresses;
}

}  // namespace kv::mail::outlook
