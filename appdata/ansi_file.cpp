// Reading whole files as bytes and text, a UTF-8 byte-order mark dropped.
#include "appdata/ansi_file.h"

#include "base/stream.h"
#include "base/text_encoding.h"

namespace kv::appdata {

std::string LoadFileAsAnsiString(const std::filesystem::path& fileName) {
    base::TFileStream file(fileName, base::TFileMode::fmOpenRead);
    std::string bytes = file.ReadRest();
    // Only one mark at the very start goes; a file shorter than three bytes cannot match and stays
    // whole.
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
    return bytes;
}

bool SaveAnsiStringToFile(const std::filesystem::path& fileName, std::string_view data) {
    base::TFileStream file(fileName, base::TFileMode::fmCreate);
    file.WriteBytes(data);
    // The result is never false; a failure leaves as an exception.
    return true;
}

std::string LoadPageFile(const std::filesystem::path& fileName) {
    // The mark is already gone before decoding, so it cannot end up in the page text.
    return base::AutoDecodeUTF8(LoadFileAsAnsiString(fileName));
}

}  // namespace kv::appdata
