// The cover of a page under a standing pop-up.
#include "host/windows/popup_cover_script.h"

namespace kv::host {

std::string PopupCoverScript(bool covered) {
    const std::string heldEvents = "['keydown','keypress','keyup','wheel','contextmenu']";
    if (!covered)
        return "(function(){var c=document.getElementById('kvPopupCover');if(c)c.remove();"
               "var h=window.kvPopupHold;if(!h)return;window.kvPopupHold=null;" +
               heldEvents + ".forEach(function(t){window.removeEventListener(t,h,true);});})();";
    // On the document element, so it also covers a page whose body is not there yet.
    return "(function(){if(window.kvPopupHold)return;"
           "var h=window.kvPopupHold=function(e){e.preventDefault();e.stopImmediatePropagation();};" +
           heldEvents +
           ".forEach(function(t){window.addEventListener(t,h,{capture:true,passive:false});});"
           "var c=document.createElement('div');c.id='kvPopupCover';"
           "c.style.cssText='position:fixed;left:0;top:0;right:0;bottom:0;z-index:2147483647';"
           "document.documentElement.appendChild(c);"
           "if(document.activeElement&&document.activeElement.blur)document.activeElement.blur();})();";
}

std::string CoveredPageHoldsClosingScript() {
    return "window.addEventListener('beforeunload', function(event) {"
           " if (!window.kvPopupHold) return; event.preventDefault(); event.returnValue = ''; });";
}

}  // namespace kv::host
