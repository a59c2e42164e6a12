#pragma once

#include <string>

namespace kv::bench {

// The check of a hybrid PDF as the program window runs it after writing one: the main window on a
// virtual screen of its own, the list page's command "CreatePDFZUGFeRD: " with the save dialog's
// validation box ticked, timed from the file written (and signed) to the verdict shown in the page
// ("PDF-Datei erfolgreich erstellt. Die XML-Daten wurden erfolgreich validiert."), beside kv-validate
// of the same file, run by run. Prints medians and their ratio; false when it could not run.
bool MeasureWindowCheckRoad(int rounds, const std::string& kvValidate);

}  // namespace kv::bench
