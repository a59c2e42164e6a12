#pragma once

#include <functional>
#include <string>

namespace kv::base {

// The library that a shared library could not be loaded without: the dynamic loader's error names
// the missing dependency instead of the library asked for. Empty when the library itself is missing
// or the load failed for another reason.
std::string MissingDependencyInLoadError(const std::string& library, const std::string& loadError);

// The Debian package that holds a library the MySQL client needs, when it is one we know.
std::string PackageOfLibrary(const std::string& missingLibrary);

// The warning's text (markup) naming the missing library and what to install.
std::string MySQLClientRuntimeWarningText(const std::string& missingLibrary);

// Tells the user that the MySQL client library cannot be loaded because missingLibrary is missing.
// The program installs its Qt window (base/ui); without one the text goes to the error output.
void ShowMySQLClientRuntimeWarning(const std::string& missingLibrary);
void SetMySQLClientRuntimeWarningPresenter(std::function<void(const std::string& missingLibrary)> presenter);

}  // namespace kv::base
