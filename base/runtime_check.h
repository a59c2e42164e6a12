#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kv::base {

// A Debian package the program needs while it runs, known by the files it installs: any one of them
// present counts (a "*" stands for one folder name, such as PHP's module folder).
struct TRuntimePackage {
    std::string Package;
    std::string Purpose;
    std::vector<std::string> Files;
};

// The packages the program loads or starts at run time beyond the libraries it is linked with.
const std::vector<TRuntimePackage>& RuntimePackages();

// The packages of the list whose files are all missing below root.
std::vector<TRuntimePackage> MissingRuntimePackages(const std::vector<TRuntimePackage>& packages,
                                                    const std::filesystem::path& root = "/");

// The message for the user: which packages are missing, what for, and the command that installs them.
std::string MissingRuntimeText(const std::vector<TRuntimePackage>& missing);

// The start-up check: when packages are missing, tells the user which to install (an error box) and
// returns false. Nothing is downloaded or run; start-up goes on either way.
bool CheckRuntimeLibraries(const std::filesystem::path& root = "/");

}  // namespace kv::base
