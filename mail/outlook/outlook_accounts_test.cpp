// Tests of TOutlook's accounts and the connections attached to an Outlook the caller holds.
#include <gmock/gmock.h>

#include "mail/outlook/outlook_error.h"
#include "mail/outlook/outlook_test_fixture.h"
#include "mail/outlook/outlook_transport_adapter.h"

namespace kv::mail::outlook {
namespace {

using ::testing::ElementsAre;

const std::string kNoMapiHint =
    " / No compatible MAPI DLL loaded or 32bit - 64bit conflict. Install 32bit version with 32bit Office "
    "package or "
    "64bit version with 64bit Office package. More information "
    "https://www.harnwick-software.de/kalvora/outlook-64bit";

// Attaching to an Outlook and a security manager that the caller (an add-in) holds.
class OutlookAttachTest : public OutlookTest {
protected:
    void SetUp() override {
        OutlookTest::SetUp();
        Fake.OutlookWindowExists = true;
        Application = Platform->CreateOutlookApplication();
        SecurityManager = Platform->CreateSecurityManager();
        Fake.Journal.clear();
    }
    void TearDown() override {
        Application.reset();
        SecurityManager.reset();
        OutlookTest::TearDown();
    }
    std::shared_ptr<IOlApplication> Application;
    std::shared_ptr<IOlSecurityManager> SecurityManager;
};

TEST_F(OutlookAttachTest, OutlookAfterVersion9SharesItsMapiSession) {
    struct TCase {
        std::string version;
        bool failingShare;
        bool shared;
    };
    for (const auto& [version, failingShare, shared] :
         {TCase{"16.0.0.1234", false, true}, TCase{"9.0.0.1234", false, false},
          TCase{"16.0.0.1234", true, false}}) {
        Fake.Version = version;
        Fake.Journal.clear();
        if (failingShare) Fake.FailAtNext("RDOSession.MAPIOBJECT", "MAPI_E_NO_SUPPORT");
        TOutlook outlook(Platform);
        outlook.Connect(0, Application, SecurityManager);
        EXPECT_TRUE(outlook.Connected()) << version;
        EXPECT_EQ(outlook.OutlookVersion(), version);
        EXPECT_EQ(Journaled("RDOSession.MAPIOBJECT := Outlook's MAPI session") && !failingShare, shared)
            << version;
        EXPECT_EQ(Journaled("RDOSession.Logon(\"\", \"\", false, false, 0, false)"), !shared) << version;
        EXPECT_TRUE(Journaled("NameSpace.Logon(\"\", \"\", false, false)"));
        EXPECT_TRUE(Journaled("SecurityManager.DisableOOMWarnings := true"));
        EXPECT_TRUE(Journaled("SecurityManager.DisableSMAPIWarnings := true"));
    }
}

TEST_F(OutlookAttachTest, DisconnectLeavesTheCallersOutlookAndSessionAlone) {
    Fake.OutlookWindowExists = true;  // an Outlook window, but the program did not start it
    TOutlook outlook(Platform);
    outlook.Connect(0, Application, SecurityManager);
    Fake.Journal.clear();
    outlook.Disconnect(false);
    EXPECT_FALSE(outlook.Connected());
    EXPECT_TRUE(Journaled("SecurityManager.DisableOOMWarnings := false"));
    EXPECT_TRUE(Journaled("NameSpace.Logoff"));
    EXPECT_FALSE(Journaled("RDOSession.Logoff"));
    EXPECT_FALSE(Journaled("Application.Quit"));
    EXPECT_TRUE(MsgBoxes.empty());
}

TEST_F(OutlookAttachTest, AFailedAttachIsShownAndRaisedAndHoldsNothing) {
    Fake.FailAtNext("NameSpace.Logon", "Das Profil ist gesperrt.");
    TOutlook outlook(Platform);
    try {
        outlook.Connect(0, Application, SecurityManager);
        FAIL() << "no error";
    } catch (const EOutlookError& failure) {
        EXPECT_EQ(std::string(failure.what()), "Das Profil ist gesperrt." + kNoMapiHint);
    }
    EXPECT_THAT(MsgBoxes, ElementsAre("Kann Microsoft Outlook nicht ansteuern. Das Profil ist gesperrt." +
                                      kNoMapiHint));
    EXPECT_FALSE(outlook.Connected());
    EXPECT_EQ(outlook.Outlook, nullptr);
    EXPECT_EQ(outlook.Session, nullptr);
    EXPECT_EQ(outlook.OutlookNameSpace(), nullptr);

    // No Outlook handed in: told, not raised.
    MsgBoxes.clear();
    outlook.Connect(0, nullptr, SecurityManager);
    EXPECT_THAT(MsgBoxes, ElementsAre("Kann Microsoft Outlook nicht ansteuern. Outlook is NULL/NIL"));
    EXPECT_FALSE(outlook.Connected());
}

class OutlookAccountsTest : public OutlookTest {
protected:
    void SetUp() override {
        OutlookTest::SetUp();
        Fake.OutlookWindowExists = true;
        TRecordingOutlookState::TRDOAccount imap;
        imap.AccountType = 1;
        imap.Name = "Firma IMAP";
        imap.SMTPAddress = "info@firma.de";
        imap.IncomingServer = "imap.firma.de";
        imap.IncomingUserName = "info";
        imap.IncomingPassword = "geheim";
        imap.IncomingPort = 993;
        imap.IncomingUseSSL = true;
        imap.SMTPServer = "smtp.firma.de";
        imap.SMTPPort = 587;
        imap.SMTPUseAuth = true;
        imap.SMTPUserName = "unbenutzt";
        TRecordingOutlookState::TRDOAccount exchange;
        exchange.AccountType = 2;
        exchange.Name = "Exchange";
        TRecordingOutlookState::TRDOAccount pop3;
        pop3.Name = "Privat";
        pop3.IncomingServer = "pop.example.org";
        pop3.IncomingUserName = "privat";
        pop3.IncomingPassword = "pop-pw";
        pop3.SMTPLogonKind = 1;
        pop3.SMTPUserName = "smtp-user";
        pop3.SMTPPassword = "smtp-pw";
        Fake.SessionAccounts = {imap, exchange, pop3};
    }
};

TEST_F(OutlookAccountsTest, Pop3AndImapAccountsBecomeRecords) {
    auto outlook = ConnectedOutlook();
    base::TStringObjectList<TOEMailBox> accounts;
    accounts.Add("alt");
    outlook->GetAllEmailAccounts(accounts);
    ASSERT_EQ(accounts.Count(), 2);

    EXPECT_EQ(accounts[0], "info@firma.de");
    const TOEMailBox& imap = *accounts.Objects(0);
    EXPECT_EQ(imap.AccountType, TAccountType::atIMAP);
    EXPECT_EQ(imap.POP3Server, "imap.firma.de");
    EXPECT_EQ(imap.POP3Port, 993u);
    EXPECT_TRUE(imap.POP3Secure);
    EXPECT_EQ(imap.SMTPServer, "smtp.firma.de");
    EXPECT_EQ(imap.SMTPPort, 587u);
    EXPECT_TRUE(imap.SMTPAuth);
    EXPECT_EQ(imap.SMTPEmailAddress, "info@firma.de");
    EXPECT_EQ(imap.SMTPUserName, "info");  // logon kind 0: the incoming credentials
    EXPECT_EQ(imap.SMTPPassword, "geheim");
    EXPECT_FALSE(imap.UseSMTPCredentials);

    EXPECT_EQ(accounts[1], "Privat");  // no SMTP address: the account's name
    const TOEMailBox& pop3 = *accounts.Objects(1);
    EXPECT_EQ(pop3.AccountType, TAccountType::atPOP3);
    EXPECT_EQ(pop3.SMTPEmailAddress, "");
    EXPECT_EQ(pop3.SMTPUserName, "smtp-user");
    EXPECT_EQ(pop3.SMTPPassword, "smtp-pw");
    EXPECT_TRUE(pop3.UseSMTPCredentials);
}

TEST_F(OutlookAccountsTest, AFailingAccountEndsTheListQuietlyAndNoConnectionListsNothing) {
    auto outlook = ConnectedOutlook();
    Fake.FailAtNext("RDOSession.Accounts.Item", "MAPI_E_NOT_FOUND", 3);
    base::TStringObjectList<TOEMailBox> accounts;
    outlook->GetAllEmailAccounts(accounts);
    ASSERT_EQ(accounts.Count(), 1);
    EXPECT_EQ(accounts[0], "info@firma.de");

    TOutlook notConnected(Platform);
    notConnected.GetAllEmailAccounts(accounts);
    EXPECT_EQ(accounts.Count(), 0);
}

TEST_F(OutlookAccountsTest, TheSafeInspectorIsMadeOnceAndItsFailureReported) {
    auto outlook = ConnectedOutlook();
    auto first = outlook->SafeInspector();
    EXPECT_EQ(outlook->SafeInspector(), first);
    EXPECT_THAT(Fake.Journal, ElementsAre("Create vxredemp.SafeInspector"));
    first.reset();

    TOutlook other(Platform);
    std::vector<std::string> reported;
    other.SetOnRedemptionConnectException(
        [&](TOutlook&, const std::string& text) { reported.push_back(text); });
    Fake.FailAtNext("Create vxredemp.SafeInspector", "Klasse nicht registriert");
    EXPECT_THROW(other.SafeInspector(), EOleError);
    EXPECT_THAT(reported, ElementsAre("Klasse nicht registriert"));

    // With the registration-free loader the inspector comes from there.
    Fake.LoaderExists = true;
    Fake.Journal.clear();
    TOutlook withLoader(Platform);
    Fake.Journal.clear();
    withLoader.SafeInspector();
    EXPECT_THAT(Fake.Journal, ElementsAre("RedemptionLoader.new_SafeInspector"));
}

TEST_F(OutlookAccountsTest, ThePathToOutlookFitsTheRegistryBuffer) {
    const std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\outlook.exe";
    TOutlook outlook(Platform);
    EXPECT_EQ(outlook.GetPathToOutlook(), "");
    Fake.SetRegistry(THive::LocalMachine, key, "",
                     "C:\\Program Files\\Microsoft Office\\root\\Office16\\OUTLOOK.EXE");
    EXPECT_EQ(outlook.GetPathToOutlook(), "C:\\Program Files\\Microsoft Office\\root\\Office16\\OUTLOOK.EXE");
    Fake.SetRegistry(THive::LocalMachine, key, "", "C:\\" + std::string(386, 'a'));  // 389 characters
    EXPECT_EQ(outlook.GetPathToOutlook().size(), 389u);
    Fake.SetRegistry(THive::LocalMachine, key, "", "C:\\" + std::string(387, 'a'));
    EXPECT_EQ(outlook.GetPathToOutlook(), "");
}

TEST_F(OutlookAccountsTest, TheTransportsInstanceIsTheActiveOneWhileItSends) {
    EXPECT_EQ(ActiveOutlook, nullptr);
    std::vector<bool> activeWhileShown;
    base::SetMsgBoxPresenter([&](const base::TMsgBoxRequest&) {
        activeWhileShown.push_back(ActiveOutlook != nullptr);
        return base::idOK;
    });
    Fake.FailAt("SecurityManager.ConnectTo", "32/64");  // a box shown in the middle of the send
    TOutlookTransport transport(Platform);
    TOutlookMail mail{"a@firma.de", "", "b@example.com", "", "Betreff", "Text", nullptr, "utf-8"};
    std::string status;
    EXPECT_EQ(transport.SendMail(mail, status), 0);
    EXPECT_THAT(activeWhileShown, ElementsAre(true));
    EXPECT_EQ(ActiveOutlook, nullptr);
}

}  // namespace
}  // namespace kv::mail::outlook
