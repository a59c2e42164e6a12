#pragma once

#include "webview/browser_process.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kv::platform {

// A browser started before its window's owner was ready for it, so that its own start, the slowest
// part of the program's, runs while the program sets up the rest. It is kept here until the first
// environment that would start the very same browser (program, switches, environment) takes it over;
// a browser started any other way is ended then, so a window always gets the browser its options ask
// for. One browser at most is kept.
namespace BrowserPrestart {

struct TLaunch {
    std::filesystem::path Program;
    std::vector<std::string> Arguments;
    std::vector<std::string> Environment;
    bool operator==(const TLaunch&) const = default;
};

// Keeps process, started as launch says; a browser kept before is ended.
void Keep(const TLaunch& launch, TBrowserProcess process);
// Moves the kept browser into process when it was started exactly as launch says and still runs;
// ends a kept browser that was started otherwise. False when nothing was taken.
bool Take(const TLaunch& launch, TBrowserProcess& process);
// Ends a browser that nobody took.
void End();
// True while a browser is kept.
bool Kept();

}  // namespace BrowserPrestart

}  // namespace kv::platform
