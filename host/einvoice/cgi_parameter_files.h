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

// A private run folder (0700, base::RunFolders) that holds the parameter files (0600) of one run,
// removed with its files when the object ends, or by a later start when this process was killed.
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

private:
    std::filesystem::path FFolder;
    int FCount = 0;
};

}  // namespace kv::host
