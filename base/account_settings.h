#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/oauth2_types.h"

namespace kv::base {

// The sender's mail account, as the mail dispatcher consumes it.
struct TAccountSettings {
    std::string SenderName;
    std::string SenderEMailAddress;
    std::string ReplyToEMailAddress;  // empty for none
    std::string CcEMailAddresses;
    bool useOutlook = false;
    TMailSendReceiveAuthVariants OutboxAuthVariant = TMailSendReceiveAuthVariants::msrAuthDefault;
    TOAuth2AppID OutboxOAuth2AppID;  // the account's OAuth2 app when it logs in with OAuth2
    std::string SMTPServer;          // empty: deliver directly to the recipients' mail servers
    std::int32_t SMTPPort = 25;
    bool SMTPAuth = false;
    std::string SMTPUsername;
    std::string SMTPPassword;
    bool SMTPUseSSL = false;
    bool SignEMail = false;
    // Hex SHA-256 fingerprint of the one server certificate to trust instead of the system's trust
    // store (a server with a certificate of its own making); empty: the trust store decides.
    std::string SMTPServerCertificateSHA256;

    // Fills the record from a JSON object whose keys are the field names. The text may be ordinary
    // text or text whose characters are the JSON's UTF-8 bytes. Raises nothing: the record is cleared
    // first (port 25), and an absent key or a value of the wrong kind leaves its field cleared.
    // "OutboxAuthVariant" "0" means user name and password; any other text, also none at all,
    // means OAuth2 with that text as the app id.
    void LoadFromJSON(std::string_view jsonString);
};

}  // namespace kv::base
