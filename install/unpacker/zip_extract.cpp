#include "install/unpacker/zip_extract.h"

#include <minizip/unzip.h>

#include <fstream>
#include <memory>
#include <vector>

namespace kv::install {

namespace fs = std::filesystem;

namespace {

struct TZipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};

std::string EntryName(unzFile zip, unz_file_info64& info) {
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        throw EUnzipError("Das Archiv ist beschädigt (Eintrag nicht lesbar).");
    std::string name(info.size_filename, '\0');
    if (unzGetCurrentFileInfo64(zip, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0) !=
        UNZ_OK)
        throw EUnzipError("Das Archiv ist beschädigt (Eintrag nicht lesbar).");
    return name;
}

void WriteEntry(unzFile zip, const std::string& name, const fs::path& file, std::uint64_t size,
                const TUnzipProgress& progress) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) throw EUnzipError("Das Archiv ist beschädigt: " + name);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        unzCloseCurrentFile(zip);
        throw EUnzipError("Die Datei kann nicht geschrieben werden: " + file.string());
    }
    std::vector<char> buffer(64 * 1024);
    std::uint64_t position = 0;
    for (;;) {
        const int read = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (read < 0) {
            unzCloseCurrentFile(zip);
            throw EUnzipError("Das Archiv ist beschädigt: " + name);
        }
        if (read == 0) break;
        out.write(buffer.data(), read);
        position += static_cast<std::uint64_t>(read);
        if (progress) progress(name, size, position);
    }
    // the checksum is verified when the entry is closed
    if (unzCloseCurrentFile(zip) != UNZ_OK) throw EUnzipError("Das Archiv ist beschädigt (Prüfsumme): " + name);
    out.close();
    if (!out) throw EUnzipError("Die Datei kann nicht geschrieben werden: " + file.string());
}

}  // namespace

fs::path SafeEntryPath(const std::string& entryName) {
    if (entryName.empty() || entryName.find('\0') != std::string::npos || entryName.find('\\') != std::string::npos ||
        entryName.front() == '/' || entryName.find(':') != std::string::npos)
        return {};
    fs::path relative;
    for (const fs::path& part : fs::path(entryName)) {
        if (part == "..") return {};
        if (part.empty() || part == ".") continue;
        relative /= part;
    }
    return relative;
}

void ExtractArchive(const fs::path& archive, const fs::path& target, const TUnzipProgress& progress) {
    std::unique_ptr<void, TZipCloser> zip(unzOpen64(archive.c_str()));
    if (!zip) throw EUnzipError("Das Archiv " + archive.string() + " fehlt oder ist kein ZIP-Archiv.");
    int step = unzGoToFirstFile(zip.get());
    if (step != UNZ_OK) throw EUnzipError("Das Archiv " + archive.string() + " ist leer oder beschädigt.");
    for (; step == UNZ_OK; step = unzGoToNextFile(zip.get())) {
        unz_file_info64 info{};
        const std::string name = EntryName(zip.get(), info);
        const fs::path relative = SafeEntryPath(name);
        if (relative.empty())
            throw EUnzipError("Das Archiv enthält einen Eintrag außerhalb des Zielordners: " + name);
        const fs::path destination = target / relative;
        if (name.back() == '/') {
            fs::create_directories(destination);
            continue;
        }
        fs::create_directories(destination.parent_path());
        WriteEntry(zip.get(), name, destination, info.uncompressed_size, progress);
    }
    if (step != UNZ_END_OF_LIST_OF_FILE) throw EUnzipError("Das Archiv " + archive.string() + " ist beschädigt.");
}

}  // namespace kv::install
