/*
 * Recognises window titles that are really addresses and recovers the caption a start page's
 * address carries. The caption is read by finding the page's prefix, undoing the percent escapes,
 * checking the title tags and then undoing the markup escapes, in that order. The address test
 * reuses that reading, so a title that yields a caption counts as an address; other titles are
 * judged by their shape.
 */
#include "host/windows/start_page_caption.h"

#include <cctype>

namespace kv::host {

namespace {

std::string PercentDecoded(const std::string& text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs both hex digits, so a cut-off "%2" at the end stays as text and
        // std::stoi gets nothing it would throw on.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            decoded += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// One pass from the left, so what a replacement yields is not read again: "&amp;lt;" becomes
// "&lt;", not "<".
std::string Unescaped(const std::string& html) {
    std::string text;
    for (std::size_t i = 0; i < html.size(); ++i) {
        if (html.compare(i, 5, "&amp;") == 0) text += '&', i += 4;
        else if (html.compare(i, 4, "&lt;") == 0) text += '<', i += 3;
        else if (html.compare(i, 4, "&gt;") == 0) text += '>', i += 3;
        else text += html[i];
    }
    return text;
}

}  // namespace

std::string CaptionOfStartPageTitle(const std::string& title) {
    static const std::string kPage = "text/html;charset=utf-8,";
    const auto page = title.find(kPage);
    if (page == std::string::npos) return {};
    const std::string lead = title.substr(0, page);
    if (lead != "data:" && lead != "_") return {};
    // The browser shows the address with its escapes or decoded; both read the same once decoded.
    const std::string markup = PercentDecoded(title.substr(page + kPage.size()));
    static const std::string kOpen = "<title>", kClose = "</title>";
    if (!markup.starts_with(kOpen) || !markup.ends_with(kClose) || markup.size() == kOpen.size() + kClose.size())
        return {};
    return Unescaped(markup.substr(kOpen.size(), markup.size() - kOpen.size() - kClose.size()));
}

bool IsAddressTitle(const std::string& title) {
    if (title.starts_with("data:") || title.find("://") != std::string::npos || !CaptionOfStartPageTitle(title).empty())
        return true;
    // A host name: lower-case labels, the last of letters, an optional port, then the path.
    const auto slash = title.find('/');
    if (slash == std::string::npos) return false;
    std::string host = title.substr(0, slash);
    const auto port = host.find(':');
    if (port != std::string::npos) host.resize(port);
    const auto lastDot = host.rfind('.');
    if (lastDot == std::string::npos || lastDot == 0 || lastDot + 1 == host.size()) return false;
    for (std::size_t i = 0; i < host.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(host[i]);
        const bool inLastLabel = i > lastDot;
        // Without the letters-only last label, a text such as "1.5/2" would pass as host "1.5" and
        // a path.
        if (inLastLabel ? !std::islower(c) : !(std::islower(c) || std::isdigit(c) || c == '.' || c == '-')) return false;
    }
    return true;
}

}  // namespace kv::host
