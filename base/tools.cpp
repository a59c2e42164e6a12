// Small formatting helpers of the page templates, the document numbering and the mail addresses.
#include "base/tools.h"

namespace kv::base {

std::string TMyTools::TrimAll(std::string_view text) const {
    std::string result;
    result.reserve(text.size());
    for (char c : text)
        if (c != ' ') result += c;
    return result;
}

std::string TMyTools::Spaces(int Anzahl) const {
    return Anzahl > 0 ? std::string(static_cast<std::size_t>(Anzahl), ' ') : std::string();
}

std::string TMyTools::LeadingZero(std::int64_t value) const {
    std::string text = std::to_string(value);
    return text.size() == 1 ? "0" + text : text;
}

std::string TMyTools::LeadingZero4(std::int64_t value) const {
    std::string text = std::to_string(value);
    if (text.size() < 4) text.insert(0, 4 - text.size(), '0');
    return text;
}

}  // namespace kv::base
