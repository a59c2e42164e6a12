#pragma once

#include <cstdint>

namespace kv::test {

// A loopback TCP port nobody listens on right now, for a peer the test starts next or for a
// connection that must be refused; 0 when the system gives none.
std::uint16_t FreeLoopbackPort();

}  // namespace kv::test
