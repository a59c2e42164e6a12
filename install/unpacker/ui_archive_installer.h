#pragma once

// The UI archive installer: a shared library whose registration entry points unpack "kv.piz", which
// lies beside the library, into the folder "kv_web" beside it, or remove that folder. It links
// against nothing of the program; the main program loads it by its full path and calls the entry
// points for its install switches.
//
// Unpacking goes into a fresh sibling folder first and replaces kv_web only once every entry is
// written, so a missing or damaged archive leaves the installed UI as it was. An entry whose name
// would land outside the folder (absolute, "..", a drive or backslash path), a symbolic link entry,
// and an archive that unpacks to more than 512 MiB fail the whole unpack. The installed folder is
// readable by every user (folders 0755, files 0644), as a system-wide install needs.

#include <cstdint>

extern "C" {

// 0 (S_OK) or the unspecified-failure code 0x80004005 (E_FAIL) after an error message.
__attribute__((visibility("default"))) std::int32_t DllRegisterServer();
// Removes kv_web; 0, or E_FAIL when the library's own folder cannot be found.
__attribute__((visibility("default"))) std::int32_t DllUnregisterServer();
// Low 16 bits of install 0: unregister; else register. commandLine is not used.
__attribute__((visibility("default"))) std::int32_t DllInstall(std::int32_t install, const char16_t* commandLine);

}
