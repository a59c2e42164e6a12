#pragma once

#include <string>

namespace kv::base {

// When a process started, as field 22 of /proc/<pid>/stat gives it (clock ticks since the system's
// start): with its number it names one process, and a later process under the same number differs.
// Empty when there is no such process or it has ended (a zombie, or on its way out of the table).
std::string ProcessStartTime(long pid);

}  // namespace kv::base
