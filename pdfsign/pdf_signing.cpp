// The seller's PDF signature settings and their JSON form.
#include "pdfsign/pdf_signing.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace kv::pdfsign {

namespace {

using nlohmann::ordered_json;

// Turns the seller's signature settings into compact JSON and back, and reads single parts out of
// the stored issuer DN. Loading resets the record first and then copies just the keys whose JSON
// type fits, so saving and loading again gives an equal record as long as the texts are valid
// UTF-8. Both DN getters go through one scanner, which splits at commas, trims each piece and
// compares part names without regard to letter case.
std::string Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// The casts to unsigned char are needed because std::tolower is undefined for negative values,
// which UTF-8 bytes give where char is signed.
bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The first matching part wins. For "CN= Max Muster , O=Muster GmbH" and "CN" the first piece
// trims to "CN= Max Muster", "=" is found at 2, and the rest trims to "Max Muster".
std::string DNPart(const std::string& dn, std::string_view name) {
    size_t start = 0;
    while (start <= dn.size()) {
        size_t end = dn.find(',', start);
        if (end == std::string::npos) end = dn.size();
        const std::string part = Trim(std::string_view(dn).substr(start, end - start));
        const auto equals = part.find('=');
        if (equals != std::string::npos && SameLetters(Trim(part.substr(0, equals)), name))
            return Trim(part.substr(equals + 1));
        // After the last part this makes start one more than dn.size(), which ends the loop; an
        // empty dn therefore takes one pass and finds nothing.
        start = end + 1;
    }
    return {};
}

}  // namespace

void TPDFSigning::LoadFromJSON(std::string_view json) {
    *this = {};
    if (Trim(json).empty()) return;
    // With exceptions switched off, a syntax error yields a discarded value that is no object, so
    // broken text and a valid array meet the same throw below. The record is already cleared by
    // then.
    const ordered_json object = ordered_json::parse(json, nullptr, false);
    if (!object.is_object()) throw std::runtime_error("The PDF signature settings are no JSON object.");
    auto text = [&](const char* key, std::string& field) {
        if (auto found = object.find(key); found != object.end() && found->is_string())
            field = found->get<std::string>();
    };
    text("SignatureLocation", SignatureLocation);
    text("SignatureReason", SignatureReason);
    text("SignatureContactInfo", SignatureContactInfo);
    text("SignatureCertificate", SignatureCertificate);
    text("SignaturePFXFile", SignaturePFXFile);
    text("SignaturePassword", SignaturePassword);
    text("SignatureTSA", SignatureTSA);
    if (auto found = object.find("lockAfterSigning"); found != object.end() && found->is_boolean())
        lockAfterSigning = found->get<bool>();
}

std::string TPDFSigning::SaveToJSON() const {
    // ordered_json keeps insertion order, so the order of these assignments is the key order of
    // the output.
    ordered_json object;
    object["SignatureLocation"] = SignatureLocation;
    object["SignatureReason"] = SignatureReason;
    object["SignatureContactInfo"] = SignatureContactInfo;
    object["SignatureCertificate"] = SignatureCertificate;
    object["SignaturePFXFile"] = SignaturePFXFile;
    object["SignaturePassword"] = SignaturePassword;
    object["SignatureTSA"] = SignatureTSA;
    object["lockAfterSigning"] = lockAfterSigning;
    // Texts that are not UTF-8 are kept as far as they go rather than refused.
    return object.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

bool TPDFSigning::IsSigningPossible() const {
    return !SignatureCertificate.empty() || !SignaturePFXFile.empty();
}

std::string TPDFSigning::GetCommonNameFromSignatureCertificate() const {
    return DNPart(SignatureCertificate, "CN");
}

std::string TPDFSigning::GetEMailAddressFromSignatureCertificate() const {
    return DNPart(SignatureCertificate, "E");
}

}  // namespace kv::pdfsign
