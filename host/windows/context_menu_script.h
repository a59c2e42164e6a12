#pragma once

#include <string>

namespace kv::host {

// The document script that stands in for the browser's context menu, which Chromium lets no program
// filter. It offers those of the program's menu items that a page can carry out: undo, redo, cut,
// copy and paste in input fields, copy where text is selected, and select all. With developer tools
// the browser's own menu stays (with "inspect element") and the script only sets
// window.KvDevToolsEnabled, so the pages offer the page source.
std::string ContextMenuScript(bool devToolsEnabled);

}  // namespace kv::host
