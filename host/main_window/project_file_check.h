#pragma once

#include <string>

namespace kv::host {

// Whether a file may be opened as a project, looked at without changing it. A missing or empty file
// becomes a new project, an SQLite file that holds at least one table of a project (or none at
// all) is completed to one; anything else is refused: a file that is no SQLite database, an SQLite
// database of another program, a file the user may not read and write. Returns the German reason
// for the refusal, empty when the file may be opened.
std::string ProjectFileRefusal(const std::string& fileName);

}  // namespace kv::host
