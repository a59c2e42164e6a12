// The number a new buyer or product is offered.
#include "appdata/free_number.h"

#include <algorithm>
#include <cstdint>

namespace kv::appdata {

std::string FreeRecordNumber(TDbHandler& db, const std::string& table, const std::string& numberColumn) {
    // Counted without a sign: a highest row id at the top of the range (as an older version let a
    // request store) offers the number after it, never a negative one.
    const std::int64_t highest = std::max<std::int64_t>(db.GetHighestIdFromTable(table), 0);
    std::uint64_t number = static_cast<std::uint64_t>(highest) + 1;
    while (db.FindInTable(table, numberColumn, std::to_string(number))) ++number;
    return std::to_string(number);
}

}  // namespace kv::appdata
