// PDFs to sign and the checks of their signatures by openssl, pdfsig and qpdf.
#include "tests/support/signed_pdf_check.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"

namespace kv::test {

namespace {
// Quotes a path as one shell word, so spaces do not split it; the path itself must hold no single
// quote.
std::string Q(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}
}  // namespace

// The text goes unescaped into a PDF string literal, so it must hold no backslash or unbalanced
// parenthesis.
std::string OnePagePDF(const std::string& text) {
    const std::string stream = "BT /F1 24 Tf 72 720 Td (" + text + ") Tj ET";
    // The order is fixed: the entry at index i becomes object i + 1, and references such as "5 0
    // R" (the font, index 4) and /Info 6 0 R count on it.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 "
        "R >> >> >>",
        "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Producer (Kalvora test) >>",
    };
    // The four bytes above 127 in the comment tell tools that the file is binary. Header and
    // comment take 15 bytes, so object 1 starts at offset 15.
    std::string pdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, so the offset points at the first digit of its "N 0
        // obj" line.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // The table counts the free entry 0 as well: six objects give "0 7", and /Size in the trailer
    // is the same 7.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        char entry[32];
        // Each entry must be exactly 20 bytes, with the space before the newline included, because
        // readers compute an entry's place from its number. Offset 15 gives "0000000015 00000 n ".
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R /Info 6 0 R /ID [<0123456789ABCDEF0123456789ABCDEF> "
           "<0123456789ABCDEF0123456789ABCDEF>] >>\n"
           "startxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

std::string OnePagePDFWithXRefStream(const std::filesystem::path& folder) {
    WriteWholeFile(folder / "plain.pdf", OnePagePDF());
    if (RunTool("qpdf",
                "--object-streams=generate " + Q(folder / "plain.pdf") + " " + Q(folder / "streams.pdf"))
            .ExitCode != 0)
        throw std::runtime_error("qpdf could not rewrite the test PDF");
    return ReadWholeFile(folder / "streams.pdf");
}

std::string ChromiumPrintedPDF(const std::filesystem::path& folder) {
    WriteWholeFile(folder / "page.html",
                   "<html><body><h1>Rechnung RE-1001</h1><p>Betrag 182,66 EUR</p></body></html>");
    // The profile lies in the test's folder, so the run neither reads nor changes the user's own
    // browser profile.
    if (RunTool("chromium-headless-shell",
                "--no-sandbox --disable-gpu --no-pdf-header-footer --user-data-dir=" + Q(folder / "profile") +
                    " --print-to-pdf=" + Q(folder / "page.pdf") + " " +
                    Q("file://" + (folder / "page.html").string()) + " 2>/dev/null")
            .ExitCode != 0)
        throw std::runtime_error("chromium-headless-shell could not print the test page");
    return ReadWholeFile(folder / "page.pdf");
}

std::string PDFWithAttachment(const std::string& pdf, const std::filesystem::path& folder) {
    WriteWholeFile(folder / "bare.pdf", pdf);
    WriteWholeFile(folder / "factur-x.xml", "<?xml version=\"1.0\"?><rsm:CrossIndustryInvoice/>");
    // The lone "--" ends the options of --add-attachment; what follows is the output file again.
    if (RunTool("qpdf", Q(folder / "bare.pdf") + " --object-streams=generate --add-attachment " +
                            Q(folder / "factur-x.xml") + " --mimetype=text/xml -- " +
                            Q(folder / "hybrid.pdf"))
            .ExitCode != 0)
        throw std::runtime_error("qpdf could not attach the invoice XML");
    return ReadWholeFile(folder / "hybrid.pdf");
}

TPDFSignatureParts LastSignature(const std::string& pdf) {
    // Searches from the end, since a further signature is appended to the file as an incremental
    // update.
    const size_t range = pdf.rfind("/ByteRange");
    if (range == std::string::npos) throw std::runtime_error("no signature");
    size_t a = 0, b = 0, c = 0, d = 0;
    // The second range must end exactly at the end of the file, so bytes appended after the last
    // signature raise here too.
    if (std::sscanf(pdf.c_str() + range, "/ByteRange [%zu %zu %zu %zu]", &a, &b, &c, &d) != 4 ||
        c + d != pdf.size())
        throw std::runtime_error("the byte range does not cover the file");
    TPDFSignatureParts parts;
    parts.SignedContent = pdf.substr(a, b) + pdf.substr(c, d);
    // The gap between the ranges is the hex string with its angle brackets, which are skipped.
    // With [0 100 300 50] the digits start at 101 and number 300 - 100 - 2 = 198, giving 99 bytes.
    // The count relies on the first range starting at 0.
    const std::string hex = pdf.substr(a + b + 1, c - b - 2);
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        parts.CMS += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    // DER: the outer SEQUENCE's own length tells where the padding begins.
    const auto* der = reinterpret_cast<const unsigned char*>(parts.CMS.data());
    size_t length = der[1];
    size_t header = 2;
    // A length byte below 0x80 is the length itself, after a header of 2 bytes. Otherwise its low
    // bits count the length bytes that follow: 30 82 05 DC has two, 0x05DC = 1500, so the header
    // is 4 bytes and 1504 bytes are kept.
    if (length & 0x80) {
        const size_t octets = length & 0x7F;
        length = 0;
        for (size_t i = 0; i < octets; ++i) length = (length << 8) | der[2 + i];
        header += octets;
    }
    parts.CMS.resize(header + length);
    return parts;
}

bool OpensslVerifies(const TPDFSignatureParts& signature, const std::filesystem::path& caCertificate,
                     const std::filesystem::path& folder) {
    WriteWholeFile(folder / "signature.der", signature.CMS);
    WriteWholeFile(folder / "content.bin", signature.SignedContent);
    // The signature is detached, so the content is passed in a file of its own; -binary keeps
    // openssl from converting its line ends, which would change the digest.
    return RunTool("openssl", "cms -verify -binary -inform DER -in " + Q(folder / "signature.der") +
                                  " -content " + Q(folder / "content.bin") + " -CAfile " + Q(caCertificate) +
                                  " -purpose any -out /dev/null 2>/dev/null")
               .ExitCode == 0;
}

std::string PrintCMS(const TPDFSignatureParts& signature, const std::filesystem::path& folder) {
    WriteWholeFile(folder / "signature.der", signature.CMS);
    return RunTool("openssl", "cms -cmsout -print -inform DER -in " + Q(folder / "signature.der")).Output;
}

std::string Pdfsig(const std::filesystem::path& file) {
    // Error messages are merged into the output, so a test sees them as well.
    return RunTool("pdfsig", Q(file) + " 2>&1").Output;
}

int QpdfCheck(const std::filesystem::path& file) {
    return RunTool("qpdf", "--check " + Q(file) + " >/dev/null 2>&1").ExitCode;
}

}  // namespace kv::test
