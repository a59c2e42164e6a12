#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace kv::pdfsign {

// The PDF cannot be read (not a PDF, damaged beyond qpdf's repair, encrypted, no page).
struct EPDFUnreadable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What the signature dictionary and the document's security store receive.
struct TSignatureFields {
    std::string SigningTime;  // PDF date, "D:20261213214000+00'00'"
    std::string Location, Reason, ContactInfo;
    bool Certify = false;             // DocMDP: no changes allowed after signing
    size_t ContentsCapacity = 16384;  // bytes the CMS may take
    // Validation data for the document security store (DER); none: no store is written.
    std::vector<std::string> Certificates;
    std::vector<std::string> OCSPResponses;
};

// The original PDF with an incremental update appended: the signature dictionary with a zero-filled
// /Contents placeholder and its /ByteRange already filled in, an invisible signature field on the
// first page, the catalog (AcroForm with SigFlags 3, DocMDP permissions, security store) and a
// cross-reference section of the same kind as the original's. The original bytes stay untouched.
struct TSignatureUpdate {
    std::string Bytes;
    size_t ContentsOffset = 0;  // of the "<" of /Contents
    size_t ContentsLength = 0;  // including "<" and ">"

    // The bytes the signature covers: everything but the /Contents string.
    std::string SignedBytes() const;
    // Writes the DER signature as hex into the placeholder; false when it does not fit.
    bool PlaceSignature(const std::string& der);
};

// Raises EPDFUnreadable when the original cannot be read.
TSignatureUpdate AppendSignatureUpdate(const std::string& original, const TSignatureFields& fields);

// A PDF text string: (literal) for printable ASCII, else <FEFF...> UTF-16BE hex.
std::string PDFTextString(const std::string& utf8);

}  // namespace kv::pdfsign
