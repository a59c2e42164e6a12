#pragma once

#include <string>

namespace kv::host {

// The page-event listener scripts, in three marked sections: [GLOBALSCRIPTS] (the function that turns
// an event into JSON), [GlobalDocumentEventListener] (a listener on the document for the event
// TOLISTENEVENTNAME) and [ElementsEventListener] (the same on every element that matches the selector
// TOSELECTELEMENTS). Each listener posts the event to the host as a web message marked "WebView2Event".
const std::string& WebView2JSEventsHelper();

// The text between startMarker and endMarker; empty when either is missing.
std::string ScriptSection(const std::string& resource, const std::string& startMarker, const std::string& endMarker);

}  // namespace kv::host
