#pragma once

#include <string>
#include <string_view>

namespace kv::base {

// Tagged blocks of page templates. Tags are found without regard to case (except by
// RemoveTagMarks). An empty closeTag means openTag with "/" after its first character ("<x>" ->
// "</x>"). A block runs from the first open tag through the first close tag after it; a text in
// which no close tag follows the first open tag is returned unchanged.

// The text between the tags of the first block; empty when there is none.
std::string ExtractTagContent(std::string_view text, std::string_view openTag,
                              std::string_view closeTag = {});

// Deletes the first block, tags included; unless onlyFirst, again on the result until none is left.
std::string RemoveTagBlocks(std::string_view text, std::string_view openTag, std::string_view closeTag,
                            bool onlyFirst);

// Replaces the first block, tags included, by newText; unless onlyFirst, again on the whole result
// until no block is left. A newText that itself holds a block would make that endless, so such a
// newText replaces each block of the text once and is not searched again.
std::string ReplaceTagBlocks(std::string_view text, std::string_view openTag, std::string_view closeTag,
                             std::string_view newText, bool onlyFirst);

// Replaces only what lies between the tags of the first block; both tags stay.
std::string ReplaceTagContent(std::string_view text, std::string_view openTag, std::string_view closeTag,
                              std::string_view newContent);

// Deletes the tag texts themselves (exact case) and keeps what lies between them: the first open
// and the first close tag when onlyFirst, else every occurrence of both.
std::string RemoveTagMarks(std::string_view text, std::string_view openTag, std::string_view closeTag,
                           bool onlyFirst);

}  // namespace kv::base
