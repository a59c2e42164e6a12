#pragma once

namespace kv::host {

// The one https origin the program's pages come from. Its host can never resolve (".invalid"), and
// no request for it leaves the machine: the program answers every one itself.
inline constexpr const char* UIOrigin = "https://kalvora.invalid";

}  // namespace kv::host
