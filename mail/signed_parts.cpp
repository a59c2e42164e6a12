// Signed parts of a received message: finding them and taking their signature layer off.
#include "mail/smime_signing.h"

#include <openssl/cms.h>

#include <optional>

#include "mail/gmime_runtime.h"

namespace kv::mail {

namespace {

// The message as it came over SMTP, with the dots that the sender doubled at line starts single
// again.
std::string DotUnstuffed(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        // Tested at each CR, which is already copied: the LF and one dot are added and the other
        // three characters skipped, so "a\r\n..b" becomes "a\r\n.b". Near the end compare sees
        // fewer than four characters and simply does not match.
        if (text.compare(i, 4, "\r\n..") == 0) {
            out += "\n.";
            i += 3;
        }
    }
    return out;
}

TGObjectPtr<GMimeMessage> ParsedMessage(const std::string& text) {
    EnsureGMimeInitialised();
    TGObjectPtr<GMimeStream> bytes(g_mime_stream_mem_new_with_buffer(text.data(), text.size()));
    TGObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(bytes.get()));
    TGObjectPtr<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    // A message without a body part counts as unreadable, so callers need to test only the message
    // before they use its part.
    if (message && !g_mime_message_get_mime_part(message.get())) message.reset();
    return message;
}

// The pkcs7-mime type also carries encrypted data, so the S/MIME type decides; other kinds are
// left as they are.
bool IsSignedPkcs7(GMimeObject* object) {
    return GMIME_IS_APPLICATION_PKCS7_MIME(object) &&
           g_mime_application_pkcs7_mime_get_smime_type(GMIME_APPLICATION_PKCS7_MIME(object)) ==
               GMIME_SECURE_MIME_TYPE_SIGNED_DATA;
}

bool IsSigned(GMimeObject* object) {
    return GMIME_IS_MULTIPART_SIGNED(object) || IsSignedPkcs7(object);
}

bool HasSignedPart(GMimeObject* object) {
    // Comes before the multipart test because multipart/signed is itself a multipart and would
    // otherwise only be searched for signed children.
    if (IsSigned(object)) return true;
    if (!GMIME_IS_MULTIPART(object)) return false;
    auto* multipart = GMIME_MULTIPART(object);
    for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i)
        if (HasSignedPart(g_mime_multipart_get_part(multipart, i))) return true;
    return false;
}

// The entity inside an opaque signature; the signature itself is not checked.
TGObjectPtr<GMimeObject> OpaqueContent(GMimeObject* object) {
    const std::string der = DecodedContent(GMIME_PART(object));
    const auto* data = reinterpret_cast<const unsigned char*>(der.data());
    // d2i_CMS_ContentInfo moves the pointer it is given, hence the separate variable data; der
    // itself must stay alive while it reads.
    std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> cms(
        d2i_CMS_ContentInfo(nullptr, &data, static_cast<long>(der.size())), CMS_ContentInfo_free);
    ASN1_OCTET_STRING** content = cms ? CMS_get0_content(cms.get()) : nullptr;
    // Null content means that the bytes did not parse or the structure has no content slot; a null
    // *content means a signature without embedded content.
    if (!content || !*content) return nullptr;
    // The octet string still belongs to cms, which therefore has to outlive this call.
    TGObjectPtr<GMimeStream> bytes(g_mime_stream_mem_new_with_buffer(
        reinterpret_cast<const char*>(ASN1_STRING_get0_data(*content)), ASN1_STRING_length(*content)));
    TGObjectPtr<GMimeParser> parser(g_mime_parser_new_with_stream(bytes.get()));
    return TGObjectPtr<GMimeObject>(g_mime_parser_construct_part(parser.get(), nullptr));
}

// The object with every signature layer taken off, as a new reference; nothing when an opaque
// signature holds no readable content.
TGObjectPtr<GMimeObject> Unwrapped(GMimeObject* object) {
    if (GMIME_IS_MULTIPART_SIGNED(object)) {
        GMimeObject* content =
            g_mime_multipart_get_part(GMIME_MULTIPART(object), GMIME_MULTIPART_SIGNED_CONTENT);
        // Goes on into the content, since it can be signed again: an opaque signature inside a
        // multipart/signed loses both layers.
        return content ? Unwrapped(content) : nullptr;
    }
    if (IsSignedPkcs7(object)) {
        TGObjectPtr<GMimeObject> content = OpaqueContent(object);
        // The result holds its own reference, so it survives the release of content on return.
        return content ? Unwrapped(content.get()) : nullptr;
    }
    if (GMIME_IS_MULTIPART(object)) {
        auto* multipart = GMIME_MULTIPART(object);
        for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i) {
            GMimeObject* part = g_mime_multipart_get_part(multipart, i);
            // Branches without a signature keep their original objects.
            if (!HasSignedPart(part)) continue;
            TGObjectPtr<GMimeObject> unwrapped = Unwrapped(part);
            // One unreadable part gives up the whole message. Siblings may already be replaced by
            // then, but only in the parsed tree, not in the caller's stream.
            if (!unwrapped) return nullptr;
            // The multipart takes its own reference to the new part and hands the old one back,
            // which must be released here. The count stays the same, so the index remains valid.
            g_object_unref(g_mime_multipart_replace(multipart, i, unwrapped.get()));
        }
    }
    // The object is only borrowed from its parent or the caller, while the returned pointer
    // releases a reference at its end; this adds the one it gives up.
    g_object_ref(object);
    return TGObjectPtr<GMimeObject>(object);
}

}  // namespace

bool TSMIMEClass::ContainsSignedParts(base::TMemoryStream& stream) {
    TGObjectPtr<GMimeMessage> message = ParsedMessage(stream.Bytes());
    return message && HasSignedPart(g_mime_message_get_mime_part(message.get()));
}

bool TSMIMEClass::UnwrapSignedPart(base::TMemoryStream& stream) {
    TGObjectPtr<GMimeMessage> message = ParsedMessage(DotUnstuffed(stream.Bytes()));
    if (!message || !HasSignedPart(g_mime_message_get_mime_part(message.get()))) return false;
    TGObjectPtr<GMimeObject> content = Unwrapped(g_mime_message_get_mime_part(message.get()));
    // Nothing has been written so far, so a signature with unreadable content also leaves the
    // stream unchanged.
    if (!content) return false;
    g_mime_message_set_mime_part(message.get(), content.get());
    // The whole message is written anew from the parsed tree, with single dots: the doubling
    // removed at the start is not put back.
    stream.Bytes() = CRLFBytes(GMIME_OBJECT(message.get()));
    stream.SetPosition(0);
    return true;
}

}  // namespace kv::mail
