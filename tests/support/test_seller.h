#pragma once

#include <initializer_list>
#include <string>

#include "base/string_list.h"

namespace kv::test {

// The seller of the test projects as a new SellerSettings row: its name and address as the settings
// page stores them, followed by the project's own settings.
inline base::TStringList TestSeller(std::initializer_list<std::string> settings) {
    base::TStringList seller{"ID=0", "CompanyName=Werkstatt Sommer GmbH",
                             "CompanyStreet=Hafenstra\xC3\x9F"
                             "e 4",
                             "CompanyPostcode=20457", "CompanyCity=Hamburg"};
    for (const std::string& setting : settings) seller.Add(setting);
    return seller;
}

}  // namespace kv::test
