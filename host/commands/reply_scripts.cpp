// The scripts an action runs in the page that sent its message: covers, pop-ups and messages.
#include "host/commands/reply_scripts.h"

#include "appdata/script_quoting.h"

namespace kv::host {

// The text lands unescaped in HTML inside a double-quoted JavaScript string. Entities such as
// "&uuml;" therefore work, but a double quote or backslash in it must already be escaped by the
// caller.
std::string BlockScript(const std::string& text) {
    return "$.blockUI({ fadeIn:700, centerY: true, css: { backgroundColor: \"#FFFFFF\", color: \"#007fff\"}, "
           "message: \"<h1><img src=\\\"images/loading.gif\\\" /> " +
           text + "</h1><p>&nbsp;</p>\" });";
}

std::string UnblockScript() {
    return "$.unblockUI();";
}

std::string SuccessPopupScript(const std::string& text) {
    return "$.unblockUI();ShowMessagePopup(\"" + text + "\", \"success\");";
}

// Only text is quoted here; kind goes into the script as it is and has to be a plain word such as
// "error".
std::string QuotedPopupScript(const std::string& text, const std::string& kind) {
    return "$.unblockUI();ShowMessagePopup(" + appdata::QuoteJavaScriptString(text, '"') + ", \"" + kind +
           "\");";
}

std::string ErrorPopupScript(const std::string& text) {
    return QuotedPopupScript(text, "error");
}

// The id and the text are both quoted, so either may hold quotes; kind is inserted unchanged.
std::string DocumentOutputScript(const std::string& documentId, const std::string& text, const std::string& kind) {
    return "$.unblockUI();DocumentOutputResult(" + appdata::QuoteJavaScriptString(documentId, '"') + ", " +
           appdata::QuoteJavaScriptString(text, '"') + ", \"" + kind + "\");";
}

// The element id makes both directions repeatable: covering twice adds one cover, and removing a
// cover that is not there does nothing. One removal therefore ends the cover however often it was
// requested.
std::string DialogCoverScript(bool covered) {
    if (!covered) return "(function(){var c=document.getElementById('kvDialogCover');if(c)c.remove();})();";
    return "(function(){if(document.getElementById('kvDialogCover')||!document.body)return;"
           "var c=document.createElement('div');c.id='kvDialogCover';"
           "c.style.cssText='position:fixed;left:0;top:0;right:0;bottom:0;z-index:2147483647;"
           "background:rgba(255,255,255,0.6);cursor:wait';document.body.appendChild(c);})();";
}

}  // namespace kv::host
