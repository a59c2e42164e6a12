// CGI parameters too large for an environment variable, handed over through files.
#include "host/einvoice/cgi_parameter_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/exceptions.h"
#include "base/run_folders.h"

namespace kv::host {
namespace {

// One write call may take only part of the data, so the loop goes on from the bytes already done.
// An interrupted call is repeated; a result of zero raises an error, as it would otherwise loop
// forever.
void WriteAll(int file, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t wrote = ::write(file, data.data() + done, data.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0)
            throw base::Exception(std::string("Can't write CGI parameter file ") + std::strerror(errno));
        done += static_cast<std::size_t>(wrote);
    }
}

}  // namespace

TCGIParameterFiles::~TCGIParameterFiles() {
    if (FFolder.empty()) return;
    std::error_code ignored;
    // The error_code form is needed because an exception must not leave a destructor.
    std::filesystem::remove_all(FFolder, ignored);
}

const std::filesystem::path& TCGIParameterFiles::MakeFolder() {
    if (FFolder.empty()) {
        FFolder = base::RunFolders::Make(base::RunFolders::kCGIPrefix);
        if (FFolder.empty())
            throw base::Exception(std::string("Can't create CGI parameter folder ") + std::strerror(errno));
    }
    return FFolder;
}

std::string TCGIParameterFiles::EnvironmentValue(const std::string& value) {
    // A value of 32768 bytes still passes directly, one of 32769 goes to a file. A short value
    // that begins with the marker also goes to a file, or the script would take its text for a
    // path.
    if (value.size() <= CGIParameterFileThreshold && value.rfind(CGIParameterFileMarker, 0) != 0)
        return value;
    MakeFolder();
    // Files are named by a counter, never by a parameter's name, so no name can point outside.
    const std::filesystem::path path = FFolder / ("parameter" + std::to_string(++FCount));
    // O_EXCL makes the call fail if the name already exists, and O_CLOEXEC keeps the descriptor
    // out of programs started meanwhile.
    int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (file < 0)
        throw base::Exception(std::string("Can't create CGI parameter file ") + std::strerror(errno));
    try {
        WriteAll(file, value);
    } catch (...) {
        ::close(file);
        throw;
    }
    // Closing can still report a failed write, so its result is checked before the path is handed
    // out.
    if (::close(file) != 0)
        throw base::Exception(std::string("Can't write CGI parameter file ") + std::strerror(errno));
    return CGIParameterFileMarker + path.string();
}

}  // namespace kv::host
