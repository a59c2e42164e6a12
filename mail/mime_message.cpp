// MIME messages composed from a mail's texts and attachments.
#include "mail/mime_message.h"

#include "mail/gmime_runtime.h"

namespace kv::mail {

namespace {

// Builds a mail as a tree of GMime objects and writes it out as bytes, and reads address lists
// back into name and address pairs. Compose fills the headers, then sets either a single text part
// or a multipart/mixed of the text and the attachments, and hands the finished tree to CRLFBytes.
// GMime containers take their own reference on what is added, so Compose can drop its own at the
// end of each scope.
std::string MimeTypeFor(const std::string& viewName) {
    auto endsWith = [&](std::string_view extension) {
        // Without this test the unsigned subtraction below would wrap around for a name shorter
        // than the extension.
        if (viewName.size() < extension.size()) return false;
        std::string tail = viewName.substr(viewName.size() - extension.size());
        for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return tail == extension;
    };
    if (endsWith(".pdf")) return "application/pdf";
    if (endsWith(".xml")) return "application/xml";
    return "application/octet-stream";
}

// The text goes in as the UTF-8 bytes it is; GMime would otherwise re-encode it into the
// narrowest charset it finds.
GMimeObject* NewTextPart(const std::string& text, const std::string& charset) {
    // The new part goes back with its first reference, which the caller must take over; Compose
    // wraps it in a TGObjectPtr.
    GMimeTextPart* part = g_mime_text_part_new_with_subtype("plain");
    TGObjectPtr<GMimeStream> bytes(g_mime_stream_mem_new_with_buffer(text.data(), text.size()));
    TGObjectPtr<GMimeDataWrapper> content(
        g_mime_data_wrapper_new_with_stream(bytes.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(GMIME_PART(part), content.get());
    // This only labels the part: the bytes are not converted, so the text must already be in this
    // charset.
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(part), "charset", charset.c_str());
    // GMime scans the content to choose the encoding, so the content has to be set before this
    // call. The 7-bit constraint has non-ASCII text written in an encoded form.
    g_mime_part_set_content_encoding(GMIME_PART(part), g_mime_part_get_best_content_encoding(
                                                           GMIME_PART(part), GMIME_ENCODING_CONSTRAINT_7BIT));
    return GMIME_OBJECT(part);
}

GMimeObject* NewAttachmentPart(const TMailAttachment& attachment) {
    const std::string type = MimeTypeFor(attachment.ViewName);
    // Every result of MimeTypeFor holds one slash, so "application/pdf" splits into "application"
    // and "pdf".
    const std::size_t slash = type.find('/');
    GMimePart* part =
        g_mime_part_new_with_type(type.substr(0, slash).c_str(), type.substr(slash + 1).c_str());
    TGObjectPtr<GMimeStream> bytes(
        g_mime_stream_mem_new_with_buffer(attachment.Bytes.data(), attachment.Bytes.size()));
    // The wrapper's encoding describes the stream as it is now, that is, not encoded; the base64
    // set on the part below applies when the message is written.
    TGObjectPtr<GMimeDataWrapper> content(
        g_mime_data_wrapper_new_with_stream(bytes.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, content.get());
    g_mime_part_set_filename(part, attachment.ViewName.c_str());
    g_mime_part_set_content_encoding(part, GMIME_CONTENT_ENCODING_BASE64);
    return GMIME_OBJECT(part);
}

void AddMailboxes(GMimeMessage* message, GMimeAddressType type, const std::vector<TMailAddress>& addresses,
                  const std::string& charset) {
    // The list belongs to the message: adding to it changes the header directly, and it must not
    // be released here.
    InternetAddressList* list = g_mime_message_get_addresses(message, type);
    for (const auto& address : addresses) {
        TGObjectPtr<InternetAddress> mailbox(
            internet_address_mailbox_new(address.Name.c_str(), address.Address.c_str()));
        // The charset is the one used when a non-ASCII display name is encoded for the header.
        internet_address_set_charset(mailbox.get(), charset.c_str());
        internet_address_list_add(list, mailbox.get());
    }
}

}  // namespace

std::string TMailMessage::Compose() const {
    EnsureGMimeInitialised();
    TGObjectPtr<GMimeMessage> message(g_mime_message_new(TRUE));
    GMimeMessage* m = message.get();
    AddMailboxes(m, GMIME_ADDRESS_TYPE_FROM, {From}, CharSet);
    AddMailboxes(m, GMIME_ADDRESS_TYPE_REPLY_TO, ReplyTo, CharSet);
    AddMailboxes(m, GMIME_ADDRESS_TYPE_TO, To, CharSet);
    AddMailboxes(m, GMIME_ADDRESS_TYPE_CC, CC, CharSet);
    g_mime_message_set_subject(m, Subject.c_str(), CharSet.c_str());
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(m, now);
    // The message keeps its own reference to the date, so this one can go.
    g_date_time_unref(now);
    if (!MessageId.empty()) {
        std::string id = MessageId;
        // GMime puts the angle brackets on itself, so "<1@host>" is passed as "1@host"; left in
        // place they would be doubled.
        if (id.size() >= 2 && id.front() == '<' && id.back() == '>') id = id.substr(1, id.size() - 2);
        g_mime_message_set_message_id(m, id.c_str());
    }
    if (!Mailer.empty()) g_mime_object_set_header(GMIME_OBJECT(m), "X-Mailer", Mailer.c_str(), nullptr);

    if (Attachments.empty()) {
        TGObjectPtr<GMimeObject> text(NewTextPart(Body, CharSet));
        g_mime_message_set_mime_part(m, text.get());
    } else {
        TGObjectPtr<GMimeMultipart> mixed(g_mime_multipart_new_with_subtype("mixed"));
        TGObjectPtr<GMimeObject> text(NewTextPart(Body, CharSet));
        // The text is added before the attachments so that it comes first in the mail.
        g_mime_multipart_add(mixed.get(), text.get());
        for (const auto& attachment : Attachments) {
            TGObjectPtr<GMimeObject> part(NewAttachmentPart(attachment));
            g_mime_multipart_add(mixed.get(), part.get());
        }
        g_mime_message_set_mime_part(m, GMIME_OBJECT(mixed.get()));
    }

    return CRLFBytes(GMIME_OBJECT(m));
}

std::vector<TMailAddress> ParseAddressList(std::string_view text) {
    EnsureGMimeInitialised();
    std::vector<TMailAddress> result;
    // A string_view need not end in a zero byte, which the C parser relies on.
    const std::string copy(text);
    TGObjectPtr<InternetAddressList> list(internet_address_list_parse(nullptr, copy.c_str()));
    if (!list) return result;
    for (int i = 0; i < internet_address_list_length(list.get()); ++i) {
        InternetAddress* address = internet_address_list_get_address(list.get(), i);
        if (!INTERNET_ADDRESS_IS_MAILBOX(address)) continue;
        const char* name = internet_address_get_name(address);
        result.push_back(
            {name ? name : "", internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address))});
    }
    return result;
}

}  // namespace kv::mail
