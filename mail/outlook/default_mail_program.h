#pragma once

#include <string>

#include "mail/outlook/outlook_object_model.h"

namespace kv::mail::outlook {

// The program that opens "mailto:" addresses, without its arguments; empty when none is set.
std::string GetDefaultMailProgram(IOutlookPlatform& platform);

}  // namespace kv::mail::outlook
