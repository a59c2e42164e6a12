#pragma once

#include "appdata/dispatcher.h"

namespace kv::appdata {

// "/importsettings.php": the last choices of a CSV import page (encoding, line end, separator,
// duplicates and the column of each field), kept per page in the program's settings store of the
// user, never in the browser or the project. The query's "page" names the page: "buyers" or
// "products"; any other name is refused.
// Without a body: the stored choices as a JSON object ({} when there are none).
// With a JSON body {"page": ..., "settings": {...}}: stores them; answers {"Result":"OK"} or
// {"Result":"NOK"}.
bool ImportSettingsRoute(TRequest& request);

}  // namespace kv::appdata
