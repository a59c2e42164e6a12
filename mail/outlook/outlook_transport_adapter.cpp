// The mail dispatcher's Outlook transport on TOutlook.
#include "mail/outlook/outlook_transport_adapter.h"

#include "mail/outlook/outlook.h"

namespace kv::mail::outlook {

TOutlookTransport::TOutlookTransport(std::shared_ptr<IOutlookPlatform> platform, std::uintptr_t ownerWindow)
    : FPlatform(std::move(platform)), FOwnerWindow(ownerWindow) {}

int TOutlookTransport::SendMail(const TOutlookMail& mail, std::string& status) {
    TOutlook outlook(FPlatform);  // one instance per send; destroying it disconnects
    // The instance is the active one while it sends, however the send ends.
    struct TActiveScope {
        explicit TActiveScope(TOutlook& outlook) { ActiveOutlook = &outlook; }
        ~TActiveScope() { ActiveOutlook = nullptr; }
    } active(outlook);
    outlook.Connect(FOwnerWindow, false, true, false);
    TOutlookSendMailParams params;
    params.eFrom = mail.eFrom;
    params.eReplyTo = mail.eReplyTo;
    params.eTo = mail.eTo;
    params.eCC = mail.eCC;
    params.eSubject = mail.eSubject;
    params.eText = mail.eText;
    params.CharSet = mail.CharSet;
    params.OutlookSendByOutlookAccountOfFromEMailAddress = true;
    if (mail.Attachments)
        for (int index = 0; index < mail.Attachments->Count(); ++index)
            params.Attachments.push_back({mail.Attachments->GetFileName(index), mail.Attachments->GetViewName(index)});
    return outlook.SendMail(params, status);
}

}  // namespace kv::mail::outlook
