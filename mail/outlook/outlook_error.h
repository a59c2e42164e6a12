#pragma once

#include "base/exceptions.h"

namespace kv::mail::outlook {

// A failure reported by Outlook, Redemption or the security manager, worded as the COM error.
class EOleError : public base::Exception {
public:
    using Exception::Exception;
    const char* ClassName() const override { return "EOleError"; }
};

// A failure the transport reports in its own words.
class EOutlookError : public base::Exception {
public:
    using Exception::Exception;
    const char* ClassName() const override { return "EOutlookError"; }
};

}  // namespace kv::mail::outlook
