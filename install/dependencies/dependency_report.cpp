// The dependency check: the Debian packages whose run-time files are missing, one line each.
#include "install/dependencies/dependency_report.h"

#include "base/runtime_check.h"

namespace kv::install {

namespace {

// The program's own run-time packages, and the client library the MySQL engine loads when a user
// connects to a server.
std::vector<kv::base::TRuntimePackage> CheckedPackages() {
    std::vector<kv::base::TRuntimePackage> packages = kv::base::RuntimePackages();
    packages.push_back({"libmariadb3", "MySQL/MariaDB-Client", {"/usr/lib/*/libmariadb.so.3"}});
    return packages;
}

}  // namespace

std::vector<std::string> MissingDependencyLines(const std::filesystem::path& root) {
    std::vector<std::string> lines;
    for (const auto& package : kv::base::MissingRuntimePackages(CheckedPackages(), root))
        lines.push_back("Fehlendes Paket: " + package.Package + " (" + package.Purpose + ")");
    return lines;
}

}  // namespace kv::install
