#pragma once

#include <string>

namespace kv::host {

// The caption a browser window's start page carries ("data:text/html;charset=utf-8,<title>…</title>",
// percent-encoded and marked up), read from the title the browser gives the window before that page
// has loaded: the address itself or the name the browser makes of it ("_text/html;…"). Empty for any
// other title.
std::string CaptionOfStartPageTitle(const std::string& title);

// Whether a window title is an address the browser shows while a page without its title yet loads:
// a data: address, one with its scheme or the host-and-path form the browser makes of an https one
// ("kalvora.invalid/showcontent.php?…").
bool IsAddressTitle(const std::string& title);

}  // namespace kv::host
