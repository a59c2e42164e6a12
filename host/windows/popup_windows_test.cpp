// Tests of the program's browser windows beside the main window.
#include "host/windows/popup_windows.h"

#include <gtest/gtest.h>

namespace kv::host {
namespace {

// CaptionFromAddress is static, so the rows run without an owner or a browser.
TEST(PopupWindows, CaptionComesFromTheAddressesWindowCaption) {
    struct TCase {
        const char* Address;
        // An empty, missing or undecodable value expects "Kalvora"; a fragment is not part of the
        // query, so "A#windowCaption=B" gives "A".
        const char* Caption;
    } cases[] = {
        {"https://kalvora.invalid/buyeredit.php?ID=3&windowCaption=Kunde+bearbeiten", "Kunde bearbeiten"},
        {"https://kalvora.invalid/x.php?windowCaption=Stra%C3%9Fe%3A%20Nr&y=1", "Straße: Nr"},
        {"https://kalvora.invalid/x.php?windowCaption=&y=1", "Kalvora"},
        {"https://kalvora.invalid/x.php?y=1", "Kalvora"},
        {"https://kalvora.invalid/x.php?windowCaption=kaputt%zz", "Kalvora"},
        {"https://kalvora.invalid/x.php?windowCaption=A#windowCaption=B", "A"},
    };
    // EXPECT_EQ lets the later rows run after a mismatch, and the streamed address tells which row
    // failed.
    for (const auto& c : cases)
        EXPECT_EQ(TPopupBrowserWindow::CaptionFromAddress(c.Address), c.Caption) << c.Address;
}

}  // namespace
}  // namespace kv::host
