#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kv::mail {

struct TMailAddress {
    std::string Name;  // display name; empty for none
    std::string Address;
};

// An attachment as the recipient sees it; the bytes belong to the caller and must outlive Compose.
struct TMailAttachment {
    std::string ViewName;
    std::string_view Bytes;
};

// A plain-text mail as the dispatcher builds it. Compose writes it as MIME (RFC 5322 with CR LF):
// without attachments one text/plain part, with them multipart/mixed of the text and one base64
// part per attachment named ViewName. Header texts are encoded as RFC 2047 words where needed.
struct TMailMessage {
    TMailAddress From;
    std::vector<TMailAddress> To;
    std::vector<TMailAddress> CC;
    std::vector<TMailAddress> ReplyTo;
    std::string Subject;
    std::string Body;
    std::string CharSet = "utf-8";
    std::vector<TMailAttachment> Attachments;
    std::string MessageId;  // with its angle brackets
    std::string Mailer;     // the X-Mailer header; empty for none

    std::string Compose() const;
};

// The addresses of a comma-separated list with optional display names ("Anna <a@b.de>, c@d.de").
std::vector<TMailAddress> ParseAddressList(std::string_view text);

}  // namespace kv::mail
