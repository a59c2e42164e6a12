#pragma once

// What a test waits for before it reads the dashboard: the page as the user sees it, not merely its
// address or the window's caption. Both come as soon as the page's head is read, while on a busy
// machine its body (and the requests that fill its areas) may still be on their way.

namespace kv::test {

// A script expression that is true once the dashboard is there: loaded, its requests answered and
// its heading shown (the program's dashboard and the fixture dashboard both carry it).
inline constexpr const char* DashboardShown =
    "document.readyState === 'complete' && !(window.jQuery && jQuery.active > 0) &&"
    " !!document.querySelector('h1') && document.querySelector('h1').textContent === '\u00DCbersicht'";

}  // namespace kv::test
