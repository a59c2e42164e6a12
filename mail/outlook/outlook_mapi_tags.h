#pragma once

#include <cstdint>
#include <string>

// MAPI properties the transport writes (identifier and type in one tag).
namespace kv::mail::outlook {

inline constexpr std::uint32_t PR_INTERNET_CPID = 0x3FDE0003;
inline constexpr std::uint32_t PR_INETMAIL_OVERRIDE_FORMAT = 0x59020003;
inline constexpr std::uint32_t PR_MSG_EDITOR_FORMAT = 0x59090003;
inline constexpr std::uint32_t PR_ATTACH_LONG_FILENAME = 0x3707001E;
inline constexpr std::uint32_t PR_DISPLAY_NAME_W = 0x3001001F;
inline constexpr std::uint32_t PR_ATTACH_MIME_TAG = 0x370E001E;
inline constexpr std::uint32_t PR_ATTACH_CONTENT_ID = 0x3712001E;
inline constexpr std::uint32_t PR_ATTACHMENT_FLAGS = 0x7FFD0003;
inline constexpr std::uint32_t PR_ATTACH_FLAGS = 0x37140003;
inline constexpr std::uint32_t PR_ATTACHMENT_HIDDEN = 0x7FFE000B;

// Marks an HTML mail whose only attachments are its embedded pictures.
inline const std::string kNoAttachmentPropertySet = "{00062008-0000-0000-C000-000000000046}";
inline constexpr int kNoAttachmentPropertyId = 0x8514;

}  // namespace kv::mail::outlook
