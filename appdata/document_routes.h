#pragma once

#include "appdata/dispatcher.h"

namespace kv::appdata {

// The document routes of the dispatcher. Each returns true when no later route may run.

// "/ajaxsearchbuyer.php" and "/ajaxsearchproduct.php": the editor's search boxes.
bool SearchBuyerRoute(TRequest& request);
bool SearchProductRoute(TRequest& request);
// "/ajaxsavedocumenttemplate.php": stores a named set of positions for a document type.
bool SaveDocumentTemplateRoute(TRequest& request);
// "/ajaxchangedocumentstate.php": paid, paid taken back, reminder levels, or back to a draft copy.
bool ChangeDocumentStateRoute(TRequest& request);
// "/new.php": the form for a new document and its creation as a draft.
bool NewDocumentRoute(TRequest& request);
// "/documentedit.php": the editor page, the conversions and the save.
bool DocumentEditRoute(TRequest& request);
// "/showdocument.php": a document rendered for viewing or PDF printing.
bool ShowDocumentRoute(TRequest& request);
// "/mailsend.php": the mail form of a document.
bool MailSendRoute(TRequest& request);

}  // namespace kv::appdata
