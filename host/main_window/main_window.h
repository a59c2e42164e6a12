#pragma once

// The main window layer, the top of the host: the program window, which opens projects and runs the
// action of each message the pages post on itself (as the commands' ICommandHost), with its dialogs,
// pop-ups, activation and window watch. What it may assume of the layers below: the browser
// wrapper (host/browser/) shows pages in Chromium and raises its events on the main thread; the
// commands (host/commands/) match each message to its action and carry it out; the windows
// (host/windows/), the e-invoice roads (host/einvoice/) and the hand-over server (host/instance/) do
// their part; the application data (appdata/) answers the pages' requests on the project opened
// here; base/ui offers the Qt dialogs, message box and event loop.

#include "host/commands/action_areas.h"
#include "host/browser/browser_parent_window.h"
#include "host/windows/browser_caption_guard.h"
#include "host/windows/browser_window_owner.h"
#include "host/windows/program_window_frame.h"
#include "host/commands/command_host.h"
#include "host/browser/edge_browser_wrapper.h"
#include "host/einvoice/einvoice_reader.h"
#include "host/main_window/file_dialog_runner.h"
#include "host/instance/kalvora_dde_server.h"
#include "host/windows/program_registry_key.h"
#include "host/commands/web_message_commands.h"

#include "appdata/app_services.h"
#include "base/ui/file_dialogs.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kv::appdata {
class TDbHandler;
}
namespace kv::base {
class TRegistrySettings;
}

namespace kv::host {

class TAppPageServices;
class TDialogPresence;
class TBrowserWindowPlacement;
class TMainWindowActivation;
class TMainWindowWatch;
class TWindowMinimizeWatch;
class TPDFCreatorWnd;
class TnewEditWindowWnd;
class TnewWindowWnd;
class TPopupBrowserWindow;
class TWebRequestServer;

// The caption format of the program window.
inline constexpr const char* SMainCaptionFormat = "Kalvora 1.21 [%s]";

// The UI folder of an installed program: "kv_web/" beside it.
std::string DefaultUIRootFolder();

struct TMainOptions {
    // The UI folder with a trailing "/"; empty: "kv_web/" beside the program.
    std::string UIRootFolder;
    // Developer tools, script dialogs and the full context menu in the main browser.
    bool EnableDevTools = false;
    // Set by the start-up switches: the program ends right after it was set up.
    bool ExitAfterInit = false;
    // How file dialogs are shown; null: the real Qt dialogs.
    std::shared_ptr<IFileDialogRunner> Dialogs;
};

// The one main window of the program. It owns the project's database handler and the program
// settings, shows the pages in the main browser (a Chromium app window the user sees as the program
// window), opens and switches projects, answers every request of its browsers, carries out the
// commands the pages post, and keeps the off-screen PDF window and the edit pop-up. Once shown, it
// serves the hand-over of files from a second start of the program. The program ends
// when the page posts "Quit" or the user closes the window; OnTerminate then asks the event loop to
// end, and destroying the object closes everything in the specified order. Main thread only.
class TMain : public IBrowserParentWindow,
              public IBrowserWindowOwner,
              public kv::appdata::IMainServices,
              public ICommandHost,
              public IKalvoraDDEHost {
public:
    explicit TMain(TMainOptions options = {});  // the form's creation
    ~TMain() override;                          // the form's destruction

    // Starts the window's browser before the toolkit runs, where its place can be known then, so its
    // start overlaps the program's own; the window made next takes it over (browser_prestart.h).
    static bool PrestartBrowser();
    // Restores the window position, opens the most recent project (else "kalvora.kv" in the data
    // folder), starts the main browser and then the hand-over server for second starts. False when
    // the browser cannot be created: the user has been told and the program ends.
    bool FormShow();

    // Opens or creates the project FileName and makes it the current one; false, with the reason
    // shown to the user and the previous project kept, when it cannot be opened.
    bool OpenProject(const std::string& FileName) override;
    bool CloseProject();
    // Ends the program through the normal close sequence. While a document is being saved as a
    // file, the program ends once that file is written and recorded.
    void Close() override;
    // Stores what the next start restores (the window's last known position, the open project at
    // the top of the recent list) when the process ends without the close sequence.
    void SaveForNextStart();

    std::unique_ptr<kv::appdata::TDbHandler> DbHandler_;
    std::unique_ptr<kv::base::TRegistrySettings> RegistrySettings_;
    std::string ProjectFileName_;
    bool IsChanged = false;
    TEdgeBrowserWrapper& mainEdgeBrowser() { return *FMainEdgeBrowser; }
    // The caption the program window shows ("Kalvora 1.21 [file]").
    const std::string& Caption() const { return FCaption; }
    // The program window on the X display: the frame that holds the main browser's window; 0 until
    // it holds it.
    std::uint32_t ProgramWindow() const { return FFrame ? FFrame->Window() : 0; }
    const TMainOptions& Options() const { return FOptions; }

    // The dialogs of the window, with their settings.
    kv::base::TMyOpenDialog OpenDialog;
    kv::base::TMySaveDialog SaveDialog;
    kv::base::TMySaveDialog ExportSaveDialog;
    kv::base::TMySaveDialog PDFSaveDialog;
    kv::base::TMySaveDialog XMLSaveDialog;
    kv::base::TMyOpenDialog KositValidatorOpenDialog;
    kv::base::TMySaveDialog embeddedFileSaveDialog;
    // Shows one of the dialogs above; true when the user confirmed.
    bool ExecuteDialog(kv::base::TMyOpenDialog& dialog) override;

    // The off-screen PDF window and the edit pop-up; null until the first navigation of the main
    // browser and again after a project switch.
    TPDFCreatorWnd* PDFCreatorWnd() override { return FPDFCreatorWnd.get(); }
    TnewEditWindowWnd* EditWindow() { return FEditWindow.get(); }
    // The one-use pop-up that is open at the moment, if any.
    TnewWindowWnd* OpenPopup() { return FOpenPopup; }

    // Where the other areas plug their actions in (see action_areas.h).
    void SetDocumentOutputActions(std::shared_ptr<IDocumentOutputActions> actions) {
        FDocumentOutput = std::move(actions);
    }
    void SetValidationActions(std::shared_ptr<IValidationActions> actions) {
        FValidation = std::move(actions);
    }
    void SetMailActions(std::shared_ptr<IMailActions> actions) { FMail = std::move(actions); }
    void SetSettingsActions(std::shared_ptr<ISettingsActions> actions) { FSettings = std::move(actions); }
    void SetPDFSignatureStep(std::shared_ptr<IPDFSignatureStep> step) { FPDFSignature = std::move(step); }
    // How the PDFs the program hands out are signed.
    IPDFSignatureStep& PDFSignatureStep() override { return *FPDFSignature; }

    // Called when the program is to end (the page's "Quit", the window closed by the user); the
    // program stops its event loop here.
    std::function<void()> OnTerminate;

    // ---- handlers of the browsers' events ----
    void mainEdgeBrowserCreateWebViewCompleted(TObject* Sender, HRESULT AResult);
    void mainEdgeBrowserNavigationStarting(TObject* Sender, TNavigationStartingEventArgs& Args) override;
    void mainEdgeBrowserNavigationCompleted(TObject* Sender, bool IsSuccess, std::int32_t WebErrorStatus,
                                            std::uint64_t NavigationId);
    void mainEdgeBrowserNewWindowRequested(TObject* Sender, TNewWindowRequestedEventArgs& Args) override;
    void mainEdgeBrowserWebMessageReceived(TObject* Sender, TWebMessageReceivedEventArgs& Args) override;
    bool ProgramEnding() const override { return FTerminating; }

    // IKalvoraDDEHost: what a second start of the program asks of this one.
    std::string CurrentProjectFileName() const override { return ProjectFileName_; }
    // A page with unsaved changes, the program window's or a pop-up's in front of it, asks its own
    // question before the handed-over project replaces it.
    bool MayDiscardChanges(const std::string& fileName) override;
    // While a dialog of the program is open, the file waits and opens once the last dialog has
    // closed: a project switch would put the new window over the dialog, which stays modal.
    bool OpenHandedOverProject(const std::string& fileName) override;
    // Shows the program window in front (also when it was minimised) and gives it the focus.
    void BringToFront() override;
    void CloseMainWindow() override { Close(); }
    // Whether second starts reach this window (false until FormShow, or when another program
    // serves the hand-over).
    bool ServesHandOver() const { return FDDEServer && FDDEServer->Active(); }

    // IBrowserWindowOwner
    TEdgeBrowserOptions MainBrowserOptions() const override;
    TEdgeWrapperWebRequest WebRequestHandler() override;

    // IBrowserParentWindow: the main browser shows in a window of its own.
    bool Showing() const override { return true; }
    bool OffScreen() const override { return false; }
    kv::platform::TRect ClientRect() const override;

    // appdata::IMainServices
    kv::appdata::TDbHandler& DbHandler() override { return *DbHandler_; }
    kv::base::TRegistrySettings* RegistrySettings() override { return RegistrySettings_.get(); }
    std::string ProjectFileName() const override { return ProjectFileName_; }
    bool ExecuteScriptNoRes(const std::string& javaScript) override;
    std::string UIOrigin() const override;
    std::string CompactXML(const std::string& xml) override { return TEInvoiceTest::CompactXML(xml); }
    void GetOAuth2Providers(kv::base::TStringList& list) override;
    std::string GetOAuth2ProviderIdFromName(const std::string& name) override;
    std::vector<std::string> OAuth2AppsWithoutClientID() override;
    std::string CopyListRefusal(const std::string& copyList) override;

    // ---- ICommandHost: what the commands' actions ask of the window ----

    // Runs a reply script in the page that sent the message, unless that window is gone meanwhile.
    bool ReplyScript(TWebMessageContext& context, const std::string& script) override;
    // Shows text as the action's error popup in the sending page (which also unblocks it).
    void ReportActionError(TWebMessageContext& context, const std::string& text) override;
    // True for the main browser and the browsers of the windows that are open now.
    bool IsLiveBrowser(const TEdgeBrowserWrapper* browser) override;
    bool IsMainBrowser(const TEdgeBrowserWrapper* browser) override;
    void CloseWindowOf(const TEdgeBrowserWrapper* browser) override;
    void CloseEditWindow() override;
    bool AskInFrontPage(const std::string& command) override;
    void RunRecordedAction(const std::function<void()>& action, const std::string& closingText) override;

    // Opens a pop-up for a page of the UI origin or an HTML text and waits until it is closed.
    void ShowPopupModal(const std::string& url, const std::string& html, const std::string& caption,
                        const kv::platform::TRect& bounds) override;

    // ICommandHost: the dialogs and the start options the actions use.
    const std::string& StartUIRootFolder() const override { return FOptions.UIRootFolder; }
    kv::base::TMySaveDialog& PDFTargetDialog() override { return PDFSaveDialog; }
    kv::base::TMySaveDialog& XMLTargetDialog() override { return XMLSaveDialog; }
    kv::base::TMyOpenDialog& EInvoiceFileDialog() override { return KositValidatorOpenDialog; }
    kv::base::TMyOpenDialog& ProjectOpenDialog() override { return OpenDialog; }
    kv::base::TMySaveDialog& ProjectSaveDialog() override { return SaveDialog; }
    kv::base::TMySaveDialog& ExportTargetDialog() override { return ExportSaveDialog; }
    kv::base::TMySaveDialog& EmbeddedFileDialog() override { return embeddedFileSaveDialog; }
    IDocumentOutputActions& DocumentOutputActions() override { return *FDocumentOutput; }
    IValidationActions& ValidationActions() override { return *FValidation; }
    IMailActions& MailActions() override { return *FMail; }
    ISettingsActions& SettingsActions() override { return *FSettings; }

private:
    friend class TWebMessageDispatch;

    void RunCommand(TWebCommandAction run, const TWebMessageContextPtr& context);
    void RunGuarded(const TWebMessageContextPtr& context, const std::function<void()>& action);
    void UpdateReminder();
    void FreeOffScreenWindows();
    // Sections that use the off-screen windows and wait inside (showing them, an action, the modal
    // edit pop-up): a project switch that comes in during their waits, such as a file handed over by
    // a second start, keeps the windows it replaces alive until the last such section has ended.
    class TOffScreenUse {
    public:
        explicit TOffScreenUse(TMain& main) : FMain(main) { ++FMain.FOffScreenUses; }
        ~TOffScreenUse();
        TOffScreenUse(const TOffScreenUse&) = delete;
        TOffScreenUse& operator=(const TOffScreenUse&) = delete;

    private:
        TMain& FMain;
    };
    // Saving a document as a file or mailing it: its script and its mail run while the window keeps
    // processing messages, so the user may close the window meanwhile. The close then waits until the
    // file is written or the mail sent, and recorded in the project (the database refuses statements
    // once the program is ending).
    class TRecordedAction {
    public:
        explicit TRecordedAction(TMain& main) : FMain(main) { ++FMain.FRecordedActions; }
        ~TRecordedAction();
        TRecordedAction(const TRecordedAction&) = delete;
        TRecordedAction& operator=(const TRecordedAction&) = delete;

    private:
        TMain& FMain;
    };
    // A recorded action with a closing text holds a close of the program window: the page
    // refuses to unload meanwhile, and a close shows the text over it (CoverPageWhileClosing).
    class THeldClose;
    void CoverPageWhileClosing();
    void OpenWaitingHandOvers();
    // The pop-up or edit window on the screen, if any.
    TPopupBrowserWindow* VisiblePopup();
    // A modal window of the program stands over the window from now on (true), or none does any more.
    void PopupStanding(bool standing);
    bool MainPageHoldsChanges();
    // A pop-up's browser could not start: the user is told, and the program ends as after a
    // "Beenden" given in a pop-up.
    void PopupBrowserMissing();
    // The dashboard, once the program window holds the browser's window.
    void ShowFirstPage(int looksLeft);
    // After a project switch: the dashboard of the new project in the same browser.
    void ShowProjectPagesAnew();
    void MainBrowserProcessFailed(TObject* Sender, std::int32_t Kind);
    // The program window's browser ended without the user's asking: a box says so, then the program ends.
    void MainBrowserEnded();
    // A dialog of the main browser's page: its alert, confirm or prompt answered by the user; the
    // leave question of a page with unsaved changes.
    void MainBrowserScriptDialogOpening(kv::platform::TScriptDialogOpeningArgs& dialog);
    void SetCaption(const std::string& caption);
    void ShowCaptionInWindow();
    // The script every page of the program window runs first: the context menu and the close guard.
    std::string MainDocumentScript() const;
    void SetupDialogs();
    void SetupMainBrowser();

    TMainOptions FOptions;
    // The window the user sees; it outlives the main browser, whose window it holds.
    std::unique_ptr<TProgramWindowFrame> FFrame;
    std::unique_ptr<TEdgeBrowserWrapper> FMainEdgeBrowser;
    std::unique_ptr<TAppPageServices> FPageServices;
    std::unique_ptr<TWebRequestServer> FRequestServer;
    std::unique_ptr<TBrowserWindowPlacement> FPlacement;
    // Held from before the window's browser starts, so no window of the program shows an address.
    std::shared_ptr<TBrowserCaptionGuard> FCaptionGuard = TBrowserCaptionGuard::Hold();
    std::unique_ptr<TDialogPresence> FDialogPresence;
    std::unique_ptr<TMainWindowActivation> FActivation;
    std::unique_ptr<TMainWindowWatch> FWindowWatch;
    std::unique_ptr<TWindowMinimizeWatch> FMinimizeWatch;
    std::unique_ptr<TKalvoraDDEServer> FDDEServer;
    std::unique_ptr<TPDFCreatorWnd> FPDFCreatorWnd;
    std::unique_ptr<TnewEditWindowWnd> FEditWindow;
    TnewWindowWnd* FOpenPopup = nullptr;
    // Files handed over while a dialog was open, in their order.
    std::vector<std::string> FWaitingHandOvers;
    int FOffScreenUses = 0;
    int FRecordedActions = 0;
    std::string FClosingText;  // of the recorded action that holds a close; empty: none does
    std::vector<std::unique_ptr<TPDFCreatorWnd>> FRetiredPDFWindows;
    std::vector<std::unique_ptr<TnewEditWindowWnd>> FRetiredEditWindows;
    std::shared_ptr<TNotAvailableActions> FNotAvailable = std::make_shared<TNotAvailableActions>();
    std::shared_ptr<IDocumentOutputActions> FDocumentOutput;
    std::shared_ptr<IValidationActions> FValidation;
    std::shared_ptr<IMailActions> FMail;
    std::shared_ptr<ISettingsActions> FSettings;
    std::shared_ptr<IPDFSignatureStep> FPDFSignature = std::make_shared<TUnsignedPDFs>();
    std::string FCaption = "Kalvora";
    // Navigation ids of the main browser: the last one completed and the first of the open project
    // (the update reminder is considered after the first two pages of a project).
    std::uint64_t FLastMainNavigationId = 0;
    std::uint64_t FFirstNavigationOfProject = 1;
    bool FTerminating = false;
    // The box about the browser's unasked end stands or has stood: nothing else ends the program meanwhile.
    bool FBrowserEndedUnasked = false;
    // The program itself loads another page into the main browser (a project switch).
    bool FProgramLeavesPage = false;
    std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

}  // namespace kv::host
