#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kv::base {

// Message types (ShowMsgBox's msgType).
constexpr std::uint8_t mtError = 0;
constexpr std::uint8_t mtInformation = 1;
constexpr std::uint8_t mtQuestion = 2;
constexpr std::uint8_t mtWarning = 3;
constexpr std::uint8_t mtConfirmation = 4;

// Button sets (ShowMsgBox's buttons); the buttons of several flags are united, none gives OK.
constexpr int mbAbortRetryIgnore = 1;
constexpr int mbOK = 2;
constexpr int mbOKCancel = 4;
constexpr int mbRetryCancel = 8;
constexpr int mbYesNo = 16;
constexpr int mbYesNoCancel = 32;

// Results: the pressed button, plus idVerificationTicked when the verification box was ticked.
constexpr int idOK = 1;
constexpr int idCancel = 2;
constexpr int idAbort = 3;
constexpr int idRetry = 4;
constexpr int idIgnore = 5;
constexpr int idYes = 6;
constexpr int idNo = 7;
constexpr int idVerificationTicked = 8192;

// The program's one message box. text is plain text: shown as it stands (markup characters
// included), so texts from outside - server replies, exception messages - can do no harm. An empty
// caption gives the type's own ("Fehler", "Information", "Frage", "Warnung", "Bestätigung"); errors
// and warnings show the text as the main instruction. A verification text adds a check box, ticked at
// the start when verificationChecked. Called off the main thread, the box is shown by the main thread.
int ShowMsgBox(const std::string& text, const std::string& caption = {}, std::uint8_t msgType = mtInformation,
               int buttons = mbOK, const std::string& verificationText = {}, bool verificationChecked = false);

// As ShowMsgBox, for fixed texts that carry links: text is markup (<a href="...">, <br>, <b>). Put
// every value from outside through MsgBoxEscape. Links open in the browser for http, https and mailto
// only.
int ShowMsgBoxWithLinks(const std::string& markup, const std::string& caption = {},
                        std::uint8_t msgType = mtInformation, int buttons = mbOK,
                        const std::string& verificationText = {}, bool verificationChecked = false);

// As ShowMsgBox, with a heading above the text: the heading is the main instruction, the text below
// it is shown in ordinary type whatever the type.
int ShowMsgBoxWithHeading(const std::string& heading, const std::string& text, const std::string& caption = {},
                          std::uint8_t msgType = mtInformation, int buttons = mbOK,
                          const std::string& verificationText = {}, bool verificationChecked = false);

// A plain text made safe for the markup of ShowMsgBoxWithLinks; line breaks become <br>.
std::string MsgBoxEscape(std::string_view text);

// What a click on a link of a message box does: opens http, https and mailto addresses in the
// browser and reports any other address, or a failure, in an error box. True when opened.
bool OpenMsgBoxLink(const std::string& url);

// The type's caption when none is given, and whether the text is the main instruction.
std::string DefaultMsgBoxCaption(std::uint8_t msgType);
bool MsgBoxTextIsMainInstruction(std::uint8_t msgType);

// One box to show, as the presenter gets it: the caption is filled in and the text is markup.
struct TMsgBoxRequest {
    std::string Markup;
    std::string PlainText;  // for presenters without markup, such as the error output
    std::string Caption;
    std::uint8_t MsgType = mtInformation;
    int Buttons = mbOK;
    std::string VerificationText;
    bool VerificationChecked = false;
    // Plain text shown above the text as its main instruction; empty for none.
    std::string Heading;
};
using TMsgBoxPresenter = std::function<int(const TMsgBoxRequest& request)>;

// Installs what shows the boxes, always called on the main thread: the program installs its Qt
// presenter (base/ui), tests may record. Without one, the text goes to the error output and the
// answer is the one that starts nothing (Cancel, No or Abort where offered, else OK).
void SetMsgBoxPresenter(TMsgBoxPresenter presenter);

}  // namespace kv::base
