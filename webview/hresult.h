#pragma once

#include <cstdint>

namespace kv::platform {

// Result codes of the browser runtime calls, in the runtime's own numbering, so callers can keep
// and compare them as the program always did (negative = failure).
using HRESULT = std::int32_t;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
inline constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057);
inline constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFF);
// The browser program is missing (ERROR_FILE_NOT_FOUND as a result code).
inline constexpr HRESULT HRESULT_FILE_NOT_FOUND = static_cast<HRESULT>(0x80070002);
// The browser process is gone (ERROR_INVALID_STATE as a result code).
inline constexpr HRESULT HRESULT_INVALID_STATE = static_cast<HRESULT>(0x8007139F);

inline constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }
inline constexpr bool Failed(HRESULT hr) { return hr < 0; }

}  // namespace kv::platform
