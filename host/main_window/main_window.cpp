// The program window: its browser, its dialogs, the open project and the pages' messages.
#include "host/main_window/main_window.h"

#include "host/browser/app_page_services.h"
#include "host/windows/browser_window_placement.h"
#include "host/windows/context_menu_script.h"
#include "host/main_window/dialog_presence.h"
#include "host/commands/document_output_actions.h"
#include "host/main_window/main_window_activation.h"
#include "host/main_window/main_window_watch.h"
#include "host/windows/pdf_creator_window.h"
#include "host/windows/modal_window_stand.h"
#include "host/windows/popup_windows.h"
#include "host/windows/window_minimize_watch.h"
#include "host/windows/x11_windows.h"
#include "host/main_window/project_file_check.h"
#include "host/main_window/start_project.h"
#include "host/commands/reply_scripts.h"
#include "host/browser/request_guard.h"
#include "host/browser/ui_origin.h"
#include "host/browser/web_request_server.h"

#include "appdata/db_handler.h"
#include "base/date_time.h"
#include "base/event_loop.h"
#include "base/folders.h"
#include "base/message_box.h"
#include "base/registry_settings.h"
#include "base/shared_records.h"
#include "base/shell_execute.h"
#include "base/show_message.h"
#include "mail/address_list.h"
#include "oauth_net/oauth2/oauth2_manager.h"

#include <nlohmann/json.hpp>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace kv::host {

std::string DefaultUIRootFolder() {
    return kv::base::ProgramFolder() + "kv_web/";
}

namespace {

TEdgeBrowserOptions MainOptionsFor(bool devTools) {
    TEdgeBrowserOptions options =
        EdgeOption(eboBuiltInErrorPageEnabled) | EdgeOption(eboDefaultContextMenusEnabled) |
        EdgeOption(eboHostObjectsAllowed) | EdgeOption(eboScriptEnabled) | EdgeOption(eboWebMessageEnabled) |
        EdgeOption(eboZoomControlEnabled) | EdgeOption(eboBrowserAcceleratorKeysEnabled) |
        EdgeOption(eboAllowOpenNewWindow);
    if (devTools)
        options |= EdgeOption(eboDefaultScriptDialogsEnabled) | EdgeOption(eboDevToolsEnabled) |
                   EdgeOption(eboIsSwipeNavigationEnabled);
    return options;
}

// How often and how far apart the first page looks whether the program window holds the browser's
// window yet (a cap for a window manager that never lists it).
constexpr int kFirstPageLooks = 500;
constexpr int kFirstPageLookMs = 10;

// Where the window's place is kept, and its size before it has one.
constexpr const char* kPositionSection = "MainWindowPosition";
constexpr QSize kDefaultSize(1006, 537);
// The least size of the program window, its border and title bar included.
constexpr QSize kMinimumSize(804, 480);

// The program window's browser ended, and not because the user closed the window or chose "Beenden".
constexpr const char* SBrowserEndedUnasked =
    "Der Browser des Programmfensters wurde unerwartet beendet. Kalvora wird jetzt beendet; nicht "
    "gespeicherte Eingaben sind verloren, alles Gespeicherte bleibt im Projekt erhalten.";

std::string FormatCaption(const std::string& fileName) {
    std::string caption = SMainCaptionFormat;
    caption.replace(caption.find("%s"), 2, fileName);
    return caption;
}

// A dialog that saves one kind of file, asking before it overwrites one.
void SetupFileSaveDialog(kv::base::TMySaveDialog& dialog, const char* defaultExt, const char* filter) {
    dialog.DefaultExt = defaultExt;
    dialog.Filter = filter;
    dialog.Options = kv::base::ofOverwritePrompt | kv::base::ofPathMustExist | kv::base::ofEnableSizing;
}

}  // namespace

// ---- creation and destruction ----

TMain::TMain(TMainOptions options) : FOptions(std::move(options)) {
    if (FOptions.UIRootFolder.empty()) FOptions.UIRootFolder = DefaultUIRootFolder();
    if (!FOptions.UIRootFolder.ends_with('/')) FOptions.UIRootFolder += '/';
    if (!FOptions.Dialogs) FOptions.Dialogs = std::make_shared<TQtFileDialogRunner>();
    kv::base::UIRootFolder = FOptions.UIRootFolder;

    RegistrySettings_ = std::make_unique<kv::base::TRegistrySettings>();
    RegistrySettings_->ReadProgramSettings();
    kv::base::SetDefaultDialogFolder(RegistrySettings_->GetDataPath());
    DbHandler_ = std::make_unique<kv::appdata::TDbHandler>();
    FPageServices = std::make_unique<TAppPageServices>(*DbHandler_);
    FRequestServer = std::make_unique<TWebRequestServer>(FOptions.UIRootFolder, *FPageServices);
    kv::appdata::SetMain(this);

    FDocumentOutput = std::make_shared<TDocumentOutputActions>(*this);
    FValidation = FNotAvailable;
    FMail = FNotAvailable;
    FSettings = FNotAvailable;

    SetupDialogs();
    FFrame = std::make_unique<TProgramWindowFrame>(FCaption, kMinimumSize.width(), kMinimumSize.height());
    SetupMainBrowser();
    FPlacement = std::make_unique<TBrowserWindowPlacement>(*FMainEdgeBrowser, SProgramRegistryKey, kPositionSection,
                                                           kDefaultSize);
    FDialogPresence = std::make_unique<TDialogPresence>(*FMainEdgeBrowser);
    FDialogPresence->OnAllClosed = [this] { OpenWaitingHandOvers(); };
    TModalWindowStand::SetProgramWindow(
        {[this] { return FindClientWindowOfProcess(static_cast<pid_t>(FMainEdgeBrowser->BrowserProcessID())); },
         [this](bool standing) { PopupStanding(standing); }});
    FActivation = std::make_unique<TMainWindowActivation>([this]() -> pid_t {
        auto* environment = FMainEdgeBrowser ? FMainEdgeBrowser->EnvironmentInterface() : nullptr;
        return environment ? environment->BrowserProcessId() : 0;
    });
}

TMain::~TMain() {
    *FAlive = false;
    TModalWindowStand::SetProgramWindow({});
    FTerminating = true;
    FOffScreenUses = 0;
    FreeOffScreenWindows();
    FRetiredPDFWindows.clear();
    FRetiredEditWindows.clear();
    FPlacement->SaveAppPosition();
    CloseProject();
    FWindowWatch.reset();
    FMinimizeWatch.reset();
    FDDEServer.reset();
    FActivation.reset();
    FDialogPresence.reset();
    // The main browser ends before the settings and the database it serves.
    FMainEdgeBrowser.reset();
    if (kv::appdata::HasMain() && &kv::appdata::Main() == this) kv::appdata::SetMain(nullptr);
    FRequestServer.reset();
    FPageServices.reset();
    DbHandler_.reset();
    RegistrySettings_.reset();
}

void TMain::SetupDialogs() {
    using namespace kv::base;
    OpenDialog.Title = "Datenbank öffnen";
    OpenDialog.DefaultExt = "kv";
    OpenDialog.Filter = "Kalvora Datenbanken|*.kv";
    OpenDialog.Options = ofPathMustExist | ofFileMustExist | ofEnableSizing;
    SaveDialog.Title = "Neue Datenbank";
    SaveDialog.DefaultExt = "kv";
    SaveDialog.Filter = "Kalvora Datenbanken|*.kv";
    SaveDialog.Options = ofOverwritePrompt | ofPathMustExist | ofEnableSizing;
    SetupFileSaveDialog(ExportSaveDialog, "csv", "CSV-Dateien|*.csv|JSON-Dateien|*.json");
    SetupFileSaveDialog(PDFSaveDialog, "pdf", "PDF-Dateien|*.pdf");
    SetupFileSaveDialog(XMLSaveDialog, "xml", "XML-Dateien|*.xml");
    // The validation check box opens as the user left it last time.
    for (TMySaveDialog* dialog : {&PDFSaveDialog, &XMLSaveDialog}) {
        dialog->OnInitDone = [](TMyOpenDialog& sender) { sender.SetControlChecked(666, sender.Tag == 1); };
        dialog->OnCommand = [](TMyOpenDialog& sender, int) {
            sender.Tag = sender.ControlChecked(666) ? 1 : 0;
        };
    }
    KositValidatorOpenDialog.Filter = "XML-Dateien|*.xml|PDF-Dateien|*.pdf";
    KositValidatorOpenDialog.Options = ofPathMustExist | ofFileMustExist | ofEnableSizing;
    embeddedFileSaveDialog.Filter = "Alle Dateien|*.*";
    embeddedFileSaveDialog.Options = ofOverwritePrompt | ofPathMustExist | ofEnableSizing;
}

void TMain::SetupMainBrowser() {
    FMainEdgeBrowser = std::make_unique<TEdgeBrowserWrapper>();
    TEdgeBrowserWrapper& browser = *FMainEdgeBrowser;
    browser.SetParent(this);
    // Only the filter added when the web view is ready decides which requests reach the handler.
    browser.SetSetDefaultWebResourceRequestedFilterToAll(false);
    // The pages' questions reach the user, and closing the window while a page holds unsaved
    // changes asks the page's own question first. (Set before the options: with
    // developer tools the browser's own dialogs stay on.)
    browser.SetOnScriptDialogOpening([this](TObject*, TScriptDialogOpeningEventArgs& args) {
        MainBrowserScriptDialogOpening(args.ArgsInterface());
    });
    browser.SetEdgeBrowserOptions(MainOptionsFor(FOptions.EnableDevTools));
    browser.SetOnWebRequest(WebRequestHandler());
    browser.OnCreateWebViewCompleted = [this](TObject* sender, HRESULT result) {
        mainEdgeBrowserCreateWebViewCompleted(sender, result);
    };
    browser.OnNavigationStarting = [this](TObject* sender, TNavigationStartingEventArgs& args) {
        mainEdgeBrowserNavigationStarting(sender, args);
    };
    browser.OnNavigationCompleted = [this](TObject* sender, bool success, std::int32_t status,
                                           std::uint64_t id) {
        mainEdgeBrowserNavigationCompleted(sender, success, status, id);
    };
    browser.OnNewWindowRequested = [this](TObject* sender, TNewWindowRequestedEventArgs& args) {
        mainEdgeBrowserNewWindowRequested(sender, args);
    };
    browser.OnWebMessageReceived = [this](TObject* sender, TWebMessageReceivedEventArgs& args) {
        mainEdgeBrowserWebMessageReceived(sender, args);
    };
    browser.OnProcessFailed = [this](TObject* sender, std::int32_t kind, const std::string&) {
        MainBrowserProcessFailed(sender, kind);
    };
    // The user closed the program window: its page is gone (the browser may stay for its pipe).
    browser.OnWindowCloseRequested = [this](TObject*) { Close(); };
    browser.SetAddScriptToExecuteOnDocumentCreated(MainDocumentScript());
}

std::string TMain::MainDocumentScript() const {
    return ContextMenuScript(FOptions.EnableDevTools) + "\nwindow.kvAskBeforeClosing = true;" +
           // Set by the program while a close must wait.
           "\nwindow.addEventListener('beforeunload', function(event) {"
           " if (!window.kvHoldClosing && !window.kvPopupHold) return;"
           " event.preventDefault(); event.returnValue = ''; });\n";
}

// ---- showing ----

bool TMain::PrestartBrowser() {
    return TBrowserWindowPlacement::PrestartBrowser(SProgramRegistryKey, kPositionSection, kDefaultSize);
}

bool TMain::FormShow() {
    FPlacement->LoadAppPosition();
    ProjectFileName_.clear();
    const std::string project = StartProjectFile(*RegistrySettings_);

    if (kv::base::EventLoop().Terminated() || FOptions.ExitAfterInit) return true;
    OpenProject(project);
    if (kv::base::EventLoop().Terminated() || FOptions.ExitAfterInit) return true;
    if (!FMainEdgeBrowser->EdgeExists()) {
        // A browser that is there but did not start is no missing runtime: the user learns why.
        if (const std::string& failure = FMainEdgeBrowser->BrowserStartFailure(); !failure.empty())
            kv::base::ShowMsgBox("Kalvora kann sein Fenster nicht öffnen. " + failure, "Kalvora", kv::base::mtError,
                                 kv::base::mbOK);
        else
            kv::base::ShowMessage("Edge/WebView2 not exists");
        Close();
        return false;
    }
    FDDEServer = std::make_unique<TKalvoraDDEServer>(*this);
    // A window destroyed by another program leaves the browser running without it: the program
    // ends then, as when the user closes the window.
    // The program window minimised hides and suspends its page; shown again, the page resumes.
    FMinimizeWatch = std::make_unique<TWindowMinimizeWatch>([this] { FMainEdgeBrowser->DoApplicationMinimize(); },
                                                            [this] { FMainEdgeBrowser->DoApplicationRestore(); });
    FWindowWatch = std::make_unique<TMainWindowWatch>(
        [this]() -> pid_t {
            auto* environment = FMainEdgeBrowser->EnvironmentInterface();
            return environment ? environment->BrowserProcessId() : 0;
        },
        [this] { return FFrame->Window(); },
        [this] {
            // A browser that was killed takes its window along; its end may be seen here first.
            auto* environment = FMainEdgeBrowser->EnvironmentInterface();
            if (environment && !environment->BrowserRunning()) return MainBrowserEnded();
            if (FBrowserEndedUnasked) return;
            std::fprintf(stderr, "kv: the program window is gone; the program ends.\n");
            Close();
        },
        [this](std::uint32_t window) { FMinimizeWatch->Follow(window); });
    return true;
}

bool TMain::MayDiscardChanges(const std::string& fileName) {
    IsChanged = MainPageHoldsChanges();
    if (!IsChanged && !VisiblePopup()) return true;
    // The file goes the road of "Projekt öffnen" in the page in front: a pop-up closes first, and a
    // page with unsaved changes asks; the file opens once the user lets them go.
    if (!AskInFrontPage("OpenDatabase: <" + fileName + ">")) return !IsChanged;
    return false;
}

bool TMain::MainPageHoldsChanges() {
    if (!FMainEdgeBrowser->WebViewCreated()) return false;
    return FMainEdgeBrowser->ExecuteScript(
               "String(typeof KvLeaveGuard === 'object' && KvLeaveGuard.HasChanges())", true) == "true";
}

bool TMain::OpenHandedOverProject(const std::string& fileName) {
    if (FDialogPresence->OpenDialogs() == 0 && FWaitingHandOvers.empty()) return OpenProject(fileName);
    FWaitingHandOvers.push_back(fileName);
    return true;
}

void TMain::OpenWaitingHandOvers() {
    if (FTerminating || FWaitingHandOvers.empty()) return;
    const std::vector<std::string> files = std::move(FWaitingHandOvers);
    FWaitingHandOvers.clear();
    for (const std::string& file : files) OpenProject(file);
    BringToFront();
}

void TMain::BringToFront() {
    FActivation->Request();
}

kv::platform::TRect TMain::ClientRect() const {
    return FPlacement ? FPlacement->Bounds() : kv::platform::TRect{0, 0, kDefaultSize.width(), kDefaultSize.height()};
}

void TMain::SetCaption(const std::string& caption) {
    FCaption = caption;
    ShowCaptionInWindow();
}

void TMain::ShowCaptionInWindow() {
    FFrame->SetCaption(FCaption);
}

// ---- projects ----

bool TMain::OpenProject(const std::string& FileName) {
    if (!ProjectFileName_.empty() && FileName == ProjectFileName_) return true;
    const bool quiet = kv::base::EventLoop().Terminated() || FOptions.ExitAfterInit;
    // A file that is no project is refused before the database layer could add tables to it.
    if (std::string refusal = ProjectFileRefusal(FileName); !refusal.empty()) {
        if (!quiet) kv::base::ShowMsgBox(refusal, "Kalvora", kv::base::mtError, kv::base::mbOK);
        return false;
    }
    kv::db::TDatabaseSettings previous;
    bool switched = false;
    if (DbHandler_->IsDatabaseOpen()) {
        previous = DbHandler_->DatabaseSettings();
        switched = true;
        // A switch is a moment the user expects kept: where the window stands now is read at once
        // rather than at the next round of following it.
        FPlacement->FollowNow();
    }
    DbHandler_->CloseDatabase();
    kv::db::TDatabaseSettings settings;
    const std::filesystem::path file(FileName);
    settings.SetSQlite(file.parent_path().string(), file.filename().string());
    try {
        DbHandler_->SetDatabaseSettings(settings);
        RegistrySettings_->AddToRecentProjects(ProjectFileName_);
        ProjectFileName_ = FileName;
        if (switched) {
            // The window names the new project together with its dashboard, not over the old page.
            FCaption = FormatCaption(ProjectFileName_);
            FreeOffScreenWindows();
            ShowProjectPagesAnew();
        } else {
            SetCaption(FormatCaption(ProjectFileName_));
        }
    } catch (const std::exception& error) {
        if (quiet) return false;
        kv::base::ShowMsgBox(error.what(), "Kalvora", kv::base::mtError, kv::base::mbOK);
        try {
            DbHandler_->CloseDatabase();
            DbHandler_->SetDatabaseSettings(previous);
        } catch (const std::exception& again) {
            std::fprintf(stderr, "kv: the previous project cannot be opened again: %s\n", again.what());
        }
        return false;
    }
    IsChanged = false;
    return true;
}

bool TMain::CloseProject() {
    if (DbHandler_->IsDatabaseOpen()) DbHandler_->CloseDatabase();
    RegistrySettings_->AddToRecentProjects(ProjectFileName_);
    return true;
}

void TMain::ShowProjectPagesAnew() {
    // The window and its browser stay, so the previous project's page stays in sight until the
    // new dashboard has loaded (a new browser would show an empty window meanwhile). Nothing the
    // pages kept of the previous project remains: stored data, cached answers, the history.
    TEdgeBrowserWrapper& browser = *FMainEdgeBrowser;
    kv::platform::TWebView* page = browser.DefaultInterface();
    if (!browser.WebViewCreated() || !page) return;  // the ready browser loads the dashboard itself
    page->CallDevToolsProtocolMethod(
        "Storage.clearDataForOrigin",
        nlohmann::json{{"origin", std::string(kv::host::UIOrigin)}, {"storageTypes", "all"}}.dump(), nullptr);
    browser.ClearControlsCache();
    page->CallDevToolsProtocolMethod("Page.resetNavigationHistory", "{}", nullptr);
    // The update reminder is considered again after the first pages of the new project.
    FFirstNavigationOfProject = FLastMainNavigationId + 1;
    FProgramLeavesPage = true;
    browser.Navigate(std::string(kv::host::UIOrigin) + "/dashboard.html");
}

void TMain::FreeOffScreenWindows() {
    std::unique_ptr<TPDFCreatorWnd> pdfWindow = std::move(FPDFCreatorWnd);
    std::unique_ptr<TnewEditWindowWnd> editWindow = std::move(FEditWindow);
    if (FOffScreenUses == 0) return;
    if (pdfWindow) FRetiredPDFWindows.push_back(std::move(pdfWindow));
    if (editWindow) FRetiredEditWindows.push_back(std::move(editWindow));
}

TMain::TOffScreenUse::~TOffScreenUse() {
    if (--FMain.FOffScreenUses > 0) return;
    auto pdfWindows = std::move(FMain.FRetiredPDFWindows);
    auto editWindows = std::move(FMain.FRetiredEditWindows);
}

TMain::TRecordedAction::~TRecordedAction() {
    if (--FMain.FRecordedActions == 0 && FMain.FTerminating && FMain.OnTerminate) FMain.OnTerminate();
}

void TMain::Close() {
    if (FTerminating) return;
    FTerminating = true;
    // Where the window stands now is what the next start restores.
    FPlacement->RememberBounds();
    if (FRecordedActions > 0) return;
    if (OnTerminate) OnTerminate();
}

void TMain::SaveForNextStart() {
    FPlacement->SaveAppPosition();
    RegistrySettings_->AddToRecentProjects(ProjectFileName_);
}

void TMain::MainBrowserScriptDialogOpening(kv::platform::TScriptDialogOpeningArgs& dialog) {
    if (dialog.Kind != kv::platform::TScriptDialogKind::BeforeUnload) {
        // The page's question (deleting a document, cancelling one) is the user's to answer, in
        // the dialog the browser shows in the window anyway; a second box of the program would ask
        // twice. Once the program ends, nobody is there to answer it.
        if (!FTerminating) dialog.LetUserAnswer();
        return;
    }
    // The program's own leaving (a project switch, the end) drops the page as it always did.
    if (FTerminating || FProgramLeavesPage) {
        dialog.Accept();
        return;
    }
    // A pop-up stands over the window: closing the window brings the pop-up forward and ends nothing.
    if (TModalWindowStand::AnyStanding()) {
        RequestWindowActivation(TModalWindowStand::FrontWindow());
        return;
    }
    // The user closed the window while a mail is sent: the window stays, covered with a line
    // saying so, and the program ends once the mail is sent and recorded.
    if (!FClosingText.empty()) {
        Close();
        // Once the page runs again, after the browser has its answer.
        std::weak_ptr<bool> alive = FAlive;
        Await([this, alive] {
            if (auto token = alive.lock(); token && *token && !FClosingText.empty()) CoverPageWhileClosing();
        });
        return;
    }
    // The user closed the window (its button, Alt+F4, the window manager): the window stays, and
    // the page asks; discarding the changes ends the program. Losing typed work without a word
    // weighs more than a close that is always allowed.
    std::weak_ptr<bool> alive = FAlive;
    Await([this, alive] {
        if (auto token = alive.lock(); token && *token && !FTerminating)
            FMainEdgeBrowser->ExecuteScriptNoRes("if (typeof KvAskClosing === 'function') KvAskClosing();");
    });
}

void TMain::MainBrowserProcessFailed(TObject*, std::int32_t Kind) {
    if (Kind != static_cast<std::int32_t>(kv::platform::TProcessFailedKind::BrowserProcessExited)) return;
    MainBrowserEnded();
}

void TMain::MainBrowserEnded() {
    // The program's own end closes the browser too; the user asked for that.
    if (FTerminating || FBrowserEndedUnasked) return;
    FBrowserEndedUnasked = true;
    std::fprintf(stderr, "kv: the browser of the program window has ended; the program ends.\n");
    // The window and its page are gone without a word from the user: the box says why before the
    // program ends.
    kv::base::ShowMsgBox(SBrowserEndedUnasked, "Kalvora", kv::base::mtError, kv::base::mbOK);
    Close();
}

// ---- browser events ----

void TMain::mainEdgeBrowserCreateWebViewCompleted(TObject*, HRESULT AResult) {
    if (AResult != 0) return;
    // The browser's window comes into the program window, whose caption is the program's alone, as
    // soon as the browser has made it: held only once the project is open, it would stand on the
    // screen as a window of the browser's own until then.
    FFrame->Hold(FMainEdgeBrowser->EnvironmentInterface()->BrowserProcessId());
    FMainEdgeBrowser->AddWebResourceRequestedFilter(std::string(kv::host::UIOrigin) + "/*",
                                                    kv::platform::TWebResourceContext::All);
    FPlacement->BrowserCreated();
    ShowFirstPage(kFirstPageLooks);
    FActivation->RequestUnlessMinimised();
}

void TMain::ShowFirstPage(int looksLeft) {
    // The browser's own window, listed by the window manager until the program window holds it,
    // would take the page's title: the first page comes once the program window holds it (should
    // it never come in, after the last look).
    if (looksLeft > 0 && FFrame->Awaits()) {
        std::weak_ptr<bool> alive = FAlive;
        QTimer::singleShot(kFirstPageLookMs, [this, alive, looksLeft] {
            if (auto token = alive.lock(); token && *token && !FTerminating) ShowFirstPage(looksLeft - 1);
        });
        return;
    }
    FMainEdgeBrowser->Navigate(std::string(kv::host::UIOrigin) + "/dashboard.html");
}

void TMain::mainEdgeBrowserNavigationStarting(TObject*, TNavigationStartingEventArgs& Args) {
    auto& args = Args.ArgsInterface();
    // The program's pages and the texts it shows itself stay in the window; anything else opens outside.
    if (IsUIOriginAddress(args.Uri) || IsStringContentURL(args.Uri)) return;
    args.Cancel = true;
    const std::string uri = args.Uri;
    Await([uri] { kv::base::OpenDocument(uri, true); });
}

void TMain::mainEdgeBrowserNavigationCompleted(TObject* Sender, bool IsSuccess, std::int32_t,
                                               std::uint64_t NavigationId) {
    if (Sender != FMainEdgeBrowser.get()) return;
    FLastMainNavigationId = std::max(FLastMainNavigationId, NavigationId);
    FProgramLeavesPage = false;
    if (!IsSuccess) return;
    TOffScreenUse use(*this);
    ShowCaptionInWindow();
    if (TModalWindowStand::AnyStanding()) PopupStanding(true);
    // The PDF window's browser is a browser program of its own: it starts with the first PDF, so
    // that a program that prints nothing never carries it.
    if (!FPDFCreatorWnd) FPDFCreatorWnd = std::make_unique<TPDFCreatorWnd>(*this);
    if (!FEditWindow) {
        FEditWindow = std::make_unique<TnewEditWindowWnd>(*this);
        FEditWindow->requestURL = std::string(kv::host::UIOrigin) + "/init.php";
        FEditWindow->Show();
    }
    if (NavigationId >= FFirstNavigationOfProject && NavigationId - FFirstNavigationOfProject <= 1) {
        std::weak_ptr<bool> alive = FAlive;
        Await([this, alive] {
            if (auto token = alive.lock(); token && *token) UpdateReminder();
        });
    }
}

void TMain::UpdateReminder() {
    auto& settings = RegistrySettings_->ProgramSettings;
    if (!settings.LastUpdateCheckEnabled || !FSettings->UpdaterInstalled()) return;
    const double days = std::abs(kv::base::Now() - settings.LastUpdate);
    if (static_cast<long long>(days) <= 30) return;
    const int answer = kv::base::ShowMsgBox(
        "Die letzte Ausführung des Online-Updates liegt mehr als 30 Tage zurück.\r\rMöchten Sie jetzt "
        "nachschauen "
        "ob neue Updates verfügbar sind?",
        "Kalvora", kv::base::mtConfirmation, kv::base::mbYesNo);
    if (answer == kv::base::idNo) {
        settings.LastUpdate = kv::base::Now();
        RegistrySettings_->WriteProgramSettings();
        return;
    }
    FSettings->RunOnlineUpdate();
}

TEdgeBrowserOptions TMain::MainBrowserOptions() const {
    return FMainEdgeBrowser->EdgeBrowserOptions();
}

TEdgeWrapperWebRequest TMain::WebRequestHandler() {
    return GuardedRequestHandler(FRequestServer->Handler());
}

bool TMain::ExecuteScriptNoRes(const std::string& javaScript) {
    return FMainEdgeBrowser->ExecuteScriptNoRes(javaScript);
}

std::string TMain::UIOrigin() const {
    return kv::host::UIOrigin;
}

// The OAuth2 apps of the mail accounts, as the OAuth2 managers keep them.
void TMain::GetOAuth2Providers(kv::base::TStringList& list) {
    list.Clear();
    for (const std::string& name : kv::net::TSASLOAuthDM().GetOAuth2Providers()) list.Add(name);
}

std::string TMain::GetOAuth2ProviderIdFromName(const std::string& name) {
    return kv::net::TSASLOAuthDM().GetOAuth2ProviderIdFromName(name);
}

std::vector<std::string> TMain::OAuth2AppsWithoutClientID() {
    std::vector<std::string> ids;
    kv::net::TSASLOAuthDM manager;
    for (const auto& app : manager.OAuth2Apps())
        if (app->ProviderInfo.AppAccessData.ClientID.empty()) ids.push_back(app->ProviderInfo.ID);
    return ids;
}

std::string TMain::CopyListRefusal(const std::string& copyList) {
    return kv::mail::CopyListRefusal(copyList);
}

bool TMain::ExecuteDialog(kv::base::TMyOpenDialog& dialog) {
    return FOptions.Dialogs->Execute(dialog);
}

}  // namespace kv::host
