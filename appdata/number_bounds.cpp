// The number fields' bounds, as the pages check them, and the sentence that refuses each.
#include "appdata/number_bounds.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <limits>
#include <string_view>

#include <nlohmann/json.hpp>

#include "appdata/base64.h"
#include "appdata/text_values.h"
#include "base/exceptions.h"

namespace kv::appdata {

namespace {

using base::TStringList;

struct TNumberBound {
    std::size_t WholeDigits;
    std::size_t FractionDigits;
    bool Negative;      // a "-" is allowed
    bool EmptyAllowed;  // nothing at all counts as no number given
};

constexpr std::size_t kAnyFraction = std::numeric_limits<std::size_t>::max();

// A whole number below one billion: the first numbers of the number range.
constexpr TNumberBound kFirstNumber{9, 0, false, true};
// Whole days below 1000, as the pages take them.
constexpr TNumberBound kDays{3, 0, false, true};
// A fee in euros and cents; the fee column (a double) keeps every such fee to the cent.
constexpr TNumberBound kFee{12, 2, false, false};
// What the pages read as a German number: 9 digits before and 6 after the comma.
constexpr TNumberBound kPageNumber{9, 6, true, true};
// A document's sums: many positions of the largest price add up to more digits than one price has,
// and a double still keeps them to the cent.
constexpr TNumberBound kSum{15, kAnyFraction, true, true};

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

// The columns that hold a list of entries (Base64 of a JSON array of objects) and the numbers of each.
struct TEntryListColumn {
    const char* Name;
    const TBoundField* Begin;
    const TBoundField* End;
};

const TEntryListColumn kEntryListColumns[] = {
    {"DocumentPositions", std::begin(kPositionFields), std::end(kPositionFields)},
    {"DocumentAllowanceCharge", std::begin(kAllowanceChargeFields), std::end(kAllowanceChargeFields)},
    {"DocumentLogisticsServiceCharge", std::begin(kAllowanceChargeFields), std::end(kAllowanceChargeFields)},
};

bool AllDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A plain decimal ("12", "-3.5", "+.5", "7."), no exponent, within the bound's digits. One pass over
// the text, whatever its length.
bool KeepsBound(const std::string& text, const TNumberBound& bound) {
    const std::string trimmed = Trim(text);
    std::string_view number = trimmed;
    if (number.empty()) return bound.EmptyAllowed;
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
// or a value no double holds does not keep a bound.
bool KeepsBound(const nlohmann::json& value, const TNumberBound& bound) {
    if (value.is_string()) return KeepsBound(value.get<std::string>(), bound);
    if (value.is_number_float() || value.is_number_integer() || value.is_number_unsigned())
        return KeepsBound(value.dump(), bound);
    return true;
}

std::string EntryOutOfBounds(const std::string& entries, const TEntryListColumn& column) {
    const nlohmann::json list = nlohmann::json::parse(Base64DecodeString(entries), nullptr, false);
    if (!list.is_array()) return {};
    for (const nlohmann::json& entry : list) {
        if (!entry.is_object()) continue;
        for (const TBoundField* field = column.Begin; field != column.End; ++field) {
            const auto value = entry.find(field->Name);
            if (value != entry.end() && !KeepsBound(*value, field->Bound)) return field->Refusal;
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
    if (!refusal.empty()) throw base::Exception(refusal);
}

}  // namespace kv::appdata
