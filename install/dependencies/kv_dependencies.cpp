// kv_dependencies: checks the run-time packages of Kalvora and names the missing ones. Reads no
// arguments and always ends with exit code 0.
#include <cstdio>
#include <exception>

#include "base/exceptions.h"
#include "install/dependencies/dependency_report.h"

int main() {
    std::printf("%s\n", kv::install::DependencyCheckStartLine);
    try {
        for (const std::string& line : kv::install::MissingDependencyLines()) std::printf("%s\n", line.c_str());
    } catch (const kv::base::Exception& e) {
        std::printf("%s: %s\n", e.ClassName(), e.what());
    } catch (const std::exception& e) {
        std::printf("Exception: %s\n", e.what());
    }
    return 0;
}
