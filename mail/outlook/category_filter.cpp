// The category filter of a contact import, read from its filter text.
#include "mail/outlook/category_filter.h"

#include <algorithm>

#include "base/case_mapping.h"
#include "base/string_list.h"
#include "base/text_lists.h"
#include "mail/outlook/trimmed_text.h"

namespace kv::mail::outlook {

namespace {

std::vector<std::string> SplitAt(const std::string& text, const std::string& separator) {
    base::TStringArray parts;
    base::SplitToStringArray(text, separator, parts);
    return parts;
}

bool HasPart(const std::vector<std::string>& parts, const std::string& wanted) {
    return std::any_of(parts.begin(), parts.end(),
                       [&](const std::string& part) { return base::SameTextIgnoreCase(part, wanted); });
}

}  // namespace

std::optional<std::vector<std::string>> ParseCategoryFilter(const std::string& Categorie) {
    if (Categorie.empty() || Categorie == "@#~*") return std::nullopt;
    std::vector<std::string> entries;
    if (Categorie.find(';') != std::string::npos) {
        entries = SplitAt(Categorie, ";");
    } else if (Categorie.find(',') != std::string::npos) {
        entries = SplitAt(Categorie, ",");
    } else if (Categorie.find('+') != std::string::npos) {
        std::string text = Categorie;
        bool leadingPlus = text.front() == '+';
        if (leadingPlus) text.erase(0, 1);
        std::string marked;
        for (char c : text) marked += c == '+' ? std::string(";+") : std::string(1, c);
        entries = SplitAt(marked, ";");
        if (leadingPlus) entries.front() = "+" + entries.front();
    } else {
        entries = {Categorie};
    }
    for (auto& entry : entries) entry = TrimmedText(entry);
    return entries;
}

bool CategoryFilterPasses(const std::vector<std::string>& entries, const std::string& Categories) {
    if (entries.size() == 1) {
        if (entries.front().empty()) return false;
        return base::LowerCaseText(Categories).find(base::LowerCaseText(entries.front())) !=
               std::string::npos;
    }
    std::vector<std::string> parts =
        SplitAt(Categories, Categories.find(';') != std::string::npos ? ";" : ",");
    for (auto& part : parts) part = TrimmedText(part);
    std::optional<bool> result;
    for (const auto& entry : entries) {
        if (entry.empty()) continue;
        bool required = entry.front() == '+';
        bool answer = HasPart(parts, required ? entry.substr(1) : entry);
        if (!result)
            result = answer;
        else if (required)
            result = *result && answer;
        else
            result = *result || answer;
    }
    return result.value_or(false);
}

}  // namespace kv::mail::outlook
