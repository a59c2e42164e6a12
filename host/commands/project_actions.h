#pragma once

#include "host/commands/web_message_context.h"

namespace kv::host {

class ICommandHost;

// The commands that end the program, create and open projects and export the project's tables.
// "Quit" ends the program; "NewDatabase" and "OpenDatabase" ask for the project file in the window's
// dialogs, "OpenDatabase: <path>" opens the file it names; "BuyersExport", "ProductsExport" and
// "documentsexport: " (context.vS: the JSON of DocumentType and DocumentState) write a CSV or JSON
// file the user picks, the sending page blocked meanwhile and told the result.
void QuitAction(ICommandHost& host, TWebMessageContext& context);
void NewDatabaseAction(ICommandHost& host, TWebMessageContext& context);
void OpenDatabaseAction(ICommandHost& host, TWebMessageContext& context);
void OpenNamedDatabaseAction(ICommandHost& host, TWebMessageContext& context);
void BuyersExportAction(ICommandHost& host, TWebMessageContext& context);
void ProductsExportAction(ICommandHost& host, TWebMessageContext& context);
void DocumentsExportAction(ICommandHost& host, TWebMessageContext& context);

}  // namespace kv::host
