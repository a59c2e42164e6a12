#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kv::appdata {

// The whole file as bytes, a leading UTF-8 byte-order mark dropped. A missing or unreadable file
// raises base::EFOpenError.
std::string LoadFileAsAnsiString(const std::filesystem::path& fileName);
// Creates or empties the file and writes the bytes; raises base::EFCreateError when it cannot.
bool SaveAnsiStringToFile(const std::filesystem::path& fileName, std::string_view data);

// A page or fragment file of the UI folder as UTF-8 text: kept as it is when it is well-formed
// UTF-8, else read as Windows-1252.
std::string LoadPageFile(const std::filesystem::path& fileName);

}  // namespace kv::appdata
