// The one browser started ahead of its window, until its window takes it over.
#include "webview/browser_prestart.h"

#include <mutex>
#include <optional>

namespace kv::platform::BrowserPrestart {

namespace {

struct TKept {
    TLaunch Launch;
    TBrowserProcess Process;
};

// Ended with the program at the latest, when nobody took it.
struct TSlot {
    std::mutex Lock;
    std::optional<TKept> Browser;
};

TSlot& Slot() {
    static TSlot slot;
    return slot;
}

}  // namespace

void Keep(const TLaunch& launch, TBrowserProcess process) {
    std::lock_guard guard(Slot().Lock);
    Slot().Browser.reset();
    Slot().Browser.emplace(TKept{launch, std::move(process)});
}

bool Take(const TLaunch& launch, TBrowserProcess& process) {
    std::lock_guard guard(Slot().Lock);
    auto& kept = Slot().Browser;
    if (!kept) return false;
    const bool usable = kept->Launch == launch && kept->Process.Running();
    if (usable) process = std::move(kept->Process);
    kept.reset();
    return usable;
}

void End() {
    std::lock_guard guard(Slot().Lock);
    Slot().Browser.reset();
}

bool Kept() {
    std::lock_guard guard(Slot().Lock);
    return Slot().Browser.has_value();
}

}  // namespace kv::platform::BrowserPrestart
