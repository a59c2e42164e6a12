#pragma once

// The windows layer of the host: the program's browser windows beside the main window (the pop-ups,
// the off-screen PDF window, the OAuth2 sign-in window), their placement on the screen, the context
// menu script and the X11 helpers. Each window hands its browser's requests and messages to its
// owner (browser_window_owner.h). What it may assume of the layers below: the browser layer shows
// pages and raises their events on the main thread; below the host, Qt 6 and the X server.
//
// This header gathers the headers the layers above use.

#include "host/windows/browser_caption_guard.h"
#include "host/windows/browser_window_owner.h"
#include "host/windows/browser_window_placement.h"
#include "host/windows/context_menu_script.h"
#include "host/windows/modal_window_stand.h"
#include "host/windows/pdf_creator_window.h"
#include "host/windows/popup_windows.h"
#include "host/windows/program_registry_key.h"
#include "host/windows/simple_oauth_browser.h"
#include "host/windows/x11_windows.h"
