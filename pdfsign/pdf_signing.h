#pragma once

#include <string>
#include <string_view>

namespace kv::pdfsign {

// The seller's PDF signature settings. SignatureCertificate names a certificate of the user's
// certificate folder by its issuer DN; SignaturePFXFile names a PKCS#12 file and, when set, wins.
// SignaturePassword is the PKCS#12 password or, as the settings dialog stores it, a reference to it
// in the program's secret store (see signature_password.h).
struct TPDFSigning {
    std::string SignatureLocation;
    std::string SignatureReason;
    std::string SignatureContactInfo;
    std::string SignatureCertificate;
    std::string SignaturePFXFile;
    std::string SignaturePassword;
    std::string SignatureTSA;
    bool lockAfterSigning = false;

    // Fills the record from its JSON object; an empty text clears every field. Keys that are
    // missing or of another kind leave their field cleared. Raises std::runtime_error on text that is
    // not a JSON object.
    void LoadFromJSON(std::string_view json);
    // {"SignatureLocation":"...",...,"lockAfterSigning":false}: all eight keys in field order, compact.
    std::string SaveToJSON() const;
    // True when a certificate source is set.
    bool IsSigningPossible() const;
    // The value of the "CN" / "E" part of SignatureCertificate (parts split at ",", names in any
    // letter case); empty when there is none.
    std::string GetCommonNameFromSignatureCertificate() const;
    std::string GetEMailAddressFromSignatureCertificate() const;

    bool operator==(const TPDFSigning&) const = default;
};

}  // namespace kv::pdfsign
