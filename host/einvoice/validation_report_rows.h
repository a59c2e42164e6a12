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

}  // namespace kv::host
