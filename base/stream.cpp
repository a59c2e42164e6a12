// Positioned byte streams in memory and on files, as the class library's streams.
#include "base/stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/exceptions.h"

namespace kv::base {

// Byte streams with a position, over a string in memory or a POSIX file descriptor. The base class
// builds its helpers on the virtual Read, Write, Seek and Size: those report short transfers by
// their count, and ReadBuffer and WriteBuffer turn a short count into an exception. Loading and
// saving a memory stream goes through a temporary file stream, whose destructor closes the file.
void TStream::ReadBuffer(void* buffer, std::size_t count) {
    if (Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::size_t count) {
    if (Write(buffer, count) != count) throw EWriteError("Stream write error");
}

std::string TStream::ReadRest() {
    // The position may lie beyond the end, which makes Remaining negative; that counts as nothing
    // left.
    std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(0, Remaining())), '\0');
    // Shrinks the text to what was really read, should the source deliver less than its size
    // promised.
    bytes.resize(Read(bytes.data(), bytes.size()));
    return bytes;
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
    // A count of 0 means everything, so a caller with a computed length of 0 gets the whole source
    // copied, not nothing.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    char chunk[64 * 1024];
    std::int64_t left = count;
    while (left > 0) {
        // The last step takes just the rest: 150000 bytes go as 65536, 65536 and 18928. A source
        // that ends early raises in ReadBuffer, with the earlier chunks already written.
        std::size_t step = static_cast<std::size_t>(std::min<std::int64_t>(left, sizeof chunk));
        source.ReadBuffer(chunk, step);
        WriteBuffer(chunk, step);
        left -= static_cast<std::int64_t>(step);
    }
    return count;
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
    // Seek may leave the position past the end, where the subtraction below would wrap around to a
    // huge count.
    if (FPosition >= Size()) return 0;
    std::size_t n = std::min(count, FData.size() - static_cast<std::size_t>(FPosition));
    std::memcpy(buffer, FData.data() + FPosition, n);
    FPosition += static_cast<std::int64_t>(n);
    return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
    // Writing nothing past the end must not grow the data.
    if (count == 0) return 0;
    std::size_t end = static_cast<std::size_t>(FPosition) + count;
    // Fills a gap between the old end and the position with zeros: with 3 bytes and position 5,
    // writing 1 byte gives 6 bytes, of which the fourth and fifth are 0.
    if (end > FData.size()) FData.resize(end, '\0');
    std::memcpy(FData.data() + FPosition, buffer, count);
    FPosition = static_cast<std::int64_t>(end);
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    std::int64_t base = origin == TSeekOrigin::soBeginning ? 0 : origin == TSeekOrigin::soCurrent ? FPosition : Size();
    // Stops at 0 but not at the end; going past the end changes no data until something is
    // written.
    FPosition = std::max<std::int64_t>(0, base + offset);
    return FPosition;
}

void TMemoryStream::SetSize(std::int64_t newSize) {
    FData.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, newSize)), '\0');
    // After shrinking, the position is pulled back to the new end.
    FPosition = std::min(FPosition, Size());
}

void TMemoryStream::LoadFromFile(const std::filesystem::path& file) {
    // Opened before FData is touched, so a file that cannot be opened leaves the stream as it was.
    TFileStream in(file, TFileMode::fmOpenRead);
    FData = in.ReadRest();
    FPosition = 0;
}

void TMemoryStream::SaveToFile(const std::filesystem::path& file) const {
    TFileStream out(file, TFileMode::fmCreate);
    out.WriteBuffer(FData.data(), FData.size());
}

TFileStream::TFileStream(const std::filesystem::path& file, TFileMode mode) : FFileName(file) {
    // Keeps the descriptor from being inherited by programs this process starts.
    int flags = O_CLOEXEC;
    switch (mode) {
        case TFileMode::fmOpenRead: flags |= O_RDONLY; break;
        case TFileMode::fmOpenReadWrite: flags |= O_RDWR; break;
        case TFileMode::fmCreate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
    }
    // The permissions matter only when the file is created, and the process's umask narrows them
    // further.
    FHandle = ::open(file.c_str(), flags, 0644);
    if (FHandle < 0) {
        // Taken first, before another call can overwrite errno.
        std::string reason = std::strerror(errno);
        if (mode == TFileMode::fmCreate) throw EFCreateError("Cannot create file \"" + file.string() + "\". " + reason);
        throw EFOpenError("Cannot open file \"" + file.string() + "\". " + reason);
    }
}

TFileStream::~TFileStream() {
    if (FHandle >= 0) ::close(FHandle);
}

// One system call may deliver less than asked, so it repeats until count is reached. A signal's
// interruption is retried; end of file and a read error both end the loop and show only as a
// smaller count.
std::size_t TFileStream::Read(void* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::read(FHandle, static_cast<char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(FHandle, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

// A failed move gives -1 and leaves the position alone, whereas TMemoryStream stops at 0.
std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
    off_t result = ::lseek(FHandle, offset, whence);
    return result < 0 ? -1 : result;
}

std::int64_t TFileStream::Size() const {
    // Asking the descriptor for its status leaves the position where it is, which seeking to the
    // end would not.
    struct stat info {};
    return ::fstat(FHandle, &info) == 0 ? info.st_size : 0;
}

// The position stays even when the file shrinks below it, unlike in TMemoryStream.
void TFileStream::SetSize(std::int64_t newSize) {
    if (::ftruncate(FHandle, newSize) != 0) throw EWriteError("Cannot set the size of \"" + FFileName.string() + "\"");
}

}  // namespace kv::base
