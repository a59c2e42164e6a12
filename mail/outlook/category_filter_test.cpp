// Tests of the category filter of a contact import, read from its filter text.
#include <gmock/gmock.h>

#include "mail/outlook/category_filter.h"

namespace kv::mail::outlook {
namespace {

using Entries = std::vector<std::string>;

TEST(CategoryFilterTest, TheFilterTextBecomesItsEntries) {
    struct TCase {
        std::string filter;
        std::optional<Entries> entries;
    };
    for (const auto& [filter, entries] : std::vector<TCase>{
             {"", std::nullopt},
             {"@#~*", std::nullopt},
             {"Kunde", Entries{"Kunde"}},
             {" Kunde ; Lieferant;", Entries{"Kunde", "Lieferant", ""}},
             {"Kunde, Lieferant", Entries{"Kunde", "Lieferant"}},
             {"A,B;C", Entries{"A,B", "C"}},  // ";" goes first
             {"A+B", Entries{"A", "+B"}},
             {"+A+B", Entries{"+A", "+B"}},
             {"+A", Entries{"+A"}},
             {"A+ B +C", Entries{"A", "+ B", "+C"}},
             {"A;+B", Entries{"A", "+B"}},
         }) {
        EXPECT_EQ(ParseCategoryFilter(filter), entries) << filter;
    }
}

TEST(CategoryFilterTest, OneEntryIsFoundAnywhereSeveralCompareWholeCategories) {
    struct TCase {
        std::string filter;
        std::string categories;
        bool passes;
    };
    for (const auto& [filter, categories, passes] : std::vector<TCase>{
             {"Kunde", "Kunden; Lieferant", true},  // one entry: anywhere in the text
             {"kunde", "Kunden", true},
             {"Kunde", "Lieferant", false},
             {"Kunde;Lieferant", "Kunden", false},  // several: whole categories
             {"Kunde;Lieferant", "Privat; lieferant", true},
             {"Kunde;Lieferant", "Kunde, Privat", true},  // "," splits categories without ";"
             {"+A+B", "A; B", true},
             {"+A+B", "A", false},
             {"+A+B", "B", false},
             {"A+B", "B;A", true},
             {"A+B", "A", false},
             {"A;B+C", "B;C", false},  // beside ";" a "+" is part of the name
             {"A;B+C", "B+C", true},
             {"+A", "A", false},  // alone, the plus sign is searched for too
             {"+A", "C+A", true},
             {";", "A", false},  // no non-empty entry lets nothing pass
             {" ", "A", false},  // one empty entry
         }) {
        auto entries = ParseCategoryFilter(filter);
        ASSERT_TRUE(entries) << filter;
        EXPECT_EQ(CategoryFilterPasses(*entries, categories), passes) << filter << " / " << categories;
    }
}

}  // namespace
}  // namespace kv::mail::outlook
