// The failed rules of a validator report and its reason for refusing a file, read from its HTML.
#include "host/einvoice/validation_report_rows.h"

#include <regex>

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

}  // namespace

std::vector<TReportedError> ReportedErrors(const std::string& reportHtml) {
    static const std::regex row(R"(<tr class="bad"><td>[a-z]+</td><td>([^<]*)</td><td>([^<]*)</td>)");
    std::vector<TReportedError> errors;
    for (auto it = std::sregex_iterator(reportHtml.begin(), reportHtml.end(), row); it != std::sregex_iterator(); ++it)
        errors.push_back({Unescaped((*it)[1]), Unescaped((*it)[2])});
    return errors;
}

std::string ReportedRefusal(const std::string& reportHtml) {
    static const std::regex paragraph(R"(<p class="bad">([^<]*)</p>)");
    std::smatch found;
    return std::regex_search(reportHtml, found, paragraph) ? Unescaped(found[1]) : std::string();
}

}  // namespace kv::host
