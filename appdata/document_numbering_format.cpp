// A document number laid out by the seller's format with its placeholders.
#include "appdata/document_numbering.h"

#include <utility>

#include "appdata/text_replace.h"

namespace kv::appdata {

// Fills the placeholders one after another in the same text, so a value already put in is searched
// for the later placeholders too. With number 1001 and year 2025, "RE-[Year]-[Number]" becomes
// "RE-2025-1001".
std::string FormatDocumentNumber(const std::string& format, std::int64_t number,
                                 const std::string& buyerNumber, int year, int month, int day) {
    std::string text = format;
    for (const auto& [placeholder, value] :
         {std::pair<std::string, std::string>{"[number]", std::to_string(number)},
          {"[internalbuyernumber]", buyerNumber},
          {"[year]", std::to_string(year)},
          {"[month]", std::to_string(month)},
          {"[day]", std::to_string(day)}})
        text = ReplaceAllIgnoreCase(text, placeholder, value);
    // NextDocumentNumber relies on a text that is not empty when it compares candidates.
    return text.empty() ? std::to_string(number) : text;
}

}  // namespace kv::appdata
