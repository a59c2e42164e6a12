#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace kv::base {

// Where the S/MIME signing certificate comes from: the certificate store (found by the sender's
// address) or a PKCS#12 file.
enum class TSMIMECertificate : std::uint8_t { smimeWindows, smimePFXFile };

struct TSMIMESettings {
    bool SignOutgoingMessages = false;
    bool SendSMIMEMessageAsPlainText = false;  // detached signature: the text stays readable
    bool SMIMEConfirmationRequired = false;
    TSMIMECertificate SMIMECertificate = TSMIMECertificate::smimeWindows;
    std::string PFXFileName;
    std::string PFXPrivatePassword;
};

// Where the DKIM private key comes from: the text of the settings or a key file.
enum class TDomainKeyPrivateKeySettings : std::uint8_t { privateKeyText, privateKeyFile };

struct TDomainKeySettings {
    bool AddDomainKeySignature = false;
    std::string DomainKeySelector;
    TDomainKeyPrivateKeySettings DomainKeyPrivateKeySettings = TDomainKeyPrivateKeySettings::privateKeyText;
    std::string PrivateKeyText;
    std::string PrivateKeyFile;
    std::string PrivateKeyPasswordOptionally;  // empty for a key that is not encrypted
};

enum class TMailPriority : std::uint8_t { mpNormal, mpHigh, mpHighest, mpLow, mpLowest };

enum class TProxySetting : std::uint8_t { proxyNoProxy, proxyWinINet, proxyManual };

struct TProxySettings {
    TProxySetting ProxySetting = TProxySetting::proxyNoProxy;
    std::string ProxyServer;
    std::int32_t ProxyPort = 0;
    std::string ProxyUserName;
    std::string ProxyPassword;
};

// One column of a server-side DataTables list: the SQL expression, the key of the column in the
// reply rows, and the name of a formatter (carried; no list sets one).
class TDatatablesHelperObject {
public:
    TDatatablesHelperObject(std::string db, std::string dt, std::string formatter)
        : db(std::move(db)), dt(std::move(dt)), formatter(std::move(formatter)) {}

    std::string db;
    std::string dt;
    std::string formatter;
};

// The reminder states in their order; the default reminder levels are made from them.
inline constexpr std::array<std::string_view, 7> ReminderStates = {
    "Reminder", "Reminder1", "Reminder2", "Reminder3", "DebtCollection", "ReminderNotice", "Irrecoverable"};

// The product's copyright line; "%s" takes the current year.
inline constexpr std::string_view CopyrightFormat = "Copyright © %s Harnwick Software";

// The UI folder (kv_web beside the program, with a trailing "/"). The main window sets it once while
// it is created, before any page is served.
inline std::string UIRootFolder;

}  // namespace kv::base
