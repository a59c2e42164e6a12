#pragma once

#include <chrono>

namespace kv::test {

// How long any wait of a test for an event (a window, a page, an answer, a process's end) may take
// before the test calls itself stuck. One limit for every such wait, set here only: it caps a hung
// test and never checks speed, so it is generous enough for a machine loaded several times over.
inline constexpr std::chrono::seconds WaitLimit{180};

}  // namespace kv::test
