#pragma once

#include <filesystem>
#include <string>

namespace kv::platform {

// Reads the file that urlPath names below folder (percent-escapes decoded). Paths that lead out of
// the folder, or to anything but a regular file, are refused with false.
bool ReadVirtualHostFile(const std::filesystem::path& folder, const std::string& urlPath, std::string& bytes);
// Content type by file extension for the files of a mapped folder.
std::string ContentTypeOfFile(const std::string& path);

}  // namespace kv::platform
