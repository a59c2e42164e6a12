// Base64 of UTF-8 text, the form structured values take in the project's text columns.
#include "appdata/base64.h"

#include "base/base64.h"

namespace kv::appdata {

std::string Base64EncodeString(std::string_view text) {
    return base::Base64Encode(text);
}

std::string Base64DecodeString(std::string_view text) {
    return text.empty() ? std::string() : base::Base64Decode(text);
}

std::string Base64EncodeStream(base::TStream& stream) {
    stream.SetPosition(0);
    return Base64EncodeString(stream.ReadRest());
}

void Base64DecodeToStream(std::string_view data, base::TStream& stream) {
    if (data.empty()) return;
    stream.WriteBytes(Base64DecodeString(data));
}

}  // namespace kv::appdata
