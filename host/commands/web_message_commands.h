#pragma once

// The table of the web messages a page may post; the layer is described in commands.h.

#include "host/commands/web_message_context.h"

#include <optional>
#include <string>
#include <string_view>

namespace kv::host {

class ICommandHost;

// What a command does, on the window that carries it out.
using TWebCommandAction = void (*)(ICommandHost& host, TWebMessageContext& context);

// The command of one message: its name in the command table and its action.
struct TMatchedWebMessage {
    std::string_view Command;
    TWebCommandAction Run = nullptr;
};

// Finds the one command a message text carries and fills the context's arguments (vS, IDstring,
// the PDF and XML argument lists, OpenFileName). A row compared by equality needs the whole text; every other
// row needs its command text at the very start of the message, so text a page merely quotes (a mail body
// holding a command word) starts nothing. The first matching row wins; none gives nullopt.
std::optional<TMatchedWebMessage> MatchWebMessage(const std::string& text, TWebMessageContext& context);

// The text after the first ":" of text (empty when there is none).
std::string TextAfterFirstColon(std::string_view text);

// The German name of a document type in file names ("Invoice" -> "Rechnung"); others unchanged.
// Delivery notes have a name only for PDF files.
std::string DocumentTypeFileName(const std::string& documentType, bool forPDF);

}  // namespace kv::host
