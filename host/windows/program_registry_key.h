#pragma once

namespace kv::host {

// The registry key below which the program keeps its window positions and settings.
inline constexpr const char* SProgramRegistryKey = "Software\\Harnwick Software\\Kalvora";

}  // namespace kv::host
