#pragma once

#include "base/exceptions.h"

namespace kv::net {

using Exception = base::Exception;

// A connection, TLS or DNS failure; the message names the peer.
KV_DECLARE_EXCEPTION(ENetError, Exception);
// The server's certificate was not trusted (chain, host name or pinned fingerprint).
KV_DECLARE_EXCEPTION(ECertificateError, ENetError);

}  // namespace kv::net
