// The browser runtime's loader: finds the browser program, its version, and starts environments.
#include "webview/webview_runtime.h"

#include "webview/browser_version_cache.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// posix_spawn takes the child's environment as an explicit argument; passing this array gives the
// browser the same variables as this process.
extern char** environ;

namespace kv::platform::WebViewRuntime {

namespace {

constexpr const char* kSystemBrowserFolder = "/usr/lib/chromium";

// Runs "program --version" and returns its first line.
bool ReadVersionOutput(const std::filesystem::path& program, std::string& output) {
    int out[2];
    // O_CLOEXEC keeps both pipe ends out of other programs started at the same time. A stray copy
    // of the write end would hold back the end of file that the read loop waits for. The dup2
    // action below gives the child a descriptor 1 without that flag, so its output survives the
    // exec.
    if (::pipe2(out, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::string programText = program.string();
    std::string flag = "--version";
    char* argv[] = {programText.data(), flag.data(), nullptr};
    pid_t pid = -1;
    // posix_spawn returns the error number itself instead of setting errno, so rc is what gets
    // tested. The path is used as given, with no PATH search.
    int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        return false;
    }
    char buffer[512];
    ssize_t n;
    // Reads until the child has closed its output. This ends only because the parent's own write
    // end was closed above. An interrupted read gives n < 0 and is repeated without appending
    // anything.
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    // Collects the child so that it does not stay behind as a zombie; a signal during the wait
    // only repeats it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Output from a program that was killed or ended with a nonzero code counts as a failure, even
    // if text arrived.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// Only builds the path and does not look at the disk: an empty folder with offScreen true gives
// /usr/lib/chromium/chromium-headless-shell.
std::filesystem::path BrowserProgram(const std::string& browserFolder, bool offScreen) {
    std::filesystem::path folder = browserFolder.empty() ? std::filesystem::path(kSystemBrowserFolder) : std::filesystem::path(browserFolder);
    return folder / (offScreen ? "chromium-headless-shell" : "chromium");
}

const char* BrowserPackage(bool offScreen) { return offScreen ? kOffScreenPackage : kWindowPackage; }

HRESULT GetAvailableBrowserVersionString(const std::string& browserFolder, bool offScreen, std::string& version) {
    // Cleared first, so on every failure the caller is left with an empty string and not an
    // earlier version.
    version.clear();
    std::filesystem::path program = BrowserProgram(browserFolder, offScreen);
    struct stat info {};
    if (::stat(program.c_str(), &info) != 0 || ::access(program.c_str(), X_OK) != 0) return HRESULT_FILE_NOT_FOUND;
    const TBrowserVersionCache cache;
    // Taken before the program runs and used for both the lookup and the store, so the version is
    // filed under the state the file had before it was started.
    const std::string stamp = TBrowserVersionCache::FileStamp(program);
    if (auto known = cache.Find(program, stamp)) {
        version = *known;
        return S_OK;
    }
    std::string output;
    if (!ReadVersionOutput(program, output)) return E_FAIL;
    // "Chromium 156.0.8078.149 ..." -> the first word that starts with a digit
    std::size_t i = 0;
    // Goes word by word. In the example the first word ends at 8 and starts with 'C', so i becomes
    // 9; the next ends at 23 and starts with '1', so its 14 characters become the version and the
    // loop stops. Two separators in a row give end == i, an empty word that is skipped.
    while (i < output.size() && version.empty()) {
        std::size_t end = output.find_first_of(" \t\r\n", i);
        if (end == std::string::npos) end = output.size();
        if (end > i && std::isdigit(static_cast<unsigned char>(output[i]))) version = output.substr(i, end - i);
        i = end + 1;
    }
    if (version.empty()) return E_FAIL;
    cache.Store(program, stamp, version);
    return S_OK;
}

// Splits both texts at the dots and compares the parts as numbers: 156 is above 96, although as
// text "156" sorts before "96". The result is written only when both texts parse.
HRESULT CompareBrowserVersions(const std::string& version1, const std::string& version2, int& result) {
    auto parse = [](const std::string& text, std::vector<long>& parts) {
        std::size_t i = 0;
        // The <= allows one more round at the end of the text, so "96." yields an empty last part
        // and is refused, as is an empty text.
        while (i <= text.size()) {
            std::size_t end = text.find('.', i);
            if (end == std::string::npos) end = text.size();
            std::string part = text.substr(i, end - i);
            // Checked before std::stol, which would otherwise accept signs, leading blanks and
            // trailing letters.
            if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos) return false;
            parts.push_back(std::stol(part));
            i = end + 1;
        }
        return !parts.empty();
    };
    std::vector<long> a, b;
    if (!parse(version1, a) || !parse(version2, b)) return E_INVALIDARG;
    a.resize(std::max(a.size(), b.size()), 0);
    b.resize(a.size(), 0);
    result = a < b ? -1 : a > b ? 1 : 0;
    return S_OK;
}

HRESULT CreateEnvironmentWithOptions(const std::string& browserFolder, const std::filesystem::path& userDataFolder,
                                     const TEnvironmentOptions& options, TWebViewEnvironment::TCreatedHandler completion,
                                     std::weak_ptr<TWebViewEnvironment>* inCreation) {
    // options.OffScreen picks the program here and also travels on in the options, so the two
    // cannot disagree.
    return TWebViewEnvironment::Create(BrowserProgram(browserFolder, options.OffScreen), userDataFolder, options,
                                       std::move(completion), inCreation);
}

bool PrestartEnvironment(const std::string& browserFolder, const std::filesystem::path& userDataFolder,
                         const TEnvironmentOptions& options) {
    return TWebViewEnvironment::Prestart(BrowserProgram(browserFolder, options.OffScreen), userDataFolder, options);
}

}  // namespace kv::platform::WebViewRuntime
