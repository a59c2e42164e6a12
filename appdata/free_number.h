#pragma once

#include <string>

#include "appdata/db_handler.h"

namespace kv::appdata {

// The number a new buyer or product is offered: the highest row id plus one, counted on while a row
// holds it already (numbers typed by users need not follow the row ids). Inside a write bracket the
// number is still free when the row that takes it is written.
std::string FreeRecordNumber(TDbHandler& db, const std::string& table, const std::string& numberColumn);

}  // namespace kv::appdata
