// Running procedures later on the main thread, and waiting for them while messages are processed.
#include "host/browser/await.h"

#include "base/case_mapping.h"
#include "base/event_loop.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

namespace kv::host {

void Await(std::function<void()> proc) {
    // The event loop's queue stands in for the short-lived thread that only hands proc back to
    // the main thread: proc runs there, never inside this call.
    kv::base::EventLoop().RunOnMainThread([proc = std::move(proc)] {
        try {
            proc();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "Deferred call failed: %s\n", e.what());
        } catch (...) {
            std::fprintf(stderr, "Deferred call failed.\n");
        }
    });
}

void WaitForFlagProcessingMessages(TCompletionFlag& flag, std::uint32_t timeoutMs) {
    // Flags set by another thread without a message are seen within one step.
    constexpr std::chrono::milliseconds kStep(10);
    auto& loop = kv::base::EventLoop();
    const bool onMainThread = loop.IsMainThread();
    const auto start = std::chrono::steady_clock::now();
    const auto timeout = std::chrono::milliseconds(timeoutMs);
    while (flag.load() == 0) {
        if (loop.Terminated()) return;
        auto left = timeout - std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        auto step = std::clamp(left, std::chrono::milliseconds(0), kStep);
        // The wait sleeps on the event loop: a message wakes it at once, nothing else keeps a core busy.
        if (onMainThread) loop.ProcessMessagesOrWait(step);
        else std::this_thread::sleep_for(std::min(step, std::chrono::milliseconds(1)));
        if (flag.load() != 0 || loop.Terminated()) return;
        if (std::chrono::steady_clock::now() - start >= timeout) return;
    }
}

void RunProcessingMessages(const std::function<void()>& job) {
    TCompletionFlag done{0};
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        done = 1;
    });
    while (done.load() == 0 && !kv::base::EventLoop().Terminated()) WaitForFlagProcessingMessages(done, 1000);
    worker.join();
    if (failure) std::rethrow_exception(failure);
}

int LowerCasePos(const std::string& subStr, const std::string& s) {
    if (subStr.empty() || s.empty()) return 0;
    auto found = kv::base::LowerCaseText(s).find(kv::base::LowerCaseText(subStr));
    return found == std::string::npos ? 0 : static_cast<int>(found) + 1;
}

TCoreWebView2Color ColorToCoreWebView2Color(TColor color) {
    if (color & 0xFF000000) {
        // The program's forms use the light default scheme: window white, button face light grey.
        switch (color & 0xFF) {
            case 0x05: color = 0xFFFFFF; break;  // window
            case 0x0F: color = 0xF0F0F0; break;  // button face
            case 0x08: color = 0x000000; break;  // window text
            default: color = 0xFFFFFF; break;
        }
    }
    return {255, static_cast<std::uint8_t>(color & 0xFF), static_cast<std::uint8_t>((color >> 8) & 0xFF),
            static_cast<std::uint8_t>((color >> 16) & 0xFF)};
}

}  // namespace kv::host
