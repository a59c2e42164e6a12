// The user's home folder and configuration folder.
#include "platform/registry/user_folders.h"

#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

namespace kv::platform {

std::filesystem::path UserHomeFolder() {
    // An empty HOME counts as unset. The returned path copies the characters, so it does not
    // depend on the environment's memory.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* account = ::getpwuid(::getuid()); account && account->pw_dir) return account->pw_dir;
    return "/";
}

std::filesystem::path UserConfigFolder() {
    // An empty or relative setting is ignored, since neither is an absolute path. The folder is
    // not created here.
    if (const char* config = std::getenv("XDG_CONFIG_HOME");
        config && std::filesystem::path(config).is_absolute())
        return config;
    return UserHomeFolder() / ".config";
}

}  // namespace kv::platform
