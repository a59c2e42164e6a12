#pragma once

#include "base/ui/file_dialogs.h"
#include "webview/webview_types.h"

#include <functional>
#include <string>

namespace kv::appdata {
class TDbHandler;
}
namespace kv::base {
class TRegistrySettings;
}

namespace kv::host {

class IDocumentOutputActions;
class IMailActions;
class IPDFSignatureStep;
class ISettingsActions;
class IValidationActions;
class TEdgeBrowserWrapper;
class TPDFCreatorWnd;
struct TWebMessageContext;

// What the actions behind the web-message commands may ask of the window that carries them out
// (the main window in the program): its open project, its dialogs and windows, and the answer to
// the page that sent the message. Main thread only.
class ICommandHost {
public:
    virtual ~ICommandHost() = default;

    // Ends the program through the window's normal close sequence.
    virtual void Close() = 0;
    // Opens or creates the project file and makes it the current one; false, with the reason shown
    // to the user and the previous project kept, when it cannot be opened.
    virtual bool OpenProject(const std::string& fileName) = 0;
    // The open project's database and file name, and the program settings (null where none are loaded).
    virtual kv::appdata::TDbHandler& DbHandler() = 0;
    virtual std::string ProjectFileName() const = 0;
    virtual kv::base::TRegistrySettings* RegistrySettings() = 0;
    // The UI folder the program was started with, with a trailing "/"; empty: "kv_web/" beside the program.
    virtual const std::string& StartUIRootFolder() const = 0;

    // Starts a script in the main browser's current page without waiting; false when it cannot.
    virtual bool ExecuteScriptNoRes(const std::string& javaScript) = 0;
    // Runs a reply script in the page that sent the message, unless that window is gone meanwhile.
    virtual bool ReplyScript(TWebMessageContext& context, const std::string& script) = 0;
    // Shows text as the action's error popup in the sending page (which also unblocks it).
    virtual void ReportActionError(TWebMessageContext& context, const std::string& text) = 0;
    // True for the main browser and the browsers of the windows that are open now.
    virtual bool IsLiveBrowser(const TEdgeBrowserWrapper* browser) = 0;
    virtual bool IsMainBrowser(const TEdgeBrowserWrapper* browser) = 0;
    // Closes the pop-up or edit window that shows browser; nothing for another browser.
    virtual void CloseWindowOf(const TEdgeBrowserWrapper* browser) = 0;
    // Closes the edit pop-up of buyers and products if there is one.
    virtual void CloseEditWindow() = 0;
    // Hands a command that leaves the page (such as "Quit") to the page in front, a pop-up's when
    // one is open, else the program window's, as if the user had given it there: that page asks
    // first when it holds unsaved changes and posts the command back once they are discarded. False
    // when no page can take it.
    virtual bool AskInFrontPage(const std::string& command) = 0;

    // Shows one of the window's dialogs; true when the user confirmed.
    virtual bool ExecuteDialog(kv::base::TMyOpenDialog& dialog) = 0;
    // The dialogs that ask where a document's PDF and e-invoice XML go, and which e-invoice file to check.
    virtual kv::base::TMySaveDialog& PDFTargetDialog() = 0;
    virtual kv::base::TMySaveDialog& XMLTargetDialog() = 0;
    virtual kv::base::TMyOpenDialog& EInvoiceFileDialog() = 0;
    // The dialogs that ask which project to open or create, where an export and an embedded file go.
    virtual kv::base::TMyOpenDialog& ProjectOpenDialog() = 0;
    virtual kv::base::TMySaveDialog& ProjectSaveDialog() = 0;
    virtual kv::base::TMySaveDialog& ExportTargetDialog() = 0;
    virtual kv::base::TMySaveDialog& EmbeddedFileDialog() = 0;
    // Runs action, which writes a document's file or sends it by mail while the window keeps
    // processing messages; a close of the window meanwhile waits until it is done and recorded.
    // With a closingText the window stays open until then, its page covered with that text;
    // without, it goes at once.
    virtual void RunRecordedAction(const std::function<void()>& action, const std::string& closingText) = 0;

    // The actions the other areas of the program plugged in (action_areas.h).
    virtual IDocumentOutputActions& DocumentOutputActions() = 0;
    virtual IValidationActions& ValidationActions() = 0;
    virtual IMailActions& MailActions() = 0;
    virtual ISettingsActions& SettingsActions() = 0;

    // The off-screen PDF window; null until the first navigation of the main browser.
    virtual TPDFCreatorWnd* PDFCreatorWnd() = 0;
    // How the PDFs the program hands out are signed.
    virtual IPDFSignatureStep& PDFSignatureStep() = 0;
    // Opens a pop-up for a page of the UI origin or an HTML text and waits until it is closed.
    virtual void ShowPopupModal(const std::string& url, const std::string& html, const std::string& caption,
                                const kv::platform::TRect& bounds) = 0;
};

}  // namespace kv::host
