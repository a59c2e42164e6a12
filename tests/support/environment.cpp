// Environment variables set for as long as an object lives.
#include "tests/support/environment.h"

#include <cstdlib>

namespace kv::test {

namespace {

// Sets or removes environment variables and puts the earlier values back when the object ends; an
// empty optional means the variable is not set.
void Apply(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

}  // namespace

TScopedEnvironment::TScopedEnvironment(const std::map<std::string, std::optional<std::string>>& variables) {
    for (const auto& [name, value] : variables) {
        const char* old = std::getenv(name.c_str());
        // Copied before Apply, since setenv may invalidate the pointer getenv returned.
        FSaved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        Apply(name, value);
    }
}

TScopedEnvironment::~TScopedEnvironment() {
    for (const auto& [name, value] : FSaved) Apply(name, value);
}

}  // namespace kv::test
