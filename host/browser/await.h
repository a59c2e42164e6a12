#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace kv::host {

// Runs proc later on the main thread, never inside this call: the next time the main thread
// processes messages (its loop, or a nested wait). Pending procedures keep no guaranteed order.
// An exception that escapes proc is reported on stderr; the caller has long returned.
void Await(std::function<void()> proc);

// A completion flag: 0 = not done, anything else = done. Set by a completion callback, possibly on
// another thread.
using TCompletionFlag = std::atomic<std::int32_t>;

// Returns when flag is set, when the application is terminating or after timeoutMs. On the main
// thread it processes messages meanwhile, so completions that arrive as messages can run; elsewhere
// it only yields and polls. The caller tests flag afterwards.
void WaitForFlagProcessingMessages(TCompletionFlag& flag, std::uint32_t timeoutMs);

// Runs job on a thread of its own while the calling (main) thread keeps processing messages, so
// the window keeps painting during a long wait such as a mail send. Returns when job has ended
// (also when the application is terminating: job must end on its own) and raises what it raised.
void RunProcessingMessages(const std::function<void()>& job);

// 1-based position of subStr in s after both are lower-cased; 0 when absent.
int LowerCasePos(const std::string& subStr, const std::string& s);

// A colour of the native forms: red in the low byte, then green, then blue, as the class library
// keeps it; system colours have the top byte set.
using TColor = std::uint32_t;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clWindow = 0xFF000005;
inline constexpr TColor clBtnFace = 0xFF00000F;

// The browser's colour record: alpha, red, green, blue.
struct TCoreWebView2Color {
    std::uint8_t A = 255;
    std::uint8_t R = 0;
    std::uint8_t G = 0;
    std::uint8_t B = 0;
    bool operator==(const TCoreWebView2Color&) const = default;
};

// Alpha 255 and the colour's red, green and blue; system colours are resolved first.
TCoreWebView2Color ColorToCoreWebView2Color(TColor color);

}  // namespace kv::host
