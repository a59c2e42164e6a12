#pragma once

#include <cstdint>
#include <string>

namespace kv::appdata {

// The page of one document for viewing, PDF printing and mails: the seller's document template
// (else the UI folder's document_template.html) with the document's values, the seller data as it
// is now and the generator section of the current UI files. An invoice asked for as delivery note
// shows the type DeliveryNote. Returns UTF-8. A missing document renders without values.
std::string RenderDocument(std::int64_t id, bool asDeliveryNote);

}  // namespace kv::appdata
