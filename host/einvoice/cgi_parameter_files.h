#pragma once

#include <filesystem>
#include <string>

namespace kv::host {

// Values too large for one environment variable (Linux caps one entry at 128 KiB) travel through a
// file: the variable then holds CGIParameterFileMarker followed by the file's path. Scripts read every
// parameter through one helper (ui/php/cgi_params.php) that resolves the marker.
inline constexpr const char* CGIParameterFileMarker = "@@KV-PARAMETER-FILE@@";

// Values longer than this go through a file.
inline constexpr std::size_t CGIParameterFileThreshold = 32 * 1024;

// The private run folder (0700, base::RunFolders) of one script run: it holds the parameter files
// (0600) and is the script's temp folder, so whatever the script and the programs it starts leave
// there goes with it. Removed when the object ends, or by a later start once this process and the
// script have ended.
class TCGIParameterFiles {
public:
    TCGIParameterFiles() = default;
    ~TCGIParameterFiles();
    TCGIParameterFiles(const TCGIParameterFiles&) = delete;
    TCGIParameterFiles& operator=(const TCGIParameterFiles&) = delete;

    // The environment value for value: itself when it is small and cannot be mistaken for a marker,
    // else the marker and the path of a new file that holds it. Raises base::Exception when the file
    // cannot be written.
    std::string EnvironmentValue(const std::string& value);

    const std::filesystem::path& Folder() const { return FFolder; }

    // The run folder, made on first use. Raises base::Exception when it cannot be made.
    const std::filesystem::path& MakeFolder();

private:
    std::filesystem::path FFolder;
    int FCount = 0;
};

}  // namespace kv::host
