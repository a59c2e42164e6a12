#include "appdata/document_numbering.h"

#include <utility>

namespace kv::appdata {

namespace {

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// Replaces every caseless occurrence of placeholder (given in lower case).
std::string ReplaceIgnoreCase(const std::string& text, const std::string& placeholder,
                              const std::string& value) {
    std::string out;
    std::size_t i = 0;
    while (i < text.size()) {
        bool match = i + placeholder.size() <= text.size();
        for (std::size_t k = 0; match && k < placeholder.size(); ++k)
            match = LowerAscii(text[i + k]) == placeholder[k];
        if (match) {
            out += value;
            i += placeholder.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace

std::string FormatDocumentNumber(const std::string& format, std::int64_t number,
                                 const std::string& buyerNumber, int year, int month, int day) {
    std::string text = format;
    for (const auto& [placeholder, value] :
         {std::pair<std::string, std::string>{"[number]", std::to_string(number)},
          {"[internalbuyernumber]", buyerNumber},
          {"[year]", std::to_string(year)},
          {"[month]", std::to_string(month)},
          {"[day]", std::to_string(day)}})
        text = ReplaceIgnoreCase(text, placeholder, value);
    return text.empty() ? std::to_string(number) : text;
}

}  // namespace kv::appdata
