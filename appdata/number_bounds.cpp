// The number fields' bounds, as the pages check them, and the sentence that refuses each.
#include "appdata/number_bounds.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <limits>
#include <string_view>

#include <nlohmann/json.hpp>

#include "appdata/base64.h"
#include "base/exceptions.h"

namespace kv::appdata {

namespace {

using base::TStringList;

struct TNumberBound {
    std::size_t WholeDigits;
    std::size_t FractionDigits;
    bool Negative;      // a "-" is allowed
    bool EmptyAllowed;  // nothing at all counts as no number given
    bool YesOrNo;       // a check box: only 0 or 1
};

constexpr std::size_t kAnyFraction = std::numeric_limits<std::size_t>::max();

// A whole number below one billion: the first numbers of the number range.
constexpr TNumberBound kFirstNumber{9, 0, false, true, false};
// Whole days below 1000, as the pages take them.
constexpr TNumberBound kDays{3, 0, false, true, false};
// A fee in euros and cents; the fee column (a double) keeps every such fee to the cent.
constexpr TNumberBound kFee{12, 2, false, false, false};
// What the pages read as a German number: 9 digits before and 6 after the comma.
constexpr TNumberBound kPageNumber{9, 6, true, true, false};
// A document's sums: many positions of the largest price add up to more digits than one price has,
// and a double still keeps them to the cent.
constexpr TNumberBound kSum{15, kAnyFraction, true, true, false};
// A row id: far below the largest id the file can give, so a posted id always leaves room for the
// rows after it, and exact in the pages' numbers (below 2^53). Empty or 0: no row yet.
constexpr TNumberBound kRowId{15, 0, false, true, false};
// A check box or a yes/no choice; empty is no choice made.
constexpr TNumberBound kYesOrNo{1, 0, false, true, true};

struct TBoundField {
    const char* Name;
    TNumberBound Bound;
    const char* Refusal;
};

const TBoundField kFields[] = {
    {"CompanyFirstInvoiceNumber", kFirstNumber,
     "Die Nummer vor der ersten Rechnung in Kalvora ist keine ganze Zahl von 0 bis 999.999.999."},
    {"CompanyFirstOfferNumber", kFirstNumber,
     "Die Nummer vor dem ersten Angebot in Kalvora ist keine ganze Zahl von 0 bis 999.999.999."},
    {"CompanyFirstCreditNoteNumber", kFirstNumber,
     "Die Nummer vor der ersten Gutschrift in Kalvora ist keine ganze Zahl von 0 bis 999.999.999."},
    {"TaxRate", kPageNumber,
     "Ein Steuersatz ist keine Zahl mit höchstens 9 Stellen vor und 6 Stellen nach dem Komma."},
    {"ReminderCharge", kFee,
     "Eine Mahngebühr ist kleiner als 0, zu groß, hat mehr als 2 Stellen nach dem Komma oder ist keine Zahl. "
     "Bitte einen Betrag von 0 bis 999.999.999.999,99 eingeben, z. B. 2,50."},
    {"ReminderDays", kDays, "Die Tage einer Mahnstufe sind keine ganze Zahl von 0 bis 999."},
    {"BuyerPaymentDueDays", kDays, "Das Zahlungsziel ist keine ganze Zahl von 0 bis 999 Tagen."},
    {"ProductPrice", kPageNumber,
     "Der Preis ist kein Betrag mit höchstens 9 Stellen vor und 6 Stellen nach dem Komma."},
    {"DocumentTotalAmount", kSum,
     "Ein Betrag des Dokuments hat mehr als 15 Stellen vor dem Komma oder ist keine Zahl."},
    {"DocumentNetTotalAmount", kSum,
     "Ein Betrag des Dokuments hat mehr als 15 Stellen vor dem Komma oder ist keine Zahl."},
    {"DocumentTaxTotalAmount", kSum,
     "Ein Betrag des Dokuments hat mehr als 15 Stellen vor dem Komma oder ist keine Zahl."},
    {"DocumentTotalAmountPaid", kSum,
     "Ein Betrag des Dokuments hat mehr als 15 Stellen vor dem Komma oder ist keine Zahl."},
    {"DocumentBuyersID", kRowId,
     "Die Datensatznummer des Kunden im Dokument ist keine ganze Zahl von 0 bis 999.999.999.999.999."},
    {"DocumentSeen", kYesOrNo,
     "Die Angabe, ob das Dokument angesehen wurde, ist weder 0 (nein) noch 1 (ja)."},
    {"BuyerActive", kYesOrNo, "Das Feld „aktiv“ des Kunden ist weder 0 (nein) noch 1 (ja)."},
    {"BuyerContactNewsletter", kYesOrNo,
     "Das Feld „erhält den Newsletter“ des Kunden ist weder 0 (nein) noch 1 (ja)."},
    {"ReminderActive", kYesOrNo, "Das Feld „Aktiv“ einer Mahnstufe ist weder 0 (nein) noch 1 (ja)."},
};

// The numbers of one position of a document, as the editor writes them.
const TBoundField kPositionFields[] = {
    {"Quantity", kPageNumber,
     "Die Menge einer Position ist keine Zahl mit höchstens 9 Stellen vor und 6 Stellen nach dem Komma."},
    {"Price", kPageNumber,
     "Der Einzelpreis einer Position ist kein Betrag mit höchstens 9 Stellen vor und 6 Stellen nach dem "
     "Komma."},
    {"TaxRate", kPageNumber,
     "Der Steuersatz einer Position ist keine Zahl mit höchstens 9 Stellen vor und 6 Stellen nach dem "
     "Komma."},
    {"NetAmount", kSum,
     "Der Betrag einer Position hat mehr als 15 Stellen vor dem Komma oder ist keine Zahl."},
};

// The numbers of a discount, surcharge or shipping entry; a percentage's amount may exceed what a
// price holds, as a sum may.
const TBoundField kAllowanceChargeFields[] = {
    {"Amount", kSum,
     "Der Betrag eines Rabatts, Zuschlags oder Versands hat mehr als 15 Stellen vor dem Komma oder ist keine "
     "Zahl."},
    {"BaseAmount", kSum,
     "Der Betrag eines Rabatts, Zuschlags oder Versands hat mehr als 15 Stellen vor dem Komma oder ist keine "
     "Zahl."},
    {"Percentage", kPageNumber,
     "Der Prozentsatz eines Rabatts, Zuschlags oder Versands ist keine Zahl mit höchstens 9 Stellen vor und "
     "6 "
     "Stellen nach dem Komma."},
    {"TaxRate", kPageNumber,
     "Der Steuersatz eines Rabatts, Zuschlags oder Versands ist keine Zahl mit höchstens 9 Stellen vor und 6 "
     "Stellen "
     "nach dem Komma."},
};

// The numbers of one line of a document's tax breakdown, as the editor writes them.
const TBoundField kTaxLineFields[] = {
    {"TaxRate", kPageNumber,
     "Der Steuersatz der Umsatzsteueraufstellung ist keine Zahl mit höchstens 9 Stellen vor und 6 Stellen "
     "nach dem Komma."},
    {"NetAmount", kSum,
     "Ein Betrag der Umsatzsteueraufstellung hat mehr als 15 Stellen vor dem Komma oder ist keine Zahl."},
    {"TaxAmount", kSum,
     "Ein Betrag der Umsatzsteueraufstellung hat mehr als 15 Stellen vor dem Komma oder ist keine Zahl."},
};

// The columns that hold a list of entries (Base64 of a JSON array of objects), the numbers of each,
// and the sentence for a text that is no such list.
struct TEntryListColumn {
    const char* Name;
    const TBoundField* Begin;
    const TBoundField* End;
    const char* Unreadable;
};

const TEntryListColumn kEntryListColumns[] = {
    {"DocumentPositions", std::begin(kPositionFields), std::end(kPositionFields),
     "Die Positionen des Dokuments sind keine lesbare Liste oder enthalten eine zu große Zahl."},
    {"DocumentAllowanceCharge", std::begin(kAllowanceChargeFields), std::end(kAllowanceChargeFields),
     "Die Rabatte und Zuschläge des Dokuments sind keine lesbare Liste oder enthalten eine zu große Zahl."},
    {"DocumentLogisticsServiceCharge", std::begin(kAllowanceChargeFields), std::end(kAllowanceChargeFields),
     "Die Versandkosten des Dokuments sind keine lesbare Liste oder enthalten eine zu große Zahl."},
    {"DocumentTaxStack", std::begin(kTaxLineFields), std::end(kTaxLineFields),
     "Die Umsatzsteueraufstellung des Dokuments ist keine lesbare Liste oder enthält eine zu große Zahl."},
};

bool AllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The text without the white space around it (blanks, tabs, line breaks), which the project file
// skips as well when it stores a number. Other control characters, a NUL among them, are no part
// of a number and stay, so they fail its bound.
std::string_view WithoutSpace(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// A plain decimal ("12", "-3.5", "+.5", "7."), no exponent, within the bound's digits; a yes/no
// field takes "0" or "1" only. One pass over the text, whatever its length.
bool KeepsBound(std::string_view text, const TNumberBound& bound) {
    std::string_view number = WithoutSpace(text);
    if (number.empty()) return bound.EmptyAllowed;
    if (bound.YesOrNo) return number == "0" || number == "1";
    if (number.starts_with('+') || (bound.Negative && number.starts_with('-'))) number.remove_prefix(1);
    const std::size_t point = number.find('.');
    if (point != std::string_view::npos && bound.FractionDigits == 0) return false;
    const std::string_view whole = number.substr(0, point), fraction = point == std::string_view::npos
                                                                           ? std::string_view()
                                                                           : number.substr(point + 1);
    return AllDigits(whole) && AllDigits(fraction) && whole.size() + fraction.size() > 0 &&
           whole.size() <= bound.WholeDigits && fraction.size() <= bound.FractionDigits;
}

// "TaxRate[]" is the array of "TaxRate".
std::string_view FieldName(std::string_view name) {
    if (name.ends_with("[]")) name.remove_suffix(2);
    return name;
}

const TBoundField* BoundOf(std::string_view name, const TBoundField* begin, const TBoundField* end) {
    for (const TBoundField* field = begin; field != end; ++field)
        if (base::SameTextIgnoreCase(name, field->Name)) return field;
    return nullptr;
}

// A number the JSON holds as a number (not as the editor's text) is taken as written: an exponent
// does not keep a bound. null is no number given; true, false, a list or an object is no number.
bool JsonKeepsBound(const nlohmann::json& value, const TNumberBound& bound) {
    if (value.is_string()) return KeepsBound(value.get<std::string>(), bound);
    if (value.is_number()) return KeepsBound(value.dump(), bound);
    if (value.is_null()) return bound.EmptyAllowed;
    return false;
}

// An empty column is no entries. Anything else must be a list of objects: a text the parser cannot
// take (not JSON, or a number past every double such as 1e400) would count for nothing in the
// documents' readers while its stored sums count elsewhere.
std::string EntryOutOfBounds(const std::string& entries, const TEntryListColumn& column) {
    if (WithoutSpace(entries).empty()) return {};
    const nlohmann::json list = nlohmann::json::parse(Base64DecodeString(entries), nullptr, false);
    if (!list.is_array()) return column.Unreadable;
    for (const nlohmann::json& entry : list) {
        if (!entry.is_object()) return column.Unreadable;
        for (const TBoundField* field = column.Begin; field != column.End; ++field) {
            const auto value = entry.find(field->Name);
            if (value != entry.end() && !JsonKeepsBound(*value, field->Bound)) return field->Refusal;
        }
    }
    return {};
}

}  // namespace

std::string NumberOutOfBounds(const TStringList& values) {
    for (int i = 0; i < values.Count(); ++i) {
        const std::string name = values.Names(i);
        const TEntryListColumn* entries = nullptr;
        for (const TEntryListColumn& column : kEntryListColumns)
            if (base::SameTextIgnoreCase(name, column.Name)) entries = &column;
        if (entries) {
            const std::string refusal = EntryOutOfBounds(values.ValueFromIndex(i), *entries);
            if (!refusal.empty()) return refusal;
            continue;
        }
        const TBoundField* field = BoundOf(FieldName(name), std::begin(kFields), std::end(kFields));
        if (!field) continue;
        const TStringList* rows = values.Entry(i).Nested.get();
        if (!rows) {
            if (!KeepsBound(values.ValueFromIndex(i), field->Bound)) return field->Refusal;
            continue;
        }
        for (int row = 0; row < rows->Count(); ++row)
            if (!KeepsBound(rows->ValueFromIndex(row), field->Bound)) return field->Refusal;
    }
    return {};
}

void RefuseNumbersOutOfBounds(const TStringList& values) {
    const std::string refusal = NumberOutOfBounds(values);
    if (!refusal.empty()) throw ENumberOutOfBounds(refusal);
}

void RefuseRowIdOutOfBounds(const std::string& id) {
    if (!KeepsBound(id, kRowId))
        throw ENumberOutOfBounds("Die Datensatznummer ist keine ganze Zahl von 0 bis 999.999.999.999.999.");
}

}  // namespace kv::appdata
