// The document script that keeps the program's caption on its window.
#include "host/main_window/caption_pin_script.h"

#include "appdata/script_quoting.h"

namespace kv::host {

std::string CaptionPinScript(const std::string& caption) {
    // Registered anew for each project's caption: a script of the caption before that is still
    // registered only hands the caption over, the one observer stays.
    return "(function (caption) {\n"
           "  if (window.top !== window) return;\n"
           "  window.kvProgramCaption = caption;\n"
           "  if (window.kvCaptionPinned) return;\n"
           "  window.kvCaptionPinned = true;\n"
           "  new MutationObserver(function () {\n"
           "    if (document.title !== window.kvProgramCaption) document.title = window.kvProgramCaption;\n"
           "  }).observe(document, {subtree: true, childList: true, characterData: true});\n"
           "})(" +
           kv::appdata::QuoteJavaScriptString(caption, '"') + ");";
}

std::string CaptionChangeScript(const std::string& caption) {
    const std::string quoted = kv::appdata::QuoteJavaScriptString(caption, '"');
    return "window.kvProgramCaption = " + quoted + "; document.title = " + quoted + ";";
}

}  // namespace kv::host
