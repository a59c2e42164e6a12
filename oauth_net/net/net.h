#pragma once

// The road to other machines: web pages over HTTP(S) (internet.h: fetching with the program's proxy
// setting and basic authentication; wininet_wrapper.h: a small HTTP client through the session's
// proxy with form posts; http_transfer.h: the one libcurl transfer both use; uri_support.h: splitting
// and encoding addresses), the user's answer when a web server asks for a login (credential_prompt.h,
// whose dialog lies in oauth_net/net/ui/), and for mail, TCP connections that speak TLS at once or
// after a STARTTLS command (tls_io_handler.h), the DNS servers of the machine and the MX records of
// a mail domain (dns_servers.h, dns_query.h).
//
// It assumes base below it (text, settings records, streams, the event loop and message box), libcurl
// for HTTP, OpenSSL 3 for the mail connections' TLS and glibc's resolver library for DNS, and nothing
// else of oauth_net. Every call blocks the calling thread until it is done or its time-out passes.
// Server certificates are always verified. Mail connection failures are raised as ENetError with a
// German text that names the peer.

#include "oauth_net/net/credential_prompt.h"
#include "oauth_net/net/dns_query.h"
#include "oauth_net/net/dns_servers.h"
#include "oauth_net/net/http_transfer.h"
#include "oauth_net/net/internet.h"
#include "oauth_net/net/net_errors.h"
#include "oauth_net/net/tls_io_handler.h"
#include "oauth_net/net/uri_support.h"
#include "oauth_net/net/wininet_wrapper.h"
