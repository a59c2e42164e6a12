#pragma once

#include <map>
#include <optional>
#include <string>

namespace kv::test {

// Sets environment variables for as long as the object lives and restores the previous values
// (or their absence) afterwards. An empty optional unsets the variable.
class TScopedEnvironment {
public:
    explicit TScopedEnvironment(const std::map<std::string, std::optional<std::string>>& variables);
    ~TScopedEnvironment();
    TScopedEnvironment(const TScopedEnvironment&) = delete;
    TScopedEnvironment& operator=(const TScopedEnvironment&) = delete;

private:
    std::map<std::string, std::optional<std::string>> FSaved;
};

}  // namespace kv::test
