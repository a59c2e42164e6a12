#pragma once

#include <filesystem>
#include <string>

namespace kv::test {

// A one-page PDF with a classic cross-reference table, written by hand (offsets computed).
std::string OnePagePDF(const std::string& text = "Rechnung 1");
// The same document with object and cross-reference streams, rewritten by qpdf.
std::string OnePagePDFWithXRefStream(const std::filesystem::path& folder);

// A page printed by chromium-headless-shell, as the program prints its documents.
std::string ChromiumPrintedPDF(const std::filesystem::path& folder);
// The PDF with factur-x.xml attached by qpdf (object streams, as hybrid e-invoices are written).
std::string PDFWithAttachment(const std::string& pdf, const std::filesystem::path& folder);

// The last signature of a signed PDF, read from its /ByteRange and /Contents.
struct TPDFSignatureParts {
    std::string SignedContent;  // the bytes the byte range covers
    std::string CMS;            // DER, trailing zero padding removed
};
TPDFSignatureParts LastSignature(const std::string& pdf);

// `openssl cms -verify` of the signature against the CA certificate: true when it verifies.
bool OpensslVerifies(const TPDFSignatureParts& signature, const std::filesystem::path& caCertificate,
                     const std::filesystem::path& folder);
// `openssl cms -cmsout -print` of the signature.
std::string PrintCMS(const TPDFSignatureParts& signature, const std::filesystem::path& folder);
// pdfsig's output for the file; qpdf --check's exit code.
std::string Pdfsig(const std::filesystem::path& file);
int QpdfCheck(const std::filesystem::path& file);

}  // namespace kv::test
