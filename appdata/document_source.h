#pragma once

#include <cstdint>
#include <string>

namespace kv::appdata {

class TDbHandler;

// What a document's printed and e-invoice files are made from: its stored row with its positions,
// column by column, without the columns that mailing or viewing it change (the stored e-invoice,
// the seen mark, the time of the last change). Two texts are equal exactly when the files would be
// made from the same data. Empty when there is no such document.
std::string DocumentSource(TDbHandler& db, std::int64_t id);

}  // namespace kv::appdata
