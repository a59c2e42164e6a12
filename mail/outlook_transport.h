#pragma once

#include <string>

#include "base/exceptions.h"
#include "mail/attachments_list.h"

namespace kv::mail {

// One mail as the dispatcher hands it to Outlook.
struct TOutlookMail {
    std::string eFrom;
    std::string eReplyTo;
    std::string eTo;
    std::string eCC;
    std::string eSubject;
    std::string eText;
    const TAttachmentsList* Attachments = nullptr;  // null when there are none
    std::string CharSet = "utf-8";
};

// The Outlook transport: connects to Outlook on the main window's behalf and submits one mail with
// the sender's account. SendMail answers 0 on success, else a result code with the reason in
// status; a failed connection raises an exception with its text.
class IOutlookTransport {
public:
    virtual ~IOutlookTransport() = default;
    virtual int SendMail(const TOutlookMail& mail, std::string& status) = 0;
};

// The transport where Outlook cannot run (every Linux system): each send fails with the
// connection's text.
class TOutlookNotInstalled : public IOutlookTransport {
public:
    int SendMail(const TOutlookMail&, std::string&) override {
        throw base::Exception(
            "Kann Microsoft Outlook nicht ansteuern. Outlook is NULL/NIL\r\n"
            "Ungültige Klassenzeichenfolge: Outlook.Application {0006F03A-0000-0000-C000-000000000046}");
    }
};

}  // namespace kv::mail
