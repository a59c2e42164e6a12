// The failed rules of a validator report and its reason for refusing a file, read from its HTML.
#include "host/einvoice/validation_report_rows.h"

#include <algorithm>
#include <string_view>

namespace kv::host {

namespace {

// The escapes htmlspecialchars writes, and the blank that keeps invoice text from spelling the
// passing phrase.
std::string Unescaped(const std::string& html) {
    static const std::pair<const char*, const char*> escapes[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&#039;", "'"}, {"&#32;", " "}, {"&amp;", "&"}};
    std::string text;
    for (std::size_t i = 0; i < html.size();) {
        bool replaced = false;
        if (html[i] == '&') {
            for (const auto& [escape, plain] : escapes) {
                if (html.compare(i, std::char_traits<char>::length(escape), escape) == 0) {
                    text += plain;
                    i += std::char_traits<char>::length(escape);
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) text += html[i++];
    }
    return text;
}

// The report is read by plain scans, never by a matcher that recurses per character: a cell may
// quote an invoice's value of any length.

// Moves at past literal when the text there starts with it.
bool Take(std::string_view html, std::size_t& at, std::string_view literal) {
    if (html.substr(at, literal.size()) != literal) return false;
    at += literal.size();
    return true;
}

// The text from at up to closing, which must be the next tag; at moves past closing.
bool TakeTextBefore(std::string_view html, std::size_t& at, std::string_view closing, std::string_view& text) {
    const std::size_t end = html.find('<', at);
    if (end == std::string_view::npos || html.substr(end, closing.size()) != closing) return false;
    text = html.substr(at, end - at);
    at = end + closing.size();
    return true;
}

// A row of a failed rule from at: "<tr class="bad"><td>level</td><td>id</td><td>text</td>", the
// level in small letters.
bool TakeErrorRow(std::string_view html, std::size_t& at, TReportedError& error) {
    std::string_view level, id, text;
    if (!Take(html, at, "<tr class=\"bad\"><td>") || !TakeTextBefore(html, at, "</td>", level) || level.empty() ||
        !std::all_of(level.begin(), level.end(), [](char c) { return c >= 'a' && c <= 'z'; }) ||
        !Take(html, at, "<td>") || !TakeTextBefore(html, at, "</td>", id) || !Take(html, at, "<td>") ||
        !TakeTextBefore(html, at, "</td>", text))
        return false;
    error = {Unescaped(std::string(id)), Unescaped(std::string(text))};
    return true;
}

}  // namespace

std::vector<TReportedError> ReportedErrors(const std::string& reportHtml) {
    const std::string_view html = reportHtml;
    std::vector<TReportedError> errors;
    for (std::size_t start = html.find("<tr "); start != std::string_view::npos; start = html.find("<tr ", start + 1)) {
        std::size_t at = start;
        TReportedError error;
        if (TakeErrorRow(html, at, error)) errors.push_back(std::move(error));
    }
    return errors;
}

std::string ReportedRefusal(const std::string& reportHtml) {
    const std::string_view html = reportHtml;
    constexpr std::string_view opening = "<p class=\"bad\">";
    for (std::size_t start = html.find(opening); start != std::string_view::npos; start = html.find(opening, start + 1)) {
        std::size_t at = start + opening.size();
        std::string_view text;
        if (TakeTextBefore(html, at, "</p>", text)) return Unescaped(std::string(text));
    }
    return std::string();
}

}  // namespace kv::host
