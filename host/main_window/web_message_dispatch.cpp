// The web-message dispatcher: every message a page posts arrives here, is matched against the
// command table and runs its one action deferred on the main thread.
#include "host/main_window/main_window.h"

#include "host/windows/pdf_creator_window.h"
#include "host/windows/popup_windows.h"
#include "host/commands/reply_scripts.h"

#include <cstdio>

namespace kv::host {

void TMain::mainEdgeBrowserWebMessageReceived(TObject* Sender, TWebMessageReceivedEventArgs& Args) {
    const kv::platform::TWebMessageReceivedArgs& message = Args.ArgsInterface();
    // Only the program's own pages may command it; a page of another origin in a pop-up may not.
    if (!IsUIOriginAddress(message.Source)) return;
    std::string text;
    if (kv::platform::Failed(message.TryGetWebMessageAsString(text))) return;
    auto context = std::make_shared<TWebMessageContext>();
    context->EdgeBrowser = dynamic_cast<TEdgeBrowserWrapper*>(Sender);
    context->Main = this;
    std::optional<TMatchedWebMessage> matched = MatchWebMessage(text, *context);
    if (!matched) return;
    if (matched->Command == TWebCommand::OpenNamedDatabase) OpenDialog.SetFileName(matched->OpenFileName);
    std::weak_ptr<bool> alive = FAlive;
    Await([this, alive, command = *matched, context] {
        if (auto token = alive.lock(); token && *token) RunCommand(command, context);
    });
}

void TMain::RunGuarded(const TWebMessageContextPtr& context, const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kv: action failed: %s\n", error.what());
        // Whatever the action left behind, the page is unblocked and shows what went wrong.
        if (!context->ErrorReported) ReportActionError(*context, error.what());
    }
}

void TMain::RunCommand(const TMatchedWebMessage& matched, const TWebMessageContextPtr& context) {
    TOffScreenUse use(*this);
    TWebMessageContext& c = *context;
    RunGuarded(context, [&] {
        switch (matched.Command) {
            case TWebCommand::Quit:
                QuitAction();
                break;
            case TWebCommand::OnlineUpdateExecute:
                FSettings->OnlineUpdateExecute(c);
                break;
            case TWebCommand::NewDatabase:
                NewDatabaseAction();
                break;
            case TWebCommand::OpenDatabase:
                OpenDatabaseAction();
                break;
            case TWebCommand::OpenNamedDatabase:
                OpenNamedDatabaseAction(OpenDialog.FileName());
                break;
            case TWebCommand::BuyersExport:
                TableExportAction(c, "Buyers");
                break;
            case TWebCommand::ProductsExport:
                TableExportAction(c, "Products");
                break;
            case TWebCommand::ClosenewWindow:
                CloseSendingWindowAction(c, false);
                break;
            case TWebCommand::ClosenewWindowAndShowErrorMessage:
                CloseSendingWindowAction(c, true);
                break;
            case TWebCommand::BuyerIntoDocument:
                BuyerIntoDocumentAction(c);
                break;
            case TWebCommand::ProductIntoDocument:
                ProductIntoDocumentAction(c);
                break;
            case TWebCommand::CreatePDF: {
                TFileSave save(*this);
                FDocumentOutput->SavePDF(c);
                break;
            }
            case TWebCommand::CreateXML: {
                TFileSave save(*this);
                FDocumentOutput->SaveXML(c);
                break;
            }
            case TWebCommand::GetSourceCode:
                GetSourceCodeAction(c);
                break;
            case TWebCommand::KositValidator:
                FValidation->KositValidator(c);
                break;
            case TWebCommand::XsdValidator:
                FValidation->XsdValidator(c);
                break;
            case TWebCommand::VisualizePDFXML:
                FValidation->VisualizePDFXML(c);
                break;
            case TWebCommand::OAuth2ManageApps:
                FSettings->OAuth2ManageApps(c);
                break;
            case TWebCommand::TestEMail:
                FMail->TestEMail(c);
                break;
            case TWebCommand::SendMail:
                FMail->SendMail(c);
                break;
            case TWebCommand::Preview:
                PreviewAction(c);
                break;
            case TWebCommand::EmbeddedDocumentDownload:
                EmbeddedDocumentDownloadAction(c);
                break;
            case TWebCommand::ChangePDFSignatureSettings:
                FSettings->ChangePDFSignatureSettings(c);
                break;
            case TWebCommand::DocumentsExport:
                DocumentsExportAction(c);
                break;
            case TWebCommand::RepairInstallation:
                FSettings->RepairInstallation(c);
                break;
        }
    });
}

bool TMain::IsLiveBrowser(const TEdgeBrowserWrapper* browser) {
    if (!browser) return false;
    if (browser == FMainEdgeBrowser.get()) return true;
    if (FPDFCreatorWnd && browser == &FPDFCreatorWnd->EdgeBrowser()) return true;
    if (FEditWindow && browser == &FEditWindow->Browser()) return true;
    return FOpenPopup && browser == &FOpenPopup->Browser();
}

bool TMain::ReplyScript(TWebMessageContext& context, const std::string& script) {
    if (!IsLiveBrowser(context.EdgeBrowser)) return false;
    return context.EdgeBrowser->ExecuteScriptNoRes(script);
}

void TMain::ReportActionError(TWebMessageContext& context, const std::string& text) {
    context.ErrorReported = true;
    ReplyScript(context, ErrorPopupScript(text));
}

}  // namespace kv::host
