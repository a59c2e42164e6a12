#pragma once

#include <string>

namespace kv::host {

// The program window is the browser's app window, and the browser shows the page's title as the
// window's caption. A page names itself in its <title> or with document.title; the window keeps
// the program's caption all the same. As a document script it holds the caption from the page's
// first element on: a title the page gives itself is replaced within the same turn of the page's
// work, before the browser's window takes it up, and so never reaches the window (a correction
// sent by the program after the page had loaded came only once the page's own title stood in the
// window and the user's task bar). The caption it holds is window.kvProgramCaption, which the
// program sets anew when the caption changes under a loaded page. Only the top frame's title names
// the window; frames are left alone.
std::string CaptionPinScript(const std::string& caption);

// Gives a loaded page the caption to hold from now on, and shows it.
std::string CaptionChangeScript(const std::string& caption);

}  // namespace kv::host
