// Unpacking a ZIP archive into a folder, with limits on what it may unpack to.
#include "install/unpacker/zip_extract.h"

#include <minizip/unzip.h>

#include <sys/stat.h>

#include <fstream>
#include <memory>
#include <vector>

namespace kv::install {

namespace fs = std::filesystem;

namespace {

// Lets a unique_ptr own the archive handle, so it is closed on each way out of ExtractArchive,
// exceptions included.
struct TZipCloser {
    void operator()(void* zip) const { unzClose(zip); }
};

std::string EntryName(unzFile zip, unz_file_info64& info) {
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        throw EUnzipError("Das Archiv ist beschädigt (Eintrag nicht lesbar).");
    // The first call only fills info, which gives the name's length; the second fetches the name
    // into a string of that size. A NUL inside the name is kept, so SafeEntryPath can see and
    // refuse it.
    std::string name(info.size_filename, '\0');
    if (unzGetCurrentFileInfo64(zip, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0) !=
        UNZ_OK)
        throw EUnzipError("Das Archiv ist beschädigt (Eintrag nicht lesbar).");
    return name;
}

// A symbolic link made on a Unix system: its mode sits in the upper half of the external attributes.
bool IsSymlinkEntry(const unz_file_info64& info) {
    // The upper byte of the version field names the system that made the entry. Only for Unix are
    // the attributes read as a mode: 0120777 << 16 gives 0120777 back, a link.
    constexpr unsigned long HostUnix = 3;
    return (info.version >> 8) == HostUnix && S_ISLNK(static_cast<mode_t>(info.external_fa >> 16));
}

std::string TooLargeMessage() {
    return "Das Archiv ist zu groß: entpackt wären es mehr als " + std::to_string(MaxUnpackedBytes / (1024 * 1024)) +
           " MiB.";
}

// Writes the current entry; unpacked counts the bytes of all entries so far.
void WriteEntry(unzFile zip, const std::string& name, const fs::path& file, std::uint64_t size,
                std::uint64_t& unpacked, const TUnzipProgress& progress) {
    if (unzOpenCurrentFile(zip) != UNZ_OK) throw EUnzipError("Das Archiv ist beschädigt: " + name);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) {
        // The open entry has no owner that closes it, so each error path below closes it by hand
        // before throwing.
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
        position += static_cast<std::uint64_t>(read);
        unpacked += static_cast<std::uint64_t>(read);
        // The header's size is what the whole archive was checked against; an entry that brings more
        // is no honest archive.
        if (position > size) {
            unzCloseCurrentFile(zip);
            throw EUnzipError("Das Archiv ist beschädigt: " + name + " ist größer, als sein Eintrag angibt.");
        }
        // Counts bytes really unpacked, across entries, while CheckEntries adds up stated sizes.
        // Both checks come before the write, so the excess never reaches the disk.
        if (unpacked > MaxUnpackedBytes) {
            unzCloseCurrentFile(zip);
            throw EUnzipError(TooLargeMessage());
        }
        out.write(buffer.data(), read);
        if (progress) progress(name, size, position);
    }
    // the checksum is verified when the entry is closed
    if (unzCloseCurrentFile(zip) != UNZ_OK) throw EUnzipError("Das Archiv ist beschädigt (Prüfsumme): " + name);
    out.close();
    // A failed write leaves the stream in its error state, and close flushes the rest, so this one
    // check covers every write of the entry, such as on a full disk.
    if (!out) throw EUnzipError("Die Datei kann nicht geschrieben werden: " + file.string());
}

}  // namespace

fs::path SafeEntryPath(const std::string& entryName) {
    if (entryName.empty() || entryName.find('\0') != std::string::npos || entryName.find('\\') != std::string::npos ||
        entryName.front() == '/' || entryName.find(':') != std::string::npos)
        return {};
    fs::path relative;
    // "js/" yields "js" and an empty last part, which is skipped. Any ".." is refused, even in
    // "a/../b", which would stay inside. A name of dots and slashes alone, like "./", ends up
    // empty and so counts as refused.
    for (const fs::path& part : fs::path(entryName)) {
        if (part == "..") return {};
        if (part.empty() || part == ".") continue;
        relative /= part;
    }
    return relative;
}

namespace {

// Checks every entry's name, kind and stated size before anything is written.
void CheckEntries(unzFile zip, const fs::path& archive) {
    std::uint64_t stated = 0;
    int step = unzGoToFirstFile(zip);
    if (step != UNZ_OK) throw EUnzipError("Das Archiv " + archive.string() + " ist leer oder beschädigt.");
    for (; step == UNZ_OK; step = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        const std::string name = EntryName(zip, info);
        if (SafeEntryPath(name).empty())
            throw EUnzipError("Das Archiv enthält einen Eintrag außerhalb des Zielordners: " + name);
        if (IsSymlinkEntry(info))
            throw EUnzipError("Das Archiv enthält eine symbolische Verknüpfung, die nicht entpackt wird: " + name);
        stated += info.uncompressed_size;
        // The single size is tested too, because a huge one could wrap the sum round to a small
        // number. With both tests passed so far, the sum stays far from overflow.
        if (info.uncompressed_size > MaxUnpackedBytes || stated > MaxUnpackedBytes) throw EUnzipError(TooLargeMessage());
    }
    // The loop stops on any status but UNZ_OK; only the end of the list means that all entries
    // were seen.
    if (step != UNZ_END_OF_LIST_OF_FILE) throw EUnzipError("Das Archiv " + archive.string() + " ist beschädigt.");
}

}  // namespace

void ExtractArchive(const fs::path& archive, const fs::path& target, const TUnzipProgress& progress) {
    std::unique_ptr<void, TZipCloser> zip(unzOpen64(archive.c_str()));
    if (!zip) throw EUnzipError("Das Archiv " + archive.string() + " fehlt oder ist kein ZIP-Archiv.");
    CheckEntries(zip.get(), archive);
    std::uint64_t unpacked = 0;
    // CheckEntries left the archive at its end, so the second pass has to start over.
    int step = unzGoToFirstFile(zip.get());
    for (; step == UNZ_OK; step = unzGoToNextFile(zip.get())) {
        unz_file_info64 info{};
        const std::string name = EntryName(zip.get(), info);
        const fs::path destination = target / SafeEntryPath(name);
        // A trailing slash marks a folder entry. back() needs a name that is not empty, which
        // CheckEntries has ensured.
        if (name.back() == '/') {
            fs::create_directories(destination);
            continue;
        }
        // An archive may hold "js/app.js" without an entry for "js/", so the parent folders are
        // made here.
        fs::create_directories(destination.parent_path());
        WriteEntry(zip.get(), name, destination, info.uncompressed_size, unpacked, progress);
    }
    if (step != UNZ_END_OF_LIST_OF_FILE) throw EUnzipError("Das Archiv " + archive.string() + " ist beschädigt.");
}

}  // namespace kv::install
