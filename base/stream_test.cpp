// Tests of positioned byte streams in memory and on files, as the class library's streams.
#include "base/stream.h"

#include <gtest/gtest.h>

#include "base/exceptions.h"
#include "tests/support/temp_dir.h"

namespace kv::base {
namespace {

// Checks growing, reading at the end, and the way through a file and back, including the
// exceptions for a short read and a missing file.
TEST(MemoryStream, WritesPastTheEndGrowAndReadsStopAtTheEnd) {
    TMemoryStream stream;
    stream.WriteBytes("abc");
    stream.SetPosition(5);
    stream.WriteBytes("z");
    // The explicit length is needed because the gap's zero bytes would end a plain literal.
    EXPECT_EQ(stream.Bytes(), std::string("abc\0\0z", 6));
    stream.SetPosition(4);
    char buffer[8];
    EXPECT_EQ(stream.Read(buffer, sizeof buffer), 2u);
    EXPECT_THROW(stream.ReadBuffer(buffer, 1), EReadError);
}

TEST(FileStream, RoundTripsBytesAndReportsAMissingFile) {
    test::TTempDir dir;
    // Zero, high and line-end bytes would show any text conversion on the way.
    TMemoryStream out(std::string("\x00\xff\r\n", 4));
    out.SaveToFile(dir / "f.bin");
    TMemoryStream in;
    in.LoadFromFile(dir / "f.bin");
    EXPECT_EQ(in.Bytes(), out.Bytes());
    EXPECT_THROW(TFileStream(dir / "missing", TFileMode::fmOpenRead), EFOpenError);
}

}  // namespace
}  // namespace kv::base
