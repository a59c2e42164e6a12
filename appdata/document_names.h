#pragma once

#include <string>

namespace kv::appdata {

// German display names of document types and states; empty for an unknown value (exact case).
std::string DocumentTypeDisplayName(const std::string& documentType);
std::string DocumentStateDisplayName(const std::string& documentState);

}  // namespace kv::appdata
