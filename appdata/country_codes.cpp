// Country names and codes in English or German turned into ISO 3166-1 alpha-2 codes.
#include "appdata/country_codes.h"

#include <cstdint>
#include <cstring>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "appdata/ansi_file.h"
#include "base/case_mapping.h"

namespace kv::appdata {

namespace {

constexpr const char* kCountriesFile = "/usr/share/iso-codes/json/iso_3166-1.json";
constexpr const char* kGermanNamesFile = "/usr/share/locale/de/LC_MESSAGES/iso_3166-1.mo";

// Used both to build the table and to look it up, so the two must normalise alike: " France\t"
// becomes "france", and text of blanks alone becomes empty.
std::string Key(const std::string& text) {
    std::string key = base::LowerCaseText(text);
    key.erase(0, key.find_first_not_of(" \t"));
    key.erase(key.find_last_not_of(" \t") + 1);
    return key;
}

// The translations of a gettext catalogue: original text -> translated text.
std::unordered_map<std::string, std::string> ReadCatalogue(const std::string& bytes) {
    std::unordered_map<std::string, std::string> translations;
    // Copies the four bytes because an offset need not be aligned; a read past the end gives 0.
    auto word = [&](std::size_t at, bool swap) -> std::uint32_t {
        if (at + 4 > bytes.size()) return 0;
        std::uint32_t value;
        std::memcpy(&value, bytes.data() + at, 4);
        return swap ? __builtin_bswap32(value) : value;
    };
    const std::uint32_t magic = word(0, false);
    if (magic != 0x950412de && magic != 0xde120495) return translations;
    // The magic number reads reversed when the catalogue was written in the other byte order;
    // every later word is then swapped.
    const bool swap = magic == 0xde120495;
    const std::uint32_t count = word(8, swap), originals = word(12, swap), translated = word(16, swap);
    // Each table entry is 8 bytes, length then offset, so entry 2 starts 16 bytes into its table.
    // The sum is taken in 64 bits so that a large length cannot wrap past the bounds check.
    auto text = [&](std::uint32_t table, std::uint32_t i) -> std::string {
        const std::uint32_t length = word(table + 8 * i, swap), offset = word(table + 8 * i + 4, swap);
        return offset + std::uint64_t{length} <= bytes.size() ? bytes.substr(offset, length) : std::string();
    };
    for (std::uint32_t i = 0; i < count && originals + 8 * i + 8 <= bytes.size(); ++i)
        translations[text(originals, i)] = text(translated, i);
    return translations;
}

// Codes are assigned and replace an equal key, while names go in by try_emplace and never displace
// an earlier entry.
std::unordered_map<std::string, std::string> LoadCountryKeys() {
    std::unordered_map<std::string, std::string> keys;
    try {
        std::unordered_map<std::string, std::string> german;
        try {
            german = ReadCatalogue(LoadFileAsAnsiString(kGermanNamesFile));
        } catch (const std::exception&) {
            // English names and codes still work.
        }
        const nlohmann::json data = nlohmann::json::parse(LoadFileAsAnsiString(kCountriesFile));
        for (const auto& country : data.at("3166-1")) {
            const std::string code = country.at("alpha_2");
            keys[Key(code)] = code;
            // A country without this field writes the empty key, which is removed at the end.
            keys[Key(country.value("alpha_3", ""))] = code;
            for (const char* field : {"name", "official_name", "common_name"}) {
                const std::string name = country.value(field, "");
                if (name.empty()) continue;
                keys.try_emplace(Key(name), code);
                // Looked up by the unchanged English name, since the catalogue is keyed by its
                // original texts, not by Key.
                if (auto found = german.find(name); found != german.end() && !found->second.empty())
                    keys.try_emplace(Key(found->second), code);
            }
        }
    } catch (const std::exception&) {
        // An error midway drops the entries read so far, so the table is complete or empty.
        keys.clear();
    }
    // Without this, empty or blank text could find a country.
    keys.erase("");
    return keys;
}

}  // namespace

std::string CountryCodeFromText(const std::string& text) {
    // Loaded on the first call and kept until the program ends, even when loading failed and the
    // table is empty.
    static const std::unordered_map<std::string, std::string> keys = LoadCountryKeys();
    const auto found = keys.find(Key(text));
    return found == keys.end() ? std::string() : found->second;
}

}  // namespace kv::appdata
