// TOutlook's connection life cycle: attaching to Outlook, the Redemption session, the security
// manager, and letting go of all of it again.
#include <algorithm>
#include <cctype>

#include "base/message_box.h"
#include "mail/outlook/default_mail_program.h"
#include "mail/outlook/optional_step.h"
#include "mail/outlook/outlook.h"
#include "mail/outlook/outlook_error.h"
#include "mail/outlook/outlook_texts.h"

namespace kv::mail::outlook {

// Attaches a TOutlook to Outlook and lets go of it again. Connect registers the helper libraries
// where needed, gets the application with its MAPI namespace, logs on a Redemption session if mail
// is to be sent, and attaches the security manager last. FConnected is the gate: Connect does
// nothing while it is set, Disconnect nothing while it is clear. Mail item, inspector and
// utilities are created on first use and cached until Disconnect drops them. If creating a
// Redemption object fails with its ProgID in the message, registration runs once and the loader
// gets a second try.
TOutlook* ActiveOutlook = nullptr;

namespace {

const std::string kCRLF = "\r\n";

void ShowError(const std::string& text) {
    base::ShowMsgBox(text, std::string(kMessageCaption), base::mtError, base::mbOK);
}

// Both texts are taken by value because they are lowered in place. The lambda takes unsigned char
// since std::tolower is undefined for negative char values.
bool ContainsCaseInsensitive(std::string text, std::string part) {
    auto lower = [](std::string& s) {
        std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    };
    lower(text);
    lower(part);
    return text.find(part) != std::string::npos;
}

}  // namespace

// Keeps the full text and parses what stands before the first dot: "16.0.1" gives 16, and a text
// without a dot is tried whole. An empty, non-numeric or longer than five-character part gives 0;
// the length limit keeps std::stoi in range.
void TOutlook::SetVersionText(const std::string& versionText) {
    FOutlookVersion = versionText;
    auto dot = versionText.find('.');
    std::string major = versionText.substr(0, dot);
    OutlookMainVersion = !major.empty() && major.size() < 6 &&
                                 std::all_of(major.begin(), major.end(), [](unsigned char c) { return std::isdigit(c); })
                             ? std::stoi(major)
                             : 0;
}

void TOutlook::Connect(std::uintptr_t OwnerHandle, bool Silent, bool MailSendFeatureNecessary, bool OnlyAccountImport) {
    if (FConnected) return;
    // Must be read before AcquireOutlookApplication, which can start Outlook. Disconnect offers to
    // quit only if no window existed at this point.
    OutlookWasRunning = FPlatform->OutlookMainWindowExists();
    if (!OnlyAccountImport && !SecManAvailable()) RegisterSecMan();
    if (!RedemptionObjectAvailable()) RegisterRedemption();
    MI.reset();
    Utils.reset();
    FFromExistingOutlookInstance = false;
    FMustSendItems = false;

    // AcquireOutlookApplication tells the user itself; its failure needs no second message.
    std::string errorText;
    if (!AcquireOutlookApplication(errorText, Silent)) return;

    try {
        // Without mail sending no Redemption session is created; having the application is then
        // enough to count as connected.
        if (MailSendFeatureNecessary)
            ConnectSession(OwnerHandle);
        else
            FConnected = true;
        if (Outlook && !FOutlook32bit && !OnlyAccountImport) AttachSecurityManager();
    } catch (const base::Exception& failure) {
        if (!Silent) ShowError(std::string(kTextCannotReachOutlook) + " " + failure.what());
        // Also takes back the FConnected that ConnectSession has already set when reading
        // OutlookVersion fails.
        ReleaseAfterFailedConnect();
        throw EOutlookError(failure.what());
    }
}

void TOutlook::ConnectSession(std::uintptr_t ownerWindow) {
    try {
        Session = CreateSession();
        try {
            Session->Logon("", "", false, false, ownerWindow, false);
        } catch (const base::Exception&) {
            // One more try with the same arguments. If it fails too, the outer handler turns the
            // failure into an EOutlookError.
            Session->Logon("", "", false, false, ownerWindow, false);
        }
        FConnected = true;
        SetVersionText(Session->OutlookVersion());
    } catch (const base::Exception& failure) {
        throw EOutlookError(std::string(failure.what()) + std::string(kTextNoMapiDll) + kCRLF + kCRLF +
                            std::string(kTextInstallHint));
    }
}

std::shared_ptr<IRDOSession> TOutlook::CreateSession() {
    auto loader = FPlatform->RedemptionLoader();
    try {
        return loader ? loader->new_RDOSession() : FPlatform->CreateComRDOSession();
    } catch (const base::Exception& failure) {
        // Only a message that names the ProgID is treated as a missing registration; any other
        // failure goes on unchanged. If registering yields no loader, the bare throw below passes
        // on this first failure.
        if (std::string(failure.what()).find("vxredemp.RDOSession") == std::string::npos) throw;
        RegisterRedemption();
        loader = FPlatform->RedemptionLoader();
        if (!loader) throw;
        return loader->new_RDOSession();
    }
}

// A failure ends here in a message and is not passed on, so the connection made by Connect stands
// without the security manager.
void TOutlook::AttachSecurityManager() {
    try {
        if (!SecurityManager) SecurityManager = FPlatform->CreateSecurityManager();
        SecurityManager->ConnectTo(Outlook);
        SecurityManager->SetDisableOOMWarnings(true);
        SecurityManager->SetDisableSMAPIWarnings(true);
    } catch (const base::Exception& failure) {
        ShowError(std::string(kTextSecManFailed) + failure.what() + kCRLF + kCRLF + std::string(kTextInstallHint));
    }
}

void TOutlook::ReleaseAfterFailedConnect() {
    Outlook.reset();
    FOutlookNameSpace.reset();
    Session.reset();
    SecurityManager.reset();
    FConnected = false;
}

// True lets Connect go on. False means Outlook had to be started and only the application object
// was obtained, so Connect returns with FConnected still false. Without any object it throws,
// showing the same text first unless Silent is set.
bool TOutlook::AcquireOutlookApplication(std::string& ErrorText, bool Silent) {
    if (Outlook) return true;
    try {
        Outlook = FPlatform->CreateOutlookApplication();
        FOutlookNameSpace = Outlook->GetNamespace("MAPI");
        FOutlookNameSpace->Logon("", "", false, false);
        SetVersionText(Outlook->Version());
        return true;
    } catch (const base::Exception& failure) {
        // GetNamespace, Logon or Version may have failed after Outlook was set. Without this reset
        // the null test further down would take the leftover object for a success.
        Outlook.reset();
        FOutlookNameSpace.reset();
        ErrorText = failure.what();
    }
    // Outlook as the default mail program is started once; this attempt ends without a connection,
    // a later one finds Outlook running.
    std::string mailProgram = GetDefaultMailProgram(*FPlatform);
    if (ContainsCaseInsensitive(mailProgram, "outlook.exe") && FPlatform->FileExists(mailProgram)) {
        FPlatform->ShellExecute(mailProgram, "open", "", false);
        FPlatform->Sleep(5000);
        try {
            Outlook = FPlatform->CreateOutlookApplicationFromTypeLibrary();
        } catch (const base::Exception& failure) {
            ErrorText = failure.what();
        }
    }
    if (!Outlook) {
        std::string text = std::string(kTextCannotReachOutlook) + " " + std::string(kTextOutlookIsNull) + kCRLF + ErrorText;
        if (!Silent) ShowError(text);
        throw EOutlookError(text);
    }
    return false;
}

void TOutlook::Disconnect(bool OnlyOutlookBugExchangeBugFix) {
    if (!FConnected) return;
    // Delivery has to come first: it checks Outlook and Session and may fill Utils, all of which
    // are released below.
    if (FMustSendItems) {
        FMustSendItems = false;
        OutlookSendAndReceiveItems();
    }
    MI.reset();
    Utils.reset();
    FISafeInspector.reset();
    if (FRedemptionRequired) {
        IgnoringFailure([&] {
            // Uses a fresh object, because SafeUtils would refill the Utils cache that was just
            // emptied.
            auto utilities = NewMAPIUtils();
            utilities->Cleanup();
        });
    }
    if (SecurityManager) {
        IgnoringFailure([&] {
            SecurityManager->SetDisableOOMWarnings(false);
            SecurityManager->SetDisableSMAPIWarnings(false);
        });
        if (!FFromExistingOutlookInstance) SecurityManager.reset();
    }
    if (!FFromExistingOutlookInstance && Session) IgnoringFailure([&] { Session->Logoff(); });
    if (FOutlookNameSpace) IgnoringFailure([&] { FOutlookNameSpace->Logoff(); });
    FOutlookNameSpace.reset();
    if (!FFromExistingOutlookInstance && Outlook) {
        // The question stands last in the condition, so the user sees it only if no window existed
        // at Connect and one exists now. Whatever the answer, the reference to Outlook is dropped
        // afterwards.
        if (!OnlyOutlookBugExchangeBugFix && !OutlookWasRunning && FPlatform->OutlookMainWindowExists() &&
            base::ShowMsgBox(std::string(kTextQuitOutlook), std::string(kMessageCaption), base::mtConfirmation,
                             base::mbYesNo) == base::idYes) {
            IgnoringFailure([&] { Outlook->Quit(); });
        }
        Outlook.reset();
    }
    FConnected = false;
    Session.reset();
}

void TOutlook::OutlookSendAndReceiveItems() {
    IgnoringFailure([&] {
        // The return leaves only the lambda. With Outlook attached, delivery is skipped if either
        // the Redemption session or Outlook's own reports offline, or if the connection mode is
        // 100.
        if (Outlook && Session && (Session->Offline() || Session->ExchangeConnectionMode() == 100)) return;
        if (Outlook) {
            auto outlookSession = Outlook->Session();
            if (outlookSession && outlookSession->Offline()) return;
        }
        SafeUtils()->DeliverNow();
    });
}

void TOutlook::ReportRedemptionFailure(const std::string& message) {
    if (FOnRedemptionConnectException) FOnRedemptionConnectException(*this, message);
}

// The return type is deduced, so this definition must stay above its callers, and both callables
// must give the same pointer type. The second try always goes through the loader, never through
// COM.
template <typename TCreateThroughLoader, typename TCreateThroughCom>
auto TOutlook::CreateRedemptionObject(const std::string& progId, TCreateThroughLoader throughLoader,
                                      TCreateThroughCom throughCom) {
    auto loader = FPlatform->RedemptionLoader();
    try {
        return loader ? throughLoader(*loader) : throughCom();
    } catch (const base::Exception& failure) {
        if (std::string(failure.what()).find(progId) == std::string::npos) throw;
        RegisterRedemption();
        loader = FPlatform->RedemptionLoader();
        if (!loader) throw;
        return throughLoader(*loader);
    }
}

std::shared_ptr<ISafeMailItem> TOutlook::GetNewSafeMailItem() {
    return CreateRedemptionObject(
        "vxredemp.SafeMailItem", [](IRedemptionLoader& loader) { return loader.new_SafeMailItem(); },
        [&] { return FPlatform->CreateComSafeMailItem(); });
}

std::shared_ptr<IMAPIUtils> TOutlook::NewMAPIUtils() {
    try {
        return CreateRedemptionObject(
            "vxredemp.MAPIUtils", [](IRedemptionLoader& loader) { return loader.new_MAPIUtils(); },
            [&] { return FPlatform->CreateComMAPIUtils(); });
    } catch (const base::Exception& failure) {
        ReportRedemptionFailure(failure.what());
        throw;
    }
}

// The item is cached until Connect or Disconnect drops it. After a failure MI stays null, so the
// next call tries again; the handler is told and the exception still reaches the caller.
std::shared_ptr<ISafeMailItem> TOutlook::SafeMailItem() {
    try {
        if (!MI) MI = GetNewSafeMailItem();
        return MI;
    } catch (const base::Exception& failure) {
        ReportRedemptionFailure(failure.what());
        throw;
    }
}

std::shared_ptr<ISafeInspector> TOutlook::SafeInspector() {
    try {
        if (!FISafeInspector) {
            FISafeInspector = CreateRedemptionObject(
                "vxredemp.SafeInspector", [](IRedemptionLoader& loader) { return loader.new_SafeInspector(); },
                [&] { return FPlatform->CreateComSafeInspector(); });
        }
        return FISafeInspector;
    } catch (const base::Exception& failure) {
        ReportRedemptionFailure(failure.what());
        throw;
    }
}

std::shared_ptr<IMAPIUtils> TOutlook::SafeUtils() {
    if (!Utils) Utils = NewMAPIUtils();  // NewMAPIUtils has reported a failure already
    return Utils;
}

}  // namespace kv::mail::outlook
