#pragma once

#include <string>
#include <vector>

#include "base/string_list.h"

namespace kv::base {

// Clears List and adds every existing file named by Arguments (the command-line arguments after the
// program name), expanded with ExpandLongFileName, in order. Consecutive arguments are joined with
// one blank until the joined text names an existing file, so a path with blanks given without
// quotes is found; a joined text that does not exist is carried on to the next argument only while
// it is an absolute path. The program's own switches ("/QUIT", "/MULTIPLE", ... in any letter case)
// and browser switches ("--disable-...") are never part of a file name: they end the joined text.
void CollectCommandLineFiles(TStringList& List, const std::vector<std::string>& Arguments);

}  // namespace kv::base
