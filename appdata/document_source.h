#pragma once

#include <cstdint>
#include <string>

namespace kv::appdata {

class TDbHandler;

// What a document's printed and e-invoice files are made from: its stored row with its positions,
// the seller record, the fee of the document's reminder level and the UI folder's document template
// (uiRootFolder ends with a path delimiter), each column by column and without what no document
// shows: the columns that mailing or viewing the document change (the stored e-invoice, the seen
// mark), the time of a row's last change, and the seller's mail account. Two texts are equal
// exactly when the files would be made from the same data. Empty when there is no such document.
std::string DocumentSource(TDbHandler& db, std::int64_t id, const std::string& uiRootFolder);

}  // namespace kv::appdata
