#pragma once

#include <memory>
#include <string>

namespace kv::platform {

// A PDF read from memory: its embedded files (by index, in the order of their keys in the
// embedded-files name tree, which keeps them sorted) and its XMP metadata. Nothing is written back.
class TPdfFile {
public:
    TPdfFile();
    ~TPdfFile();
    TPdfFile(const TPdfFile&) = delete;
    TPdfFile& operator=(const TPdfFile&) = delete;

    // False when the bytes are no PDF the reader can open (also for an encrypted one it cannot read).
    bool LoadFromBytes(const std::string& bytes);

    int EmbeddedFileCount() const;
    // The file name of an embedded file (its /UF, else /F); empty when it has none.
    std::string EmbeddedFileName(int index) const;
    // The decoded bytes of an embedded file; false when they cannot be read.
    bool EmbeddedFileData(int index, std::string& data) const;

    // The catalogue's XMP metadata as text; empty when there is none.
    std::string Metadata() const;

private:
    struct TState;
    std::unique_ptr<TState> FState;
};

}  // namespace kv::platform
