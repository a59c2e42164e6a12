#pragma once

#include <cstdint>
#include <string>

namespace kv::mail::outlook {

enum class TAccountType { atPOP3, atAOL, atHTTPMail, atIMAP };

// One mail account read from the mail program's profile. The POP3 fields hold the incoming
// server's data for IMAP accounts too. Holds passwords: never log or show a record.
struct TOEMailBox {
    std::string AccountName;
    std::string POP3Server, POP3UserName, POP3Password;
    std::uint32_t POP3Port = 0;
    bool POP3Secure = false;
    std::string SMTPServer, SMTPEmailAddress, SMTPUserName, SMTPPassword;
    bool SMTPAuth = false;
    std::uint32_t SMTPPort = 0;
    bool SMTPSecure = false;
    TAccountType AccountType = TAccountType::atPOP3;
    bool UseSMTPCredentials = false;
};

}  // namespace kv::mail::outlook
