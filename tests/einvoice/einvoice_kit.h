#pragma once

// The official e-invoice rules (../shared/einvoice/validate beside the source tree: EN 16931 and
// XRechnung 3 Schematron, CII XSD) for tests. The kit is not part of the repository; where it is
// absent the check is skipped with a message, and every other check of a test still runs.

#include <string>

namespace kv::test {

// The kit's validate script, or empty when there is none.
std::string EInvoiceKitValidator();

struct TEInvoiceVerdict {
    bool Checked = false;  // false: the kit is absent, nothing was said about the file
    bool Passed = false;
    std::string Report;  // the kit's findings, last line PASS or FAIL ...
};

// Checks an XML or hybrid PDF file; xrechnung adds the XRechnung 3 rules.
TEInvoiceVerdict CheckEInvoiceWithKit(const std::string& file, bool xrechnung);

}  // namespace kv::test

// Expects the file to pass the official rules; prints a note instead when the kit is absent.
#define KV_EXPECT_EINVOICE_PASSES(file, xrechnung)                                                     \
    do {                                                                                               \
        ::kv::test::TEInvoiceVerdict verdict_ = ::kv::test::CheckEInvoiceWithKit((file), (xrechnung)); \
        if (!verdict_.Checked)                                                                         \
            std::cout << "[   NOTE   ] official e-invoice rules skipped: ../shared/einvoice/validate " \
                         "not found\n";                                                                \
        else                                                                                           \
            EXPECT_TRUE(verdict_.Passed) << (file) << "\n" << verdict_.Report;                         \
    } while (false)
