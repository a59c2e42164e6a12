#pragma once

#include <string>
#include <string_view>

namespace kv::appdata {

// Every occurrence of from replaced by to (exact case), left to right; the inserted text is not
// searched again.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// The same with ASCII letters compared without regard to case.
std::string ReplaceAllIgnoreCase(std::string_view text, std::string_view from, std::string_view to);

// The HTML entities that stored values carry turned back into characters: the five named ones of
// the request cleaning and numeric references (&#228; &#xE4;). Unknown entities stay as they are.
std::string HTMLEntityDecode(std::string_view text);

// A stored value written into a page as HTML text: its entities decoded once, then the text escaped
// once. A value the program stored (entity-encoded) and a raw one from an older or hand-edited
// project both show as the text they stand for, and neither runs as markup.
std::string StoredValueAsHtml(std::string_view stored);

}  // namespace kv::appdata
