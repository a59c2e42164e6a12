#pragma once

#include "mail/outlook/optional_step.h"
#include "mail/outlook/outlook_object_model.h"

namespace kv::mail::outlook {

// Puts a mail's delivery options on its item before it is submitted: sent on behalf of another
// address, delivered at a later time, removed from the sent items (a mail goes out also where Outlook
// refuses that last one).
template <typename TMailWithDeliveryOptions>
void SetDeliveryOptions(IOlMailItem& item, const TMailWithDeliveryOptions& mail) {
    if (mail.OutlookSentOnBehalfOfName) item.SetSentOnBehalfOfName(mail.SentOnBehalfOfNameEMailAddress);
    if (mail.OutlookSendMailsAt) item.SetDeferredDeliveryTime(mail.OutlookSendMailsAtDateTime);
    if (mail.DeleteAfterSubmit) IgnoringFailure([&] { item.SetDeleteAfterSubmit(true); });
}

}  // namespace kv::mail::outlook
