// GMime set up once per process before its first use.
#include "mail/gmime_runtime.h"

#include <mutex>

namespace kv::mail {

void EnsureGMimeInitialised() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

}  // namespace kv::mail
