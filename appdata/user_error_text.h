#pragma once

#include <exception>
#include <string>

namespace kv::appdata {

// The text a page shows for an error. A database error is named by what went wrong, in German;
// the statement and the project file's path, which the engine's own message carries, stay out of
// the page. Any other error keeps its message.
std::string UserErrorText(const std::exception& error);

}  // namespace kv::appdata
