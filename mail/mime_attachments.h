#pragma once

#include <string>
#include <vector>

namespace kv::mail {

// One attachment of a received or composed MIME message: its file name and decoded bytes.
struct TEMailAttachments {
    std::string FileName;  // UTF-8, RFC 2047 / 2231 encodings undone
    std::string Content;
};
using TEMailAttachmentsArray = std::vector<TEMailAttachments>;
// File extensions with their dot, for example ".pdf".
using TFilterStringArray = std::vector<std::string>;

// Lists the attachments of a MIME message (GMime): every part that carries a file name, in the
// message's order, with its transfer encoding undone. Parts of a mail attached as a message of its
// own are not looked into.
class TEMailAttachmentsParser {
public:
    // Raises base::Exception "CkMime_LoadMime failed." when the text is no MIME message.
    explicit TEMailAttachmentsParser(std::string mimeText);
    ~TEMailAttachmentsParser();
    TEMailAttachmentsParser(const TEMailAttachmentsParser&) = delete;
    TEMailAttachmentsParser& operator=(const TEMailAttachmentsParser&) = delete;

    // The attachments whose file-name extension equals one of the given ones, without regard to case.
    TEMailAttachmentsArray GetAttachments(const TFilterStringArray& FileExtensionsToFind) const;

private:
    std::string FMimeText;
    void* FMessage = nullptr;  // the parsed GMimeMessage
};

}  // namespace kv::mail
