#pragma once

#include "base/exceptions.h"

namespace kv::mail::outlook {

// Runs a step that may fail without harm (an optional setting, a clean-up): what Outlook reports
// against it is passed over.
template <typename TAction>
void IgnoringFailure(TAction action) {
    try {
        action();
    } catch (const base::Exception&) {
        // the work goes on without this step
    }
}

}  // namespace kv::mail::outlook
