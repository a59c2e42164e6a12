#pragma once

#include <string>

namespace kv::host {

// The one https origin the program's pages come from. Its host can never resolve (".invalid"), and
// no request for it leaves the machine: the program answers every one itself.
inline constexpr const char* UIOrigin = "https://kalvora.invalid";

// The origin that HTML handed over as text (NavigateToString) is shown from: made up as well, and of
// another site, so such HTML (a validator report, a received invoice) can never reach the program.
// A window's navigation handler lets its addresses pass as the pages of the HTML text.
inline constexpr const char* UIStringContentOrigin = "https://text-content.kalvora-string.invalid";

// True for an address of UIStringContentOrigin.
bool IsStringContentURL(const std::string& url);

}  // namespace kv::host
