#pragma once

#include "base/ui/file_dialogs.h"

namespace kv::host {

// How the main window shows its file dialogs. The program shows the real dialogs; tests answer them
// the way a user would (a chosen file name and filter, or cancel) without a person at the screen.
class IFileDialogRunner {
public:
    virtual ~IFileDialogRunner() = default;
    // True when the user confirmed; the dialog then holds the chosen file name and filter index.
    virtual bool Execute(kv::base::TMyOpenDialog& dialog) = 0;
};

class TQtFileDialogRunner : public IFileDialogRunner {
public:
    bool Execute(kv::base::TMyOpenDialog& dialog) override { return dialog.Execute(nullptr); }
};

}  // namespace kv::host
