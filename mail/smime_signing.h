#pragma once

#include <string>

#include "base/shared_records.h"
#include "base/stream.h"

namespace kv::mail {

// Error codes of AddDomainKeySignature.
inline constexpr int DKIMErrorPrivateKey = 860;
inline constexpr int DKIMErrorSigning = 861;

// Error codes of SignMessage.
inline constexpr int SMIMEErrorGetSignedMessage = 895;
inline constexpr int SMIMEErrorSigning = 896;
inline constexpr int SMIMEErrorPFXFile = 897;
inline constexpr int SMIMEErrorNoCertificate = 898;
inline constexpr int SMIMEErrorInitialization = 899;

// S/MIME signing of finished messages with the sender's certificate: from the user's certificate
// folder found by the sender's address, or from the PKCS#12 file of the settings. Beside it DKIM
// signing and the removal of a signature layer from a received message.
class TSMIMEClass {
public:
    std::string CertificateFolder;  // the user's certificate folder unless set

    TSMIMEClass();

    // Signs the message in stream in place (detached multipart/signed or opaque pkcs7-mime) and
    // leaves it at position 0. The signed content is the message's own content part with its line
    // breaks made CR LF, exactly the bytes that are sent. Returns true without a change when
    // signing is off; false with errorCode set (897 PFX file, 898 no certificate, 896 signing,
    // 895 writing), or with errorCode unchanged when the stream is no MIME message.
    // addBCcHeaderEMailAddresses is taken and never written: the stream is sent as it is to every
    // recipient, so a "BCc:" line in it would show the blind copies to all of them. Blind copies
    // belong in the envelope only.
    bool SignMessage(const base::TSMIMESettings& settings, const std::string& senderEMailAddress,
                     base::TMemoryStream& stream, int& errorCode,
                     const std::string& addBCcHeaderEMailAddresses);

    bool CertForEMailAddressInstalled(const std::string& eMailAddress);
    bool IsPFXFileLoadable(const std::string& fileName, const std::string& password);

    // True when the DKIM private key of the settings (text or file, with the optional password)
    // reads as an RSA or Ed25519 key.
    bool IsDKimPrivateKeyLoadable(const base::TDomainKeySettings& domainKeySettings);
    // Puts a DKIM-Signature field (relaxed/relaxed, the settings' selector, d=domain) in front of
    // the message in stream and leaves it at position 0; its line breaks are made CR LF first, as
    // they are sent. additionalHeaderForSigning names one more header field to sign besides the
    // usual ones, listed once whatever its letter case. False with errorCode 860 when the key does
    // not load, 861 when signing fails; the stream is then unchanged.
    bool AddDomainKeySignature(const base::TDomainKeySettings& domainKeySettings, const std::string& domain,
                               base::TMemoryStream& stream, int& errorCode,
                               const std::string& additionalHeaderForSigning);

    // True when the message in stream has a signed part (multipart/signed or signed pkcs7-mime)
    // anywhere; false also when it is no MIME message.
    bool ContainsSignedParts(base::TMemoryStream& stream);
    // Replaces a signed message, as received over SMTP (dot-stuffed lines are taken back first), by
    // its content without the signature layers and leaves it at position 0. The signature is not
    // checked. False with the stream unchanged when the message is no MIME message or has no
    // signed part.
    bool UnwrapSignedPart(base::TMemoryStream& stream);
};

}  // namespace kv::mail
