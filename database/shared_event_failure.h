#pragma once

#include <string>

namespace kv::db {

// Why the named event could not be made, in German: the event's name and the cause. error is the
// system's code of the failure; EEXIST stands for an object under the name that is not the user's
// own event, EAGAIN for a name that was freed again and again while it was being opened. folder is
// where the events lie.
std::string SharedEventFailureText(const std::string& eventName, const std::string& folder, int error);

}  // namespace kv::db
