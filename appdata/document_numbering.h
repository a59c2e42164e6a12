#pragma once

#include <cstdint>
#include <string>

namespace kv::appdata {

// The next free document number for a new, copied or finalised document. Numbers count on from the
// seller's first number past every non-draft document of the type (every offer for offers); drafts
// of invoices and credit notes get "Draft_" in front. Raises when the format cannot give a new
// number, and base::EConvertError when buyerID is no integer.
std::string NextDocumentNumber(const std::string& documentType, const std::string& buyerID,
                               const std::string& documentDate, const std::string& documentState);

// The number format filled in: [Number], [InternalBuyerNumber], [Year], [Month], [Day], any case,
// no padding. An empty result gives the bare number.
std::string FormatDocumentNumber(const std::string& format, std::int64_t number,
                                 const std::string& buyerNumber, int year, int month, int day);

}  // namespace kv::appdata
