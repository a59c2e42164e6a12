#pragma once

#include <cstdint>
#include <memory>

#include "mail/outlook/outlook_object_model.h"
#include "mail/outlook_transport.h"

namespace kv::mail::outlook {

// The dispatcher's Outlook transport on TOutlook: each mail connects on the owner window's behalf,
// is submitted with the sender's account, and disconnects (delivering) when done.
class TOutlookTransport : public IOutlookTransport {
public:
    explicit TOutlookTransport(std::shared_ptr<IOutlookPlatform> platform, std::uintptr_t ownerWindow = 0);
    int SendMail(const TOutlookMail& mail, std::string& status) override;

private:
    std::shared_ptr<IOutlookPlatform> FPlatform;
    std::uintptr_t FOwnerWindow;
};

}  // namespace kv::mail::outlook
