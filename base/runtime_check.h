#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kv::base {

// A Debian package the program needs while it runs, known by the files it installs: any one of them
// present counts (a "*" stands for one folder name, such as PHP's module folder).
struct TRuntimePackage {
    std::string Package;
    std::string Purpose;
    std::vector<std::string> Files;
    // The program of the package that the program starts by its name; the start-up check looks for
    // it as it is later started rather than for its files.
    std::string Program = {};
    // The browser tells of its own absence when it cannot start; the start-up check leaves it to that.
    bool HasOwnNotice = false;
};

// How the program finds a program it starts: its path, or empty when it is not there.
using TProgramFinder = std::function<std::string(const std::string& program)>;

// The packages the program loads or starts at run time beyond the libraries it is linked with.
const std::vector<TRuntimePackage>& RuntimePackages();

// The packages of the list whose files are all missing below root.
std::vector<TRuntimePackage> MissingRuntimePackages(const std::vector<TRuntimePackage>& packages,
                                                    const std::filesystem::path& root = "/");

// The message for the user: which packages are missing, what for, and the command that installs them.
std::string MissingRuntimeText(const std::vector<TRuntimePackage>& missing);

// The packages the start-up check finds missing: each program looked for with findProgram, the other
// packages by their files below root, the browser left out.
std::vector<TRuntimePackage> MissingAtStart(const TProgramFinder& findProgram, const std::filesystem::path& root = "/");

// The start-up check: when packages are missing, tells the user which to install (an error box) and
// returns false. Nothing is downloaded or run; start-up goes on either way.
bool CheckRuntimeLibraries(const TProgramFinder& findProgram, const std::filesystem::path& root = "/");

}  // namespace kv::base
