#pragma once

#include "base/exceptions.h"

namespace kv::net {

using Exception = base::Exception;

// A connection, TLS or DNS failure; the message names the peer.
KV_DECLARE_EXCEPTION(ENetError, Exception);
// The server's certificate was not trusted (chain, host name or pinned fingerprint).
KV_DECLARE_EXCEPTION(ECertificateError, ENetError);
// The TLS handshake failed for a reason other than the certificate.
KV_DECLARE_EXCEPTION(ETLSHandshakeError, ENetError);

}  // namespace kv::net
