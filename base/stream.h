#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace kv::base {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// A positioned sequence of bytes, as the class library's streams: reads and writes move the position.
class TStream {
public:
    virtual ~TStream() = default;

    // Reads up to count bytes; returns how many were read (fewer at the end).
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    // Writes count bytes; returns how many were written.
    virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
    // Moves the position; returns the new position.
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
    virtual std::int64_t Size() const = 0;
    virtual void SetSize(std::int64_t newSize) = 0;

    std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    std::int64_t Remaining() { return Size() - Position(); }

    // Read or write exactly count bytes, else raise EReadError / EWriteError.
    void ReadBuffer(void* buffer, std::size_t count);
    void WriteBuffer(const void* buffer, std::size_t count);
    void WriteBytes(std::string_view bytes) { WriteBuffer(bytes.data(), bytes.size()); }
    // Reads everything from the position to the end.
    std::string ReadRest();
    // Copies count bytes from source's position (count 0: all of source from its start).
    std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

// A stream held in memory; its bytes are reachable as one string.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string bytes) : FData(std::move(bytes)) {}

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() const override { return static_cast<std::int64_t>(FData.size()); }
    void SetSize(std::int64_t newSize) override;

    const std::string& Bytes() const { return FData; }
    std::string& Bytes() { return FData; }
    void Clear() { FData.clear(); FPosition = 0; }
    void LoadFromFile(const std::filesystem::path& file);
    void SaveToFile(const std::filesystem::path& file) const;

private:
    std::string FData;
    std::int64_t FPosition = 0;
};

enum class TFileMode { fmOpenRead, fmOpenReadWrite, fmCreate };

// A stream over an open file. fmCreate creates or truncates the file.
class TFileStream : public TStream {
public:
    TFileStream(const std::filesystem::path& file, TFileMode mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    std::size_t Read(void* buffer, std::size_t count) override;
    std::size_t Write(const void* buffer, std::size_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t Size() const override;
    void SetSize(std::int64_t newSize) override;

    const std::filesystem::path& FileName() const { return FFileName; }

private:
    std::filesystem::path FFileName;
    int FHandle = -1;
};

}  // namespace kv::base
