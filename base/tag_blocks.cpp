// Tagged blocks of page templates: found, replaced and removed.
#include "base/tag_blocks.h"

#include <optional>

#include "base/text_search.h"
#include "base/utf8.h"

namespace kv::base {

namespace {

std::string CloseTagFor(std::string_view openTag, std::string_view closeTag) {
    if (!closeTag.empty() || openTag.empty()) return std::string(closeTag);
    std::size_t firstCharEnd = 0;
    DecodeUTF8At(openTag, firstCharEnd);
    std::string derived(openTag.substr(0, firstCharEnd));
    derived += '/';
    derived += openTag.substr(firstCharEnd);
    return derived;
}

// Byte ranges of one block: [Start, ContentStart) open tag, [ContentEnd, End) close tag.
struct TBlock {
    std::size_t Start, ContentStart, ContentEnd, End;
};

std::optional<TBlock> FindBlock(std::string_view text, std::string_view openTag, std::string_view closeTag,
                                std::size_t from = 0) {
    const int open = PosIgnoreCase(openTag, text, static_cast<int>(from + 1));
    if (open == 0) return std::nullopt;
    const std::size_t contentStart = static_cast<std::size_t>(open - 1) + MatchedLength(openTag, text, open);
    const int close = PosIgnoreCase(closeTag, text, static_cast<int>(contentStart + 1));
    if (close == 0) return std::nullopt;
    const auto contentEnd = static_cast<std::size_t>(close - 1);
    return TBlock{static_cast<std::size_t>(open - 1), contentStart, contentEnd,
                  contentEnd + MatchedLength(closeTag, text, close)};
}

std::string Spliced(std::string_view text, const TBlock& block, std::string_view replacement) {
    std::string result(text.substr(0, block.Start));
    result.append(replacement).append(text.substr(block.End));
    return result;
}

std::string ReplaceFirstExact(std::string_view text, std::string_view what, bool all) {
    std::string result(text);
    if (what.empty()) return result;
    for (std::size_t at = result.find(what); at != std::string::npos; at = result.find(what, at)) {
        result.erase(at, what.size());
        if (!all) break;
    }
    return result;
}

}  // namespace

std::string ExtractTagContent(std::string_view text, std::string_view openTag, std::string_view closeTag) {
    const auto block = FindBlock(text, openTag, CloseTagFor(openTag, closeTag));
    return block ? std::string(text.substr(block->ContentStart, block->ContentEnd - block->ContentStart))
                 : std::string();
}

std::string RemoveTagBlocks(std::string_view text, std::string_view openTag, std::string_view closeTag,
                            bool onlyFirst) {
    return ReplaceTagBlocks(text, openTag, closeTag, {}, onlyFirst);
}

std::string ReplaceTagBlocks(std::string_view text, std::string_view openTag, std::string_view closeTag,
                             std::string_view newText, bool onlyFirst) {
    const std::string close = CloseTagFor(openTag, closeTag);
    std::string result(text);
    if (onlyFirst) {
        const auto block = FindBlock(result, openTag, close);
        return block ? Spliced(result, *block, newText) : result;
    }
    if (FindBlock(newText, openTag, close)) {
        // Searching the result again would find newText's own block forever: replace each block of
        // the text once, going on after the inserted text.
        std::size_t from = 0;
        while (const auto block = FindBlock(result, openTag, close, from)) {
            result = Spliced(result, *block, newText);
            from = block->Start + newText.size();
        }
        return result;
    }
    // Each round uses up a close tag of the original text, so the rounds are bounded by its length;
    // the bound only guards against tags that straddle the inserted text in some unforeseen way.
    for (std::size_t rounds = 0; rounds <= text.size(); ++rounds) {
        const auto block = FindBlock(result, openTag, close);
        if (!block) break;
        result = Spliced(result, *block, newText);
    }
    return result;
}

std::string ReplaceTagContent(std::string_view text, std::string_view openTag, std::string_view closeTag,
                              std::string_view newContent) {
    const std::string close = CloseTagFor(openTag, closeTag);
    std::string newBlock(openTag);
    newBlock.append(newContent).append(close);
    return ReplaceTagBlocks(text, openTag, close, newBlock, true);
}

std::string RemoveTagMarks(std::string_view text, std::string_view openTag, std::string_view closeTag,
                           bool onlyFirst) {
    return ReplaceFirstExact(ReplaceFirstExact(text, openTag, !onlyFirst), CloseTagFor(openTag, closeTag),
                             !onlyFirst);
}

}  // namespace kv::base
