#pragma once

// The commands layer of the host: the table of the web messages a page may post
// (web_message_commands.h), what one message hands to its action (web_message_context.h), the reply
// scripts, the seams of the action areas (action_areas.h) and of the window that carries the
// actions out (command_host.h), and the actions behind them: projects and exports, page support,
// document output, e-invoice checks, mail, settings and PDF signing. What it may assume of the
// layers below: the browser, e-invoice, windows and instance layers; the main window above plugs
// the area actions in and runs each message's action on itself. A new command is its row in the
// table and its action.
//
// This header gathers the headers the layers above use.

#include "host/commands/action_areas.h"
#include "host/commands/command_host.h"
#include "host/commands/document_output_actions.h"
#include "host/commands/einvoice_validation_actions.h"
#include "host/commands/mail_action_rules.h"
#include "host/commands/main_window_mail_actions.h"
#include "host/commands/pdf_signature_settings_action.h"
#include "host/commands/pdf_signature_step.h"
#include "host/commands/reply_scripts.h"
#include "host/commands/settings_actions.h"
#include "host/commands/web_message_commands.h"
#include "host/commands/web_message_context.h"
