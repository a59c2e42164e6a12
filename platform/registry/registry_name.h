#pragma once

#include <string_view>

namespace kv::platform {

// Key and value names of the registry are compared without regard to letter case, over all of
// Unicode (each character's simple upper-case form), and keep the case they were created with.
bool SameRegistryName(std::string_view a, std::string_view b);

}  // namespace kv::platform
