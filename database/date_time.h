#pragma once

#include <string>

#include "base/date_time.h"

namespace kv::db {

// A date-time text "YYYY-MM-DD hh:mm:ss" (or with "T" between date and time). A text without a
// time part is that date at midnight; a text that cannot be read gives the current date and time.
base::TDateTime TextToDateTime(const std::string& text);

}  // namespace kv::db
