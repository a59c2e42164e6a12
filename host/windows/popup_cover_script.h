#pragma once

#include <string>

namespace kv::host {

// Keeps a window's page from the user while a pop-up stands over the window: an invisible cover
// takes the clicks, and keys, the wheel and the context menu are held (window.kvPopupHold is set
// meanwhile); the focused field loses its focus. Independent of the page's other covers.
std::string PopupCoverScript(bool covered);

// For a page's start: closing its window (its title bar, Alt+F4, the window manager) is held up
// while the page is covered, so the program can bring the pop-up in front forward instead.
std::string CoveredPageHoldsClosingScript();

}  // namespace kv::host
