#pragma once

// A project file with the documents the e-invoice tests and the benchmark make e-invoices of, stored
// the way the pages store them (docs/document-data.md): texts HTML-encoded, JSON columns as Base64,
// totals as the editor computes them.

#include <cstdint>
#include <map>
#include <string>

namespace kv::test {

struct TEInvoiceFixture {
    std::string ProjectFile;
    // Record numbers by name: "standard19", "mixed", "creditnote", "reversecharge", "exempt",
    // "xrechnung", "directdebit", "rounding", "zerorated", "intracommunity", "notsubject", "mismatch",
    // "offer", "reversechargenovat", "xrechnungcard", "xrechnungnomail", "smallbusiness".
    std::map<std::string, std::int64_t> Documents;
};

// Creates the project file (it must not exist) with the program's own schema and fills it.
TEInvoiceFixture CreateEInvoiceFixture(const std::string& projectFile);

}  // namespace kv::test
