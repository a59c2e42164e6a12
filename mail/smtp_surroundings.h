#pragma once

#include <cstdint>

#include "base/program_settings.h"
#include "base/string_list.h"
#include "mail/oauth2_token_source.h"
#include "oauth_net/net/dns_servers.h"
#include "oauth_net/net/tls_io_handler.h"

namespace kv::mail {

// What an SMTP send takes from the program around it. The program fills it from its settings; a
// test points it at its own peers.
struct TSMTPSurroundings {
    base::TIdOpenSSLVersion TLSVersionMaximum = base::TIdOpenSSLVersion::Undefined;
    net::TTLSOptions TLSOptions;
    net::TDnsConfig DnsConfig;
    base::TStringList IgnoreDNS;
    std::uint16_t DirectDeliveryPort = 25;
    std::uint16_t ImplicitTLSPort = 465;
    IOAuth2TokenSource* OAuth2TokenSource = nullptr;  // none: no OAuth2 app is known
};

}  // namespace kv::mail
