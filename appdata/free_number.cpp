// The number a new buyer or product is offered.
#include "appdata/free_number.h"

namespace kv::appdata {

std::string FreeRecordNumber(TDbHandler& db, const std::string& table, const std::string& numberColumn) {
    std::int64_t number = db.GetHighestIdFromTable(table) + 1;
    while (db.FindInTable(table, numberColumn, std::to_string(number))) ++number;
    return std::to_string(number);
}

}  // namespace kv::appdata
