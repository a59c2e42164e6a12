#pragma once

#include <string>

namespace kv::host {

// The scripts an action runs in the page that sent its message. The pages bring jQuery with BlockUI
// and the function ShowMessagePopup(text, kind).

// Covers the page with an overlay showing the loading image and text as heading (text is markup).
std::string BlockScript(const std::string& text);
std::string UnblockScript();
// Unblocks and shows text (markup, inserted unchanged) as a success popup.
std::string SuccessPopupScript(const std::string& text);
// Unblocks and shows text, quoted as a JavaScript string, as a popup of kind "success" or "error".
std::string QuotedPopupScript(const std::string& text, const std::string& kind);
std::string ErrorPopupScript(const std::string& text);
// Unblocks and shows the result of a document's output (a PDF or XML file) of kind "success" or
// "error": a success settles the failure messages that earlier outputs of the same document left
// on the page (DocumentOutputResult of the pages' script).
std::string DocumentOutputScript(const std::string& documentId, const std::string& text, const std::string& kind);

// Covers the page while a native dialog or message box of the program is open, and removes that
// cover again. Independent of the block overlay above, so an action's own block stays as it is.
std::string DialogCoverScript(bool covered);

}  // namespace kv::host
