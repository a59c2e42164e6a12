#pragma once

// The browser layer of the host, lowest of its layers: the browser wrapper over Chromium
// (edge_browser_wrapper.h) and its parts (navigation, events, scripts, requests, focus, printing,
// virtual hosts, profile, runtime check), the deferred calls (await.h), the UI origin (ui_origin.h)
// and the web request server that answers the browsers' requests from the UI folder and the
// application data (web_request_server.h, page_services.h). What it may assume below the host: the
// browser runtime over the DevTools protocol (webview/) raises its events on the main thread, base/
// offers the event loop, and appdata/ answers the pages' ".php" requests.
//
// This header gathers the headers the layers above use.

#include "host/browser/app_page_services.h"
#include "host/browser/await.h"
#include "host/browser/browser_parent_window.h"
#include "host/browser/edge_browser_wrapper.h"
#include "host/browser/request_guard.h"
#include "host/browser/ui_origin.h"
#include "host/browser/web_request_server.h"
#include "host/browser/webview_loader.h"
