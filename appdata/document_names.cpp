// German display names of document types and states.
#include "appdata/document_names.h"

#include <utility>

namespace kv::appdata {

namespace {

using TNamePair = std::pair<const char*, const char*>;

// Translates stored document types and states into the German words shown to the user, by scanning
// one of two fixed tables from the front until a key matches.
constexpr TNamePair kTypeNames[] = {{"Invoice", "Rechnung"},
                                    {"Offer", "Angebot"},
                                    {"CreditNote", "Gutschrift"},
                                    {"DeliveryNote", "Lieferschein"}};

// Keys must stay unique within a table, since a second entry with the same key would never be
// reached.
constexpr TNamePair kStateNames[] = {{"Draft", "Entwurf"},
                                     {"Open", "offen"},
                                     {"Paid", "bezahlt"},
                                     {"Reminder", "Zahlungserinnerung"},
                                     {"Reminder1", "Mahnstufe 1"},
                                     {"Reminder2", "Mahnstufe 2"},
                                     {"Reminder3", "Mahnstufe 3"},
                                     {"DebtCollection", "Inkasso"},
                                     {"ReminderNotice", "Mahnbescheid"},
                                     {"Irrecoverable", "Uneinbringlich"},
                                     {"Canceled", "Storniert"}};

// The array is taken by reference so that its length N is deduced; entries can be added without a
// count to keep in step.
template <std::size_t N>
std::string Lookup(const TNamePair (&table)[N], const std::string& key) {
    // The comparison is between a std::string and a C string, so it goes by content.
    for (const auto& [value, name] : table)
        if (key == value) return name;
    // An empty key ends here too, as no entry has one.
    return {};
}

}  // namespace

std::string DocumentTypeDisplayName(const std::string& documentType) {
    return Lookup(kTypeNames, documentType);
}

std::string DocumentStateDisplayName(const std::string& documentState) {
    return Lookup(kStateNames, documentState);
}

}  // namespace kv::appdata
