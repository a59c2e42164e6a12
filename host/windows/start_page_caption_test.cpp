/*
 * Checks both functions against one table, each row giving a title, the caption to be read from it
 * and whether it counts as an address.
 */
#include "host/windows/start_page_caption.h"

#include <gtest/gtest.h>

namespace kv::host {
namespace {

// Titles the browser gives a window of the program before its page has set one, beside captions
// that must stay as they are.
TEST(StartPageCaption, ReadsTheCaptionOfTheStartPageAndTellsAddressesFromCaptions) {
    struct TCase {
        std::string Title, Caption;
        bool Address;
    };
    // Percent escapes are undone before the markup ones: "%26lt%3B" turns into "&lt;" and then
    // "<". The row with empty title tags yields no caption, yet is an address through its "data:"
    // start. "Angebot AN-1.2/2026" has a dot and a slash like a host and path, but fails on its
    // capital "A".
    for (const auto& [title, caption, address] : std::vector<TCase>{
             {"data:text/html;charset=utf-8,<title>Vorschau</title>", "Vorschau", true},
             {"_text/html;charset=utf-8,<title>Xsd%20Validator%20f%C3%BCr%20%2Ftmp%2Fa.xml</title>",
              "Xsd Validator für /tmp/a.xml", true},
             {"_text/html;charset=utf-8,<title>A%20%26amp%3B%20B%20%26lt%3Bneu%26gt%3B</title>", "A & B <neu>", true},
             {"data:text/html;charset=utf-8,<title></title>", "", true},
             {"kalvora.invalid/showcontent.php?Content-Type=text%2Fhtml", "", true},
             {"kalvora.invalid:8443/buyeredit.php", "", true},
             {"https://kalvora.invalid/", "", true},
             {"Kalvora 1.21 [firma]", "", false},
             {"Vorschau", "", false},
             {"Angebot AN-1.2/2026", "", false},
             {"RE-1.5/2", "", false},
             {"Visualisierung für /tmp/kv-test/rechnung.xml", "", false},
         }) {
        EXPECT_EQ(CaptionOfStartPageTitle(title), caption) << title;
        EXPECT_EQ(IsAddressTitle(title), address) << title;
    }
}

}  // namespace
}  // namespace kv::host
