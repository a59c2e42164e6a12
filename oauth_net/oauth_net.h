#pragma once

// The program's network layer for talking to outside servers: TCP connections that speak TLS at
// once or after a STARTTLS command (tls_io_handler.h), the DNS servers of the machine and the MX
// records of a mail domain (dns_servers.h, dns_query.h).
//
// It assumes only base (text, settings records) below it, OpenSSL 3 for TLS and glibc's resolver
// library for DNS. Every call blocks the calling thread until it is done or its time-out passes;
// failures are raised as ENetError with a German text that names the peer.

#include "oauth_net/dns_query.h"
#include "oauth_net/dns_servers.h"
#include "oauth_net/net_errors.h"
#include "oauth_net/tls_io_handler.h"
