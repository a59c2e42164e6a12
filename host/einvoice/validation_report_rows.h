#pragma once

#include <string>
#include <vector>

namespace kv::host {

// One failed rule of a validator report: its id and text.
struct TReportedError {
    std::string Id;
    std::string Text;
};

// The error rows of a report of KositValidator.php or XsdValidator.php (rows of class "bad": level,
// rule id, text, place), with the HTML escapes undone.
std::vector<TReportedError> ReportedErrors(const std::string& reportHtml);

// Why a validator could not check the file (a file too large, unreadable, no invoice): the text of
// the report's paragraph of class "bad", with the HTML escapes undone; empty when there is none.
std::string ReportedRefusal(const std::string& reportHtml);

}  // namespace kv::host
