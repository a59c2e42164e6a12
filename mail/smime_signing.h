#pragma once

#include <string>

#include "base/shared_records.h"
#include "base/stream.h"

namespace kv::mail {

// Error codes of SignMessage.
inline constexpr int SMIMEErrorGetSignedMessage = 895;
inline constexpr int SMIMEErrorSigning = 896;
inline constexpr int SMIMEErrorPFXFile = 897;
inline constexpr int SMIMEErrorNoCertificate = 898;
inline constexpr int SMIMEErrorInitialization = 899;

// S/MIME signing of finished messages with the sender's certificate: from the user's certificate
// folder found by the sender's address, or from the PKCS#12 file of the settings.
class TSMIMEClass {
public:
    std::string CertificateFolder;  // the user's certificate folder unless set

    TSMIMEClass();

    // Signs the message in stream in place (detached multipart/signed or opaque pkcs7-mime) and
    // leaves it at position 0. The signed content is the message's own content part with its line
    // breaks made CR LF, exactly the bytes that are sent. Returns true without a change when
    // signing is off; false with errorCode set (897 PFX file, 898 no certificate, 896 signing,
    // 895 writing), or with errorCode unchanged when the stream is no MIME message.
    bool SignMessage(const base::TSMIMESettings& settings, const std::string& senderEMailAddress,
                     base::TMemoryStream& stream, int& errorCode);

    bool CertForEMailAddressInstalled(const std::string& eMailAddress);
    bool IsPFXFileLoadable(const std::string& fileName, const std::string& password);
};

}  // namespace kv::mail
