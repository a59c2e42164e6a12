// The page-event listener scripts that report a page's DOM events to the program.
#include "host/browser/js_events_helper.h"

namespace kv::host {

// Keeps the listener scripts as one text and cuts single sections out of it by their markers. A
// caller passes the text and a pair of markers such as [GLOBALSCRIPTS] and [/GLOBALSCRIPTS] to
// ScriptSection. Both listener sections call stringify_object, so the global section has to be in
// the page before a listener fires. The placeholders come out of ScriptSection unchanged and need
// real values before the script runs.
const std::string& WebView2JSEventsHelper() {
    // Built once, on the first call, and handed out by reference without copying. In the script,
    // stringify_object gives 'Object' below depth 2, which ends the recursion for objects that
    // refer to each other.
    static const std::string resource =
        "[GLOBALSCRIPTS]\r\n"
        "function stringify_object(object, depth = 0, max_depth = 2) {\r\n"
        "  if (depth > max_depth) return 'Object';\r\n"
        "  const obj = {};\r\n"
        "  for (let key in object) {\r\n"
        "    let value = object[key];\r\n"
        "    if (value instanceof Node) value = { id: value.id };\r\n"
        "    else if (value instanceof Window) value = 'Window';\r\n"
        "    else if (value instanceof Object) value = stringify_object(value, depth + 1, max_depth);\r\n"
        "    obj[key] = value;\r\n"
        "  }\r\n"
        "  return depth ? obj : JSON.stringify(obj);\r\n"
        "}\r\n"
        "[/GLOBALSCRIPTS]\r\n"
        "[GlobalDocumentEventListener]\r\n"
        "document.addEventListener('TOLISTENEVENTNAME', function (event) {\r\n"
        "  window.chrome.webview.postMessage({ _EventHook: 'WebView2Event',\r\n"
        "    EventAttributsAsJSON: stringify_object(event), EventType: event.type,\r\n"
        "    ElementTag: event.target.tagName, ElementId: event.target.id || '',\r\n"
        "    ElementName: event.target.name || '', X: event.screenX || 0, Y: event.screenY || 0 });\r\n"
        "});\r\n"
        "[/GlobalDocumentEventListener]\r\n"
        "[ElementsEventListener]\r\n"
        "document.querySelectorAll('TOSELECTELEMENTS').forEach(function (element) {\r\n"
        "  element.addEventListener('TOLISTENEVENTNAME', function (event) {\r\n"
        "    window.chrome.webview.postMessage({ _EventHook: 'WebView2Event',\r\n"
        "      EventAttributsAsJSON: stringify_object(event), EventType: event.type,\r\n"
        "      ElementTag: event.target.tagName, ElementId: event.target.id || '',\r\n"
        "      ElementName: event.target.name || '', X: event.screenX || 0, Y: event.screenY || 0 });\r\n"
        "  });\r\n"
        "});\r\n"
        "[/ElementsEventListener]\r\n";
    return resource;
}

std::string ScriptSection(const std::string& resource, const std::string& startMarker, const std::string& endMarker) {
    auto start = resource.find(startMarker);
    if (start == std::string::npos) return std::string();
    start += startMarker.size();
    // The search begins behind the start marker: "[A]x[/A]" with the markers "[A]" and "[/A]" has
    // start 3 and end 4 and gives "x".
    auto end = resource.find(endMarker, start);
    if (end == std::string::npos) return std::string();
    return resource.substr(start, end - start);
}

}  // namespace kv::host
