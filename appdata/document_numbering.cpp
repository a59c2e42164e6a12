// The next free document number of a type, counted on from the seller's first number.
#include "appdata/document_numbering.h"

#include <charconv>
#include <ctime>

#include "appdata/app_services.h"
#include "appdata/db_handler.h"
#include "appdata/number_bounds.h"
#include "base/exceptions.h"

namespace kv::appdata {

namespace {

// Builds a candidate from the count of stored documents plus the seller's first number, lays it
// out through FormatDocumentNumber and counts up until no row of Documents carries it. The
// document type picks the seller settings to read, while the buyer's customer number and the
// document date fill the placeholders. Nothing is reserved here: a number is taken only once the
// caller has saved a document with it, so the same call repeated before that save gives the same
// number.
struct TNumberSettings {
    const char* FirstNumber;
    const char* Format;
};

// The comparison is exact, and a type other than these two names falls through to the invoice
// settings.
TNumberSettings SettingsFor(const std::string& documentType) {
    if (documentType == "Offer") return {"CompanyFirstOfferNumber", "CompanyOfferNumberFormat"};
    if (documentType == "CreditNote")
        return {"CompanyFirstCreditNoteNumber", "CompanyCreditNoteNumberFormat"};
    return {"CompanyFirstInvoiceNumber", "CompanyInvoiceNumberFormat"};
}

// True only when the whole text is one number: "3x" stops before the x and fails the end check, a
// leading blank or plus sign is refused, and too many digits give a range error. value may have
// been written even when the result is false, as 3 is for "3x".
bool ParseInt64(const std::string& text, std::int64_t& value) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// The first number as stored. One the settings page would refuse counts as 0, as an empty one does:
// a project of an older version may hold an infinite or a 20-digit number there, which no running
// number can be counted on from.
std::int64_t FirstNumberOf(const char* setting, const std::string& stored) {
    std::int64_t number = 0;
    if (!NumberOutOfBounds(base::TStringList{std::string(setting) + "=" + stored}).empty()) return 0;
    return ParseInt64(stored, number) ? number : 0;
}

// Year, month and day of "YYYY-MM-DD"; a text that is no date counts as today.
void SplitDate(const std::string& date, int& year, int& month, int& day) {
    // Reads by fixed position, so whatever follows the tenth character, such as a time, is
    // ignored.
    auto number = [&](std::size_t at, std::size_t length, int& out) {
        std::int64_t value = 0;
        if (date.size() < at + length || !ParseInt64(date.substr(at, length), value)) return false;
        out = static_cast<int>(value);
        return true;
    };
    // One bad part discards all three: "2025-13-01" gives today's full date, not the year 2025
    // with another month.
    if (number(0, 4, year) && number(5, 2, month) && number(8, 2, day) && month >= 1 && month <= 12 &&
        day >= 1 && day <= 31)
        return;
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // std::tm counts years from 1900 and months from 0.
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
}

}  // namespace

std::string NextDocumentNumber(const std::string& documentType, const std::string& buyerID,
                               const std::string& documentDate, const std::string& documentState) {
    TDbHandler& db = Main().DbHandler();
    const std::string prefix = documentState == "Draft" && documentType != "Offer" ? "Draft_" : "";
    const TNumberSettings settings = SettingsFor(documentType);

    std::int64_t buyer = 0;
    std::string trimmedBuyer = buyerID;
    // For a buyerID of blanks only, the search gives npos and the erase empties the text; the next
    // line then erases from npos + 1, which is 0. ParseInt64 refuses the empty text and the call
    // raises.
    trimmedBuyer.erase(0, trimmedBuyer.find_first_not_of(' '));
    trimmedBuyer.erase(trimmedBuyer.find_last_not_of(' ') + 1);
    if (!ParseInt64(trimmedBuyer, buyer))
        throw base::EConvertError("'" + buyerID + "' ist kein gültiger Integerwert");
    const std::string buyerNumber = db.GetBuyerSetting("BuyerinternalCustomerId", buyer);

    const std::int64_t count = documentType == "Offer"
                                   ? db.CountInTable("Documents", "DocumentType", documentType)
                                   : db.DocumentNumberCountInTable("Documents", "DocumentType",
                                                                   "DocumentState", documentType, "Draft");
    const std::int64_t firstNumber =
        FirstNumberOf(settings.FirstNumber, db.GetSellerSetting(settings.FirstNumber));
    const std::string format = db.GetSellerSetting(settings.Format);
    int year, month, day;
    SplitDate(documentDate, year, month, day);

    std::string previous;
    // With a first number of 1000, two open invoices and one draft, the count is 2 and the first
    // attempt gives 1003.
    for (std::int64_t attempt = 1;; ++attempt) {
        std::string candidate = prefix + FormatDocumentNumber(format, count + firstNumber + attempt,
                                                              buyerNumber, year, month, day);
        // A format without [Number] gives the same text on each attempt, so a repeat means that
        // counting on cannot help and the loop would not end. The first attempt cannot match the
        // empty previous, because FormatDocumentNumber does not return an empty text.
        if (candidate == previous)
            throw base::Exception(
                "Die Nummer des Dokuments kann nicht eindeutig vergeben werden. "
                "Prüfen Sie unter \"Meine Firma\" die "
                "Bildung der Rechnungsnummer.");
        // Looks through documents of all types, so an invoice cannot get a number that a credit
        // note already has.
        if (db.CountInTable("Documents", "DocumentNumber", candidate) == 0) return candidate;
        previous = candidate;
    }
}

}  // namespace kv::appdata
