// Tests of texts written to and read from streams with their byte count in front.
#include "base/stream_text.h"

#include <gtest/gtest.h>

#include "base/exceptions.h"

namespace kv::base {
namespace {

TEST(StreamText, WritesLengthPrefixedUTF8AndReadsItBack) {
    TMemoryStream stream;
    WriteUTF8StringToStream("ä", stream);
    WriteUTF8StringToStream("", stream);
    // The explicit length 3 carries the zero byte into the view. The bytes expected below hold
    // only "a" with a count of 1, so a text is written up to its first zero byte.
    WriteUTF8StringToStream(std::string_view("a\0b", 3), stream);
    // Each count takes four bytes, lowest first, and counts bytes rather than characters: "ä" is
    // C3 A4 and has count 2. The total is 6 + 4 + 5 = 15, given explicitly because the literal
    // contains zeros.
    EXPECT_EQ(stream.Bytes(), std::string("\x02\0\0\0\xC3\xA4"
                                          "\0\0\0\0"
                                          "\x01\0\0\0"
                                          "a",
                                          15));

    stream.SetPosition(0);
    EXPECT_EQ(ReadUTF8StringFromStream(stream), "ä");
    // Starts out non-empty, so a reader that left its target alone for a count of 0 would fail
    // here.
    std::string text = "old";
    ReadUTF8StringFromStream(stream, text);
    EXPECT_EQ(text, "");
    EXPECT_EQ(ReadUTF8StringFromStream(stream), "a");
    EXPECT_EQ(stream.Remaining(), 0);
}

TEST(StreamText, StoredAnsiBytesAreReadInTheAnsiCodePage) {
    // E4 on its own is not complete UTF-8, yet it must come back as the two-byte "ä".
    TMemoryStream stream(std::string("\x01\0\0\0\xE4", 5));
    EXPECT_EQ(ReadUTF8StringFromStream(stream), "ä");
}

TEST(StreamText, ImpossibleLengthsRaiseInsteadOfAllocating) {
    const std::string cases[] = {
        std::string("\xFF\xFF\xFF\xFF", 4),  // negative
        std::string("\xFF\xFF\xFF\x7F"
                    "abc",
                    7),  // 2 GiB announced, 3 bytes there
        std::string("\x04\0\0\0"
                    "abc",
                    7),            // one byte short
        std::string("\x01\0", 2),  // the length itself is cut off
    };
    for (const std::string& bytes : cases) {
        TMemoryStream stream(bytes);
        EXPECT_THROW(ReadUTF8StringFromStream(stream), EReadError) << bytes.size();
        // A failed read must leave the stream's content as it was.
        EXPECT_EQ(stream.Bytes(), bytes);
    }
}

TEST(StreamText, DetectsByteOrderMarks) {
    struct Case {
        std::string bytes;
        std::int64_t start;
        TStreamEncoding encoding;
        std::int64_t position;
    };
    const Case cases[] = {
        {std::string("\xFF\xFE\x41\0", 4), 0, TStreamEncoding::seUTF16LE, 2},
        {std::string("\xFE\xFF\0\x41", 4), 0, TStreamEncoding::seUTF16BE, 2},
        {std::string("\x41\0\x42\0", 4), 0, TStreamEncoding::seUTF16LE, 0},
        {"\xEF\xBB\xBF\x41", 0, TStreamEncoding::seUTF8, 3},
        {"\x41\x42\x43", 0, TStreamEncoding::seNone, 0},
        {"\x41\x42\xFF\xFE", 2, TStreamEncoding::seUTF16LE, 4},  // a mark at the position counts
        {"\x41\x42\x43\x44", 1, TStreamEncoding::seNone, 0},     // no mark: back to the start
        {"\xEF\xBB", 0, TStreamEncoding::seNone, 0},
        {"\x41", 0, TStreamEncoding::seNone, 0},
        {"", 0, TStreamEncoding::seNone, 0},
    };
    for (const Case& c : cases) {
        TMemoryStream stream(c.bytes);
        // The start matters: FF FE at offset 2 counts as a mark when reading starts there and
        // leaves the position at 4, behind it.
        stream.SetPosition(c.start);
        EXPECT_EQ(DetectStreamEncoding(stream), c.encoding) << testing::PrintToString(c.bytes);
        EXPECT_EQ(stream.Position(), c.position) << testing::PrintToString(c.bytes);
    }
}

TEST(StreamText, SwapsUTF16UnitsUpToTheFirstZeroUnit) {
    // Units 00 41 and 00 42 are swapped; the zero unit at bytes 4 and 5 ends the work, so 00 43
    // behind it keeps its order.
    std::string bytes("\0A\0B\0\0\0C\0", 9);
    SwapUTF16Bytes(bytes);
    EXPECT_EQ(bytes, std::string("A\0B\0\0\0\0C\0", 9));
    // Of three bytes only the first two form a unit; the last one stays in place.
    std::string odd("\0A\0", 3);
    SwapUTF16Bytes(odd);
    EXPECT_EQ(odd, std::string("A\0\0", 3));
}

}  // namespace
}  // namespace kv::base
