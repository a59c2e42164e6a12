#pragma once

namespace kv::base {

// What kind of Windows the program would run on, for the few places that chose their way by it.
// The program runs on a current Linux desktop, which matches the newest kind: the modern ways are
// taken (Vista or later) and the Windows ME ways never.
inline constexpr bool IsWindowsVistaOrLater = true;
inline constexpr bool IsWindowsME = false;

}  // namespace kv::base
