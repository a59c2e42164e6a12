#pragma once

#include "host/commands/web_message_context.h"

namespace kv::host {

class ICommandHost;

// Small commands that serve the pages themselves. "ClosenewWindow" closes the pop-up that sent it;
// "ClosenewWindowAndShowErrorMessage: " also shows the text in the main page. "_fromNewBuyer:",
// "_fromDocumentEdit:" and "_fromDocumentProductEdit" close the edit pop-up and put the buyer or
// product (context.IDstring) into the document page. "GetSourceCode" opens the sending page's source
// in a text editor, "Preview: " shows context.vS in a pop-up, and "embeddedDocument_download: " saves
// an embedded file (context.vS: JSON of filename and Base64 data) where the user picks.
void CloseSendingWindowAction(ICommandHost& host, TWebMessageContext& context);
void CloseSendingWindowWithErrorAction(ICommandHost& host, TWebMessageContext& context);
void BuyerIntoDocumentAction(ICommandHost& host, TWebMessageContext& context);
void ProductIntoDocumentAction(ICommandHost& host, TWebMessageContext& context);
void GetSourceCodeAction(ICommandHost& host, TWebMessageContext& context);
void PreviewAction(ICommandHost& host, TWebMessageContext& context);
void EmbeddedDocumentDownloadAction(ICommandHost& host, TWebMessageContext& context);

}  // namespace kv::host
