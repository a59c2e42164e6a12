#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "appdata/dispatcher.h"

namespace kv::appdata {

// "/showfile.php?file=": an XML or HTML file for display in a browser window. Only files inside the
// UI folder, the data folder and the temporary folder are served; the real path counts, so neither
// "../" nor a symbolic link leads out. The dispatch goes on.
bool ShowFileRoute(TRequest& request);

// "/showcontent.php?Content-Type=&Content=": content the caller passes as Base64 (the host shows the
// visualisation of a received e-invoice this way). Text is answered with a policy that forbids every
// script: the content comes from outside, but the page would run in the program's own origin.
// Ends the dispatch when it answers.
bool ShowContentRoute(TRequest& request);

// The real path of fileName when it lies inside one of the folders; empty otherwise (also when the
// file does not exist).
std::filesystem::path ResolveInsideFolders(const std::filesystem::path& fileName,
                                           const std::vector<std::filesystem::path>& folders);

}  // namespace kv::appdata
