// Tests of tagged blocks of page templates: found, replaced and removed.
#include "base/tag_blocks.h"

#include <gtest/gtest.h>

namespace kv::base {
namespace {

// Checks the tag block functions on short literal texts and compares whole results. Replacing and
// removing share one table, because deleting a block must give the same text as replacing it by
// nothing. Extraction, content replacement and the removal of bare tags each have their own test.
TEST(TagBlocks, ExtractsTheFirstBlocksContent) {
    EXPECT_EQ(ExtractTagContent("x<b>one</b><b>two</b>", "<b>", ""), "one");
    EXPECT_EQ(ExtractTagContent("x<B>one</b>", "<b>", "</B>"), "one");
    EXPECT_EQ(ExtractTagContent("[[a]]", "[[", "]]"), "a");
    EXPECT_EQ(ExtractTagContent("<b>open only", "<b>", ""), "");
    // The close tag is looked for only after the open tag, so one that stands before it does not
    // pair up and the content is empty.
    EXPECT_EQ(ExtractTagContent("</b>close before<b>", "<b>", ""), "");
    EXPECT_EQ(ExtractTagContent("no tags", "<b>", ""), "");
}

TEST(TagBlocks, RemovesAndReplacesBlocks) {
    struct Case {
        std::string text, newText;
        bool onlyFirst;
        std::string expected;
    };
    const Case cases[] = {
        {"a<x>1</x>b<X>2</X>c", "", false, "abc"},
        {"a<x>1</x>b<x>2</x>c", "", true, "ab<x>2</x>c"},
        {"a<x>1</x>b<x>2</x>c", "-", false, "a-b-c"},
        {"a<x>1</x>b<x>2</x>c", "-", true, "a-b<x>2</x>c"},
        {"a<x>1 b", "-", false, "a<x>1 b"},      // no close tag: unchanged
        {"<x><x>1</x></x>", "", false, "</x>"},  // the first close tag ends the block
        {"a<x>1</x>b<x>2</x>c", "<x>n</x>", false, "a<x>n</x>b<x>n</x>c"},  // would repeat forever
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReplaceTagBlocks(c.text, "<x>", "", c.newText, c.onlyFirst), c.expected) << c.text;
        // Only rows with an empty newText describe a deletion, so only these are also run through
        // RemoveTagBlocks, against the same expected text.
        if (c.newText.empty()) {
            EXPECT_EQ(RemoveTagBlocks(c.text, "<x>", "", c.onlyFirst), c.expected) << c.text;
        }
    }
}

TEST(TagBlocks, ReplacesContentAndKeepsTheTags) {
    EXPECT_EQ(ReplaceTagContent("a<x>old</x>b<x>old</x>", "<x>", "", "new"), "a<x>new</x>b<x>old</x>");
    EXPECT_EQ(ReplaceTagContent("a<x>old", "<x>", "", "new"), "a<x>old");
}

TEST(TagBlocks, RemovesTagMarksWithExactCase) {
    EXPECT_EQ(RemoveTagMarks("<x>1</x><x>2</x>", "<x>", "", false), "12");
    EXPECT_EQ(RemoveTagMarks("<x>1</x><x>2</x>", "<x>", "", true), "1<x>2</x>");
    // Tags in the other case stay here, while the block functions would accept <X> for <x>.
    EXPECT_EQ(RemoveTagMarks("<X>1</X>", "<x>", "", false), "<X>1</X>");
}

}  // namespace
}  // namespace kv::base
