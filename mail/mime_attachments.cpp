// The attachments of a received or composed MIME message.
#include "mail/mime_attachments.h"

#include "mail/gmime_runtime.h"

#include "base/exceptions.h"

#include <algorithm>
#include <cctype>

namespace kv::mail {

namespace {

// Parses a MIME text once in the constructor and answers attachment queries from the resulting
// GMime tree. GetAttachments has GMime call CollectPart for the message's parts; it drops those
// without a file name or a wanted extension and appends the rest, decoded, to the array reached
// through TCollect. The object holds one reference on the parsed message until its destructor.
std::string LowerExtension(const std::string& fileName) {
    const auto dot = fileName.find_last_of('.');
    // A dot before the last slash belongs to a folder name: "a.b/readme" has no extension, while
    // "a/scan.PDF" gives ".pdf".
    if (dot == std::string::npos || fileName.find('/', dot) != std::string::npos) return {};
    std::string extension = fileName.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool Wanted(const std::string& fileName, const TFilterStringArray& extensions) {
    const std::string extension = LowerExtension(fileName);
    if (extension.empty()) return false;
    // The "x" turns each wanted entry into a file name, so ".PDF" is lowered the same way; "pdf"
    // without its dot yields an empty extension and matches nothing.
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](const std::string& wanted) { return LowerExtension("x" + wanted) == extension; });
}

struct TCollect {
    const TFilterStringArray* Extensions;
    TEMailAttachmentsArray* Found;
};

void CollectPart(GMimeObject*, GMimeObject* object, gpointer data) {
    if (!GMIME_IS_PART(object)) return;
    auto& collect = *static_cast<TCollect*>(data);
    GMimePart* part = GMIME_PART(object);
    const char* name = g_mime_part_get_filename(part);
    if (!name || !Wanted(name, *collect.Extensions)) return;
    collect.Found->push_back({name, DecodedContent(part)});
}

}  // namespace

TEMailAttachmentsParser::TEMailAttachmentsParser(std::string mimeText) : FMimeText(std::move(mimeText)) {
    EnsureGMimeInitialised();
    TGObjectPtr<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(FMimeText.data(), FMimeText.size()));
    TGObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    GMimeMessage* message = g_mime_parser_construct_message(parser.get(), nullptr);
    if (!message || !g_mime_message_get_mime_part(message)) {
        // Released by hand because the destructor does not run when the constructor throws.
        if (message) g_object_unref(message);
        throw base::Exception("CkMime_LoadMime failed.");
    }
    FMessage = message;
}

TEMailAttachmentsParser::~TEMailAttachmentsParser() {
    if (FMessage) g_object_unref(FMessage);
}

TEMailAttachmentsArray TEMailAttachmentsParser::GetAttachments(const TFilterStringArray& FileExtensionsToFind) const {
    TEMailAttachmentsArray found;
    TCollect collect{&FileExtensionsToFind, &found};
    g_mime_message_foreach(static_cast<GMimeMessage*>(FMessage), CollectPart, &collect);
    return found;
}

}  // namespace kv::mail
