// The recording Outlook's mail items and Safe mail items: what they are filled with is kept as a
// message, which SaveAs writes as a real RFC 822 file.
#include <fstream>
#include <iterator>

#include "mail/outlook/outlook_error.h"
#include "mail/outlook/recorded_objects.h"

namespace kv::mail::outlook::recorded {

namespace {

// Serves both To and reply recipients; the owner text tells them apart in the journal. Without a
// target list, names are journaled but not kept.
class TRecipients : public IOlRecipients, TRecordedObject {
public:
    // The names added go to recipients when given.
    TRecipients(TState state, std::string owner, std::vector<std::string>* recipients = nullptr)
        : TRecordedObject(std::move(state)), FOwner(std::move(owner)), FRecipients(recipients) {}
    void Add(const std::string& name) override {
        Call(FOwner + ".Add", "(" + Quoted(name) + ")");
        if (FRecipients) FRecipients->push_back(name);
    }

private:
    std::string FOwner;
    // Not owned. It points at the To list inside a message, so that message must live at least as
    // long as this object.
    std::vector<std::string>* FRecipients;
};

class TAttachments : public IOlAttachments, TRecordedObject {
public:
    TAttachments(TState state, TMessagePtr message)
        : TRecordedObject(std::move(state)), FMessage(std::move(message)) {}
    void Add(const std::string& source) override {
        Call("MailItem.Attachments.Add", "(" + Quoted(source) + ")");
        // The display name stays empty until a Safe mail item or one of its attachments supplies
        // one.
        FMessage->Attachments.push_back({source, {}});
    }

private:
    TMessagePtr FMessage;
};

// Each setter journals its call. Subject, bodies, CC, BCC and sender are also stored in the shared
// message, because they are read back or saved later; settings such as importance or read receipt
// leave only a journal entry.
class TMailItem : public IOlMailItem, TRecordedObject {
public:
    TMailItem(TState state, TMessagePtr message)
        : TRecordedObject(std::move(state)), FMessage(std::move(message)) {}
    // Lets TSafeMailItem work on the same message, so that what one of the two writes is seen by
    // the other.
    const TMessagePtr& Message() const { return FMessage; }
    void SetSendUsingAccount(std::shared_ptr<IOlAccount> account) override {
        // A null account is journaled as "?" and not dereferenced.
        Call("MailItem.SendUsingAccount",
             " := " + Quoted(account ? AccountAddress(*account) : std::string("?")));
    }
    void SetInternetCodePage(int codePage) override {
        Call("MailItem.InternetCodePage", " := " + std::to_string(codePage));
    }
    void SetBody(const std::string& text) override {
        Call("MailItem.Body", " := " + Quoted(text));
        FMessage->Body = text;
    }
    void SetHTMLBody(const std::string& html) override {
        Call("MailItem.HTMLBody", " := " + Quoted(html));
        FMessage->HTMLBody = html;
    }
    void SetImportance(int importance) override {
        Call("MailItem.Importance", " := " + std::to_string(importance));
    }
    void SetBCC(const std::string& addresses) override {
        Call("MailItem.BCC", " := " + Quoted(addresses));
        FMessage->BCC = addresses;
    }
    void SetCC(const std::string& addresses) override {
        Call("MailItem.CC", " := " + Quoted(addresses));
        FMessage->CC = addresses;
    }
    void SetSubject(const std::string& subject) override {
        Call("MailItem.Subject", " := " + Quoted(subject));
        FMessage->Subject = subject;
    }
    void SetReadReceiptRequested(bool requested) override {
        Call("MailItem.ReadReceiptRequested", " := " + BoolText(requested));
    }
    void SetSentOnBehalfOfName(const std::string& name) override {
        Call("MailItem.SentOnBehalfOfName", " := " + Quoted(name));
        // Replaces the sender that NewMessage took from the profile address.
        FMessage->From = name;
    }
    void SetDeferredDeliveryTime(const std::string& when) override {
        Call("MailItem.DeferredDeliveryTime", " := " + Quoted(when));
    }
    void SetDeleteAfterSubmit(bool deleteAfterSubmit) override {
        Call("MailItem.DeleteAfterSubmit", " := " + BoolText(deleteAfterSubmit));
    }
    std::shared_ptr<IOlRecipients> Recipients() override {
        return std::make_shared<TRecipients>(State, "MailItem.Recipients", &FMessage->To);
    }
    std::shared_ptr<IOlRecipients> ReplyRecipients() override {
        return std::make_shared<TRecipients>(State, "MailItem.ReplyRecipients");
    }
    std::shared_ptr<IOlAttachments> Attachments() override {
        return std::make_shared<TAttachments>(State, FMessage);
    }
    void Save() override {
        Call("MailItem.Save");
        FMessage->Saved = true;
    }
    void Send() override {
        Call("MailItem.Send");
        // Sending only marks the message. Its contents stay available for a test to examine.
        FMessage->Sent = true;
    }
    void SaveAs(const std::string& path, int type) override {
        Call("MailItem.SaveAs", "(" + Quoted(path) + ", " + std::to_string(type) + ")");
        WriteMessageFile(*FMessage, path, type);
    }
    std::string Subject() override {
        Call("MailItem.Subject");
        return FMessage->Subject;
    }

    // SaveAs: an RFC 822 file (1024) is written for real; other formats are recorded only.
    static void WriteMessageFile(const TMessage& message, const std::string& path, int type) {
        // For other types no file is created, so a caller must not expect to find one at the path.
        if (type != 1024) return;
        std::string text = RecordedMessageAsRfc822(message);
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        // Flushing here brings write errors to light while they can still be thrown; the stream's
        // destructor would swallow them.
        if (!file || !file.write(text.data(), static_cast<std::streamsize>(text.size())) || !file.flush())
            throw EOleError("Die Datei kann nicht gespeichert werden: " + path);
    }

private:
    TMessagePtr FMessage;
};

class TSafeAttachment : public ISafeAttachment, TRecordedObject {
public:
    // The attachment's display name goes to the message's entry when there is one.
    TSafeAttachment(TState state, TMessagePtr message, std::size_t index)
        : TRecordedObject(std::move(state)), FMessage(std::move(message)), FIndex(index) {}
    void SetField(std::uint32_t tag, const TFieldValue& value) override {
        Call("SafeAttachment.Fields", "[" + TagText(tag) + "] := " + ValueText(value));
        // Only this tag changes the message; others are just journaled. The value must hold a
        // string here, since std::get throws for another type.
        if (FMessage && tag == 0x3707001E)
            FMessage->Attachments.at(FIndex).DisplayName = std::get<std::string>(value);
    }

private:
    TMessagePtr FMessage;
    std::size_t FIndex;
};

class TSafeMailItem : public ISafeMailItem, TRecordedObject {
public:
    using TRecordedObject::TRecordedObject;
    void SetItem(std::shared_ptr<IOlMailItem> item) override {
        Call("SafeMailItem.Item", item ? " := MailItem" : " := nil");
        // Sees whether the item is one of the recorded mail items. For nil or a foreign item the
        // message becomes null: later setters then only journal, while SaveAs and Import throw.
        auto* recorded = dynamic_cast<TMailItem*>(item.get());
        FMessage = recorded ? recorded->Message() : nullptr;
        // Keeps the item alive as long as it is wrapped. The move comes last because the cast
        // above still needs the pointer.
        FItem = std::move(item);
    }
    void SetField(std::uint32_t tag, const TFieldValue& value) override {
        Call("SafeMailItem.Fields", "[" + TagText(tag) + "] := " + ValueText(value));
    }
    void SetNamedBooleanField(const std::string& propertySet, int id, bool value) override {
        Call("SafeMailItem.NamedField",
             "[" + propertySet + ", " + TagText(static_cast<std::uint32_t>(id)) + "] := " + BoolText(value));
    }
    void SetBody(const std::string& text) override {
        Call("SafeMailItem.Body", " := " + Quoted(text));
        if (FMessage) FMessage->Body = text;
    }
    std::shared_ptr<ISafeAttachment> AddAttachment(const std::string& source,
                                                   const std::optional<std::string>& type, int position,
                                                   const std::optional<std::string>& displayName) override {
        std::string arguments = "(" + Quoted(source);
        // The journal shows the call as it was made. A source alone gives ("a.pdf"), while a
        // display name without a type gives ("a.pdf", "", 1, "b.pdf") for position 1.
        if (type || displayName) {
            arguments += ", " + Quoted(type.value_or("")) + ", " + std::to_string(position) + ", " +
                         Quoted(displayName.value_or(""));
        }
        Call("SafeMailItem.Attachments.Add", arguments + ")");
        // Without a message there is no entry to point to, so the attachment returned only
        // journals its fields.
        if (!FMessage) return std::make_shared<TSafeAttachment>(State, nullptr, 0);
        FMessage->Attachments.push_back({source, displayName.value_or("")});
        // The new entry is the last one, so its index is the size less one: the third attachment
        // gets 2. The attachment finds its entry by this index, so entries must not be removed or
        // reordered.
        return std::make_shared<TSafeAttachment>(State, FMessage, FMessage->Attachments.size() - 1);
    }
    void ResolveAllRecipients() override { Call("SafeMailItem.Recipients.ResolveAll"); }
    void AddReplyRecipientEx(const std::string& name, const std::string& address,
                             const std::string& addressType, int recipientType) override {
        Call("SafeMailItem.ReplyRecipients.AddEx", "(" + Quoted(name) + ", " + Quoted(address) + ", " +
                                                       Quoted(addressType) + ", " +
                                                       std::to_string(recipientType) + ")");
    }
    void AddReplyRecipient(const std::string& address) override {
        Call("SafeMailItem.ReplyRecipients.Add", "(" + Quoted(address) + ")");
    }
    void SaveAs(const std::string& path, int type) override {
        Call("SafeMailItem.SaveAs", "(" + Quoted(path) + ", " + std::to_string(type) + ")");
        if (!FMessage) throw EOleError("Kein Element gesetzt.");
        TMailItem::WriteMessageFile(*FMessage, path, type);
    }
    void Import(const std::string& path, int type) override {
        Call("SafeMailItem.Import", "(" + Quoted(path) + ", " + std::to_string(type) + ")");
        if (!FMessage) throw EOleError("Kein Element gesetzt.");
        if (type == 1024) {
            std::ifstream file(path, std::ios::binary);
            if (!file) throw EOleError("Die Datei kann nicht geöffnet werden: " + path);
            // Takes the file byte for byte; stream buffer iterators do not skip white space. The
            // text goes to Imported only and is not split into subject, body or recipients.
            FMessage->Imported.assign(std::istreambuf_iterator<char>(file), {});
            return;
        }
        // Files of type 3 come from the state's MsgFiles and not from disk, so a test must enter
        // the path there first. An unknown path and an unsupported type fail with the same error.
        auto found = State->MsgFiles.find(path);
        if (type != 3 || found == State->MsgFiles.end())
            throw EOleError("Die Datei kann nicht geöffnet werden: " + path);
        // The assignment below replaces the whole message, including its folder. The folder is
        // saved and restored because importing contents does not move the item. The mail item
        // sharing the message sees the new contents too.
        std::string folder = FMessage->Folder;
        *FMessage = found->second;
        FMessage->Folder = folder;
    }

private:
    std::shared_ptr<IOlMailItem> FItem;
    TMessagePtr FMessage;
};

}  // namespace

TMessagePtr NewMessage(const TState& state, const std::string& folder) {
    auto message = std::make_shared<TMessage>();
    message->Folder = folder;
    message->From = state->ProfileAddress;
    // The state's list shares ownership, so a test can still examine the message after the mail
    // item is gone.
    state->Messages.push_back(message);
    return message;
}

// Does not add the message to the state's list. Callers that want it listed create it with
// NewMessage.
std::shared_ptr<IOlMailItem> NewMailItem(TState state, TMessagePtr message) {
    return std::make_shared<TMailItem>(std::move(state), std::move(message));
}

// Starts without a message; SetItem must come before SaveAs or Import.
std::shared_ptr<ISafeMailItem> NewSafeMailItem(TState state) {
    return std::make_shared<TSafeMailItem>(std::move(state));
}

}  // namespace kv::mail::outlook::recorded
