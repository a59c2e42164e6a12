#pragma once

#include "base/string_arrays.h"

#include <memory>
#include <string>

namespace kv::host {

class ICommandHost;
class TEdgeBrowserWrapper;

// What one received web message hands to its action: the sending browser and the arguments the
// command table cut out of the text. Shared by the dispatcher and the deferred action; it lives
// until the action has run (also while the action waits in a dialog).
struct TWebMessageContext {
    // The browser that sent the message: the main browser or a pop-up's.
    TEdgeBrowserWrapper* EdgeBrowser = nullptr;
    // The window that carries out the action.
    ICommandHost* Main = nullptr;
    // The message text, or the part of it the command cuts out.
    std::string vS;
    // The record id the command cuts out.
    std::string IDstring;
    // The file name of "OpenDatabase: <path>".
    std::string OpenFileName;
    // Arguments of the PDF and the e-invoice XML commands: at least three items.
    base::TStringArray PDFArguments;
    base::TStringArray XMLArguments;
    // Appended to the success popup of the document output actions.
    std::string xS;
    // Result of the e-invoice validation of the document output actions.
    bool Validated = false;
    // Set once the action has shown its own error popup, so the failure is not shown twice.
    bool ErrorReported = false;
};
using TWebMessageContextPtr = std::shared_ptr<TWebMessageContext>;

}  // namespace kv::host
