// Tests of the program's message boxes, shown by the installed presenter or answered without one.
#include "base/message_box.h"

#include <gtest/gtest.h>

namespace kv::base {
namespace {

// Checks the request an installed presenter receives and the answers given when there is none. The
// presenter is shared by the whole program, so the first test removes its own at the end and the
// second clears it before it starts.
TEST(MsgBox, ThePresenterGetsTheCaptionAndSafeMarkup) {
    TMsgBoxRequest seen;
    SetMsgBoxPresenter([&](const TMsgBoxRequest& request) {
        seen = request;
        return idYes;
    });
    EXPECT_EQ(ShowMsgBox("Server: <a href=\"x\">", "", mtConfirmation, mbYesNo, "", true), idYes);
    EXPECT_EQ(seen.Caption, "Bestätigung");
    EXPECT_EQ(seen.Markup, "Server: &lt;a href=&quot;x&quot;&gt;");
    EXPECT_FALSE(seen.VerificationChecked) << "no box to tick without a verification text";
    // The presenter holds a reference to seen, so it must not outlive this test.
    SetMsgBoxPresenter(nullptr);
}

TEST(MsgBox, WithoutAPresenterTheAnswerStartsNothing) {
    SetMsgBoxPresenter(nullptr);
    struct {
        int Buttons, Result;
    } cases[] = {{mbOK, idOK},         {0, idOK},       {mbOKCancel, idCancel}, {mbYesNo, idNo},
                 {mbYesNoCancel, idCancel}, {mbRetryCancel, idCancel}, {mbAbortRetryIgnore, idAbort}};
    // The flags are printed on failure, to tell which row of the table broke.
    for (auto c : cases) EXPECT_EQ(ShowMsgBox("Text", "Kalvora", mtQuestion, c.Buttons), c.Result) << c.Buttons;
}

}  // namespace
}  // namespace kv::base
