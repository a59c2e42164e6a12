#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "appdata/dispatcher.h"

namespace kv::appdata {

// "/showfile.php?file=": an XML or HTML file for display in a browser window. Only files inside the
// UI folder, the data folder and the program's private temporary folder are served; the real path
// of the folders counts, so "../" does not lead out, and the file itself is no symbolic link. A
// refused XML file is answered with an error page that names it as text. The dispatch goes on.
bool ShowFileRoute(TRequest& request);

// "/showcontent.php?Content-Type=&Content=": content the caller passes as Base64 (the host shows the
// visualisation of a received e-invoice this way), for a type containing "text/" or exactly
// "application/pdf". Every reply carries a policy that forbids every script: the content comes from
// outside, but the page would run in the program's own origin. Ends the dispatch when it answers.
bool ShowContentRoute(TRequest& request);

// The "Content" value that makes /showcontent.php answer exactly these bytes: each byte taken as a
// character of the ANSI code page, that text's UTF-8 in Base64, URL-encoded.
std::string ShowContentValue(std::string_view bytes);

// The path of fileName, its folders resolved, when it is a regular file (not a link) inside one of
// the folders; empty otherwise (also when the file does not exist).
std::filesystem::path ResolveInsideFolders(const std::filesystem::path& fileName,
                                           const std::vector<std::filesystem::path>& folders);

}  // namespace kv::appdata
