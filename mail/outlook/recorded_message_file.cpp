// How the recording Outlook writes a mail item as an RFC 822 file: the imported message as it came,
// else a MIME message made of the item's fields and the files it attaches.
#include <fstream>
#include <iterator>

#include "mail/mime_message.h"
#include "mail/outlook/outlook_error.h"
#include "mail/outlook/recording_outlook.h"

namespace kv::mail::outlook {

namespace {

// Builds the text in one pass: address lists are normalised and parsed, attachment files are read
// from disk, and TMailMessage composes the result. One unreadable attachment ends the whole
// conversion with EOleError, so no partial message is returned.
std::string FileContent(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw EOleError("Die Anlage kann nicht gelesen werden: " + path);
    return {std::istreambuf_iterator<char>(file), {}};
}

std::string FileNameOf(const std::string& path) {
    // Either separator counts, whichever comes last: "C:\docs/a.pdf" gives "a.pdf", and a path
    // without one is returned whole.
    auto separator = path.find_last_of("\\/");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::vector<TMailAddress> AddressesOf(const std::string& list) {
    std::string commas = list;
    for (char& c : commas)
        if (c == ';') c = ',';
    return ParseAddressList(commas);
}

}  // namespace

std::string RecordedMessageAsRfc822(const TRecordingOutlookState::TMessage& message) {
    if (!message.Imported.empty()) return message.Imported;
    TMailMessage mail;
    mail.From = {"", message.From};
    // One entry of To may itself hold several addresses, so each is parsed as a list.
    for (const auto& recipient : message.To)
        for (auto& address : AddressesOf(recipient)) mail.To.push_back(std::move(address));
    mail.CC = AddressesOf(message.CC);
    mail.Subject = message.Subject;
    // The HTML text is used only when the plain body is empty.
    mail.Body = message.Body.empty() ? message.HTMLBody : message.Body;
    std::vector<std::string> contents;
    contents.reserve(message.Attachments.size());
    for (const auto& attachment : message.Attachments) contents.push_back(FileContent(attachment.Source));
    for (std::size_t index = 0; index < contents.size(); ++index) {
        const auto& attachment = message.Attachments[index];
        mail.Attachments.push_back(
            {attachment.DisplayName.empty() ? FileNameOf(attachment.Source) : attachment.DisplayName,
             contents[index]});
    }
    return mail.Compose();
}

}  // namespace kv::mail::outlook
