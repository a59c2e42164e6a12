// Tests of TOutlook's connection life cycle: Outlook, the Redemption session, the security manager.
#include <gmock/gmock.h>

#include "mail/outlook/outlook_error.h"
#include "mail/outlook/outlook_not_installed.h"
#include "mail/outlook/outlook_test_fixture.h"

namespace kv::mail::outlook {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

using OutlookConnectionTest = OutlookTest;

// Runs TOutlook against recording platforms and checks what it did by the journal of calls, the
// message boxes shown and the exceptions raised. The tests prepare registry entries, files and
// failures first, because Connect reads them as it goes. Within a test the fake keeps its state
// from one case to the next, so loops and blocks clear the journal, boxes or failures themselves.
// The registry tables use a new platform for each row instead, and the last test runs on a
// platform without Outlook.
const std::string kInstallHint =
    "Install 32bit version with 32bit Office package or 64bit version with 64bit Office package. More information "
    "https://www.harnwick-software.de/kalvora/outlook-64bit";

// ElementsAre compares the whole journal in order, so an added, missing or moved call fails the
// test. The namespace logon has to precede the Redemption session, and the security manager comes
// last, once the connection stands.
TEST_F(OutlookConnectionTest, ConnectAttachesSessionAndSecurityManagerAndDisconnectUndoesIt) {
    TOutlook outlook(Platform);
    outlook.Connect(0, false, true, false);
    EXPECT_TRUE(outlook.Connected());
    EXPECT_EQ(outlook.OutlookMainVersion, 16);
    EXPECT_THAT(Fake.Journal,
                ElementsAre("Create Outlook.Application", "Application.GetNamespace(\"MAPI\")",
                            "NameSpace.Logon(\"\", \"\", false, false)", "Application.Version",
                            "Create vxredemp.RDOSession", "RDOSession.Logon(\"\", \"\", false, false, 0, false)",
                            "RDOSession.OutlookVersion", "Create TOlSecurityManager", "SecurityManager.ConnectTo",
                            "SecurityManager.DisableOOMWarnings := true",
                            "SecurityManager.DisableSMAPIWarnings := true"));
    // Leaves only the calls of Disconnect for the second comparison. There the warnings are
    // switched on again before either logoff, and no Application.Quit follows, although the
    // question is asked.
    Fake.Journal.clear();
    outlook.Disconnect(false);
    EXPECT_FALSE(outlook.Connected());
    EXPECT_THAT(Fake.Journal, ElementsAre("Create vxredemp.MAPIUtils", "MAPIUtils.Cleanup",
                                          "SecurityManager.DisableOOMWarnings := false",
                                          "SecurityManager.DisableSMAPIWarnings := false", "RDOSession.Logoff",
                                          "NameSpace.Logoff"));
    // Outlook was started for this send, so the user is asked whether it may go again.
    EXPECT_THAT(MsgBoxes, ElementsAre("Möchten Sie Microsoft Outlook jetzt beenden?"));
}

// Each row changes one of the conditions that Disconnect joins. The question needs a window that
// was absent at Connect and is present at Disconnect, no exchangeBugFix, and then idYes to quit.
// In the last row the answer would be yes, but the flag keeps the box from being shown at all.
TEST_F(OutlookConnectionTest, QuitQuestionOnlyForAnOutlookTheProgramStarted) {
    struct TCase {
        bool runningBefore;
        bool exchangeBugFix;
        int answer;
        bool asked, quit;
    };
    for (auto [runningBefore, exchangeBugFix, answer, asked, quit] :
         {TCase{true, false, base::idYes, false, false}, TCase{false, false, base::idYes, true, true},
          TCase{false, false, base::idNo, true, false}, TCase{false, true, base::idYes, false, false}}) {
        // Has to be set before Connect, which samples the window once; a later change would not
        // count as Outlook running before.
        Fake.OutlookWindowExists = runningBefore;
        MsgBoxAnswer = answer;
        // Whether the question was asked is read from this list being non-empty, so a box from the
        // row before would falsify it.
        MsgBoxes.clear();
        {
            TOutlook outlook(Platform);
            outlook.Connect(0, true, true, false);
            outlook.Disconnect(exchangeBugFix);
        }
        EXPECT_EQ(!MsgBoxes.empty(), asked) << runningBefore << exchangeBugFix;
        EXPECT_EQ(Journaled("Application.Quit"), quit) << runningBefore << exchangeBugFix;
        Fake.Journal.clear();
    }
}

// The same send runs online and then offline. Disconnect asks the sessions for their state before
// DeliverNow, so only the online turn may journal it.
TEST_F(OutlookConnectionTest, DeliveryAfterASendIsLeftOutWhileOffline) {
    for (bool offline : {false, true}) {
        Fake.Offline = offline;
        {
            TOutlook outlook(Platform);
            outlook.Connect(0, true, true, false);
            TOutlookSendMailParams mail;
            mail.eTo = "kunde@example.com";
            std::string status;
            // ASSERT rather than EXPECT: if the mail was not sent, a missing DeliverNow in the
            // offline turn would prove nothing.
            ASSERT_EQ(outlook.SendMail(mail, status), 0);
        }  // destroying disconnects
        EXPECT_EQ(Journaled("MAPIUtils.DeliverNow"), !offline);
        Fake.Journal.clear();
    }
}

// Only creating Outlook fails here, and no mail program is set up to be started instead.
// AcquireOutlookApplication then builds one text for both the box and the exception, which is why
// a single constant serves for both checks.
TEST_F(OutlookConnectionTest, WithoutOutlookTheUserReadsWhyAndConnectRaises) {
    Fake.FailAt("Create Outlook.Application", "Ungültige Klassenzeichenfolge");
    TOutlook outlook(Platform);
    const std::string text = "Kann Microsoft Outlook nicht ansteuern. Outlook is NULL/NIL\r\nUngültige Klassenzeichenfolge";
    try {
        outlook.Connect(0, false, true, false);
        // FAIL returns from the test function instead of throwing, so the handler below cannot
        // swallow it.
        FAIL() << "no exception";
    } catch (const EOutlookError& error) {
        EXPECT_EQ(error.what(), text);
    }
    EXPECT_THAT(MsgBoxes, ElementsAre(text));
    EXPECT_FALSE(outlook.Connected());
}

// Each row breaks one step of Connect and expects exactly one box. A GetNamespace failure is shown
// and raised by AcquireOutlookApplication with the same text. For the session steps ConnectSession
// makes the raised text, and Connect puts its own lead before it in the box only. A failing
// ConnectTo is shown but raises nothing, so the connection stands.
TEST_F(OutlookConnectionTest, AFailureOfEachConnectStepEndsWithItsText) {
    struct TCase {
        std::string member;
        int occurrence;
        std::string raised;  // empty: the connection stands
        std::string shown;
    };
    // The failure text "Kein MAPI" followed by what ConnectSession appends. As it does not name
    // vxredemp.RDOSession, CreateSession passes it on without registering and trying again.
    const std::string mapiLead = "Kein MAPI / No compatible MAPI DLL loaded or 32bit - 64bit conflict.\r\n\r\n";
    const std::vector<TCase> cases = {
        {"Application.GetNamespace", 1, "Kann Microsoft Outlook nicht ansteuern. Outlook is NULL/NIL\r\nKein MAPI",
         "Kann Microsoft Outlook nicht ansteuern. Outlook is NULL/NIL\r\nKein MAPI"},
        {"Create vxredemp.RDOSession", 1, mapiLead + kInstallHint,
         "Kann Microsoft Outlook nicht ansteuern. " + mapiLead + kInstallHint},
        {"RDOSession.Logon", 2, mapiLead + kInstallHint,
         "Kann Microsoft Outlook nicht ansteuern. " + mapiLead + kInstallHint},
        {"RDOSession.OutlookVersion", 1, mapiLead + kInstallHint,
         "Kann Microsoft Outlook nicht ansteuern. " + mapiLead + kInstallHint},
        {"SecurityManager.ConnectTo", 1, "",
         "Can't activate Outlook security manager (32/64bit conflict?). Kein MAPI\r\n\r\n" + kInstallHint},
    };
    for (const auto& testCase : cases) {
        Fake.FailAt(testCase.member, "Kein MAPI", testCase.occurrence);
        // ConnectSession tries the logon twice, so both the first and the second call must fail
        // for the error to come through.
        if (testCase.member == "RDOSession.Logon") Fake.FailAt(testCase.member, "Kein MAPI", 1);
        MsgBoxes.clear();
        {
            TOutlook outlook(Platform);
            std::string raised;
            try {
                outlook.Connect(0, false, true, false);
            } catch (const EOutlookError& error) {
                raised = error.what();
            }
            EXPECT_EQ(raised, testCase.raised) << testCase.member;
            EXPECT_THAT(MsgBoxes, ElementsAre(testCase.shown)) << testCase.member;
            EXPECT_EQ(outlook.Connected(), testCase.raised.empty()) << testCase.member;
            if (!testCase.raised.empty()) {
                // Checked while outlook is still in scope, so it shows that Connect itself
                // released the objects and not the destructor.
                EXPECT_EQ(Fake.LiveObjects, 0) << testCase.member;
            }
            // In the row whose connection stands, the destructor disconnects and can ask whether
            // to quit Outlook; this answers no. That box comes after the comparison above and is
            // cleared at the start of the next row.
            MsgBoxAnswer = base::idNo;
        }
        // Failures are tied to the number of the call, so both must be cleared together. With the
        // counts alone reset, the GetNamespace failure of the first row would strike again in the
        // second.
        Fake.Failures.clear();
        Fake.CallCounts.clear();
    }
}

// Only the first logon fails. The count of 2 shows that the retry happened and that nothing logged
// on a third time.
TEST_F(OutlookConnectionTest, AFirstFailedLogonIsRetriedOnce) {
    Fake.FailAt("RDOSession.Logon", "Profil gesperrt");
    TOutlook outlook(Platform);
    outlook.Connect(0, true, true, false);
    EXPECT_TRUE(outlook.Connected());
    EXPECT_EQ(Fake.CallCounts["RDOSession.Logon"], 2);
}

TEST_F(OutlookConnectionTest, AnUnregisteredSessionRegistersRedemptionAndRetriesThroughTheLoader) {
    Fake.Files.insert("/opt/kalvora/vxredemp64.dll");
    // The ProgID at the end of the text is what makes CreateSession register Redemption and try
    // again. Without it the failure would leave Connect as an EOutlookError.
    Fake.FailAt("Create vxredemp.RDOSession", "Ungültige Klassenzeichenfolge: vxredemp.RDOSession");
    TOutlook outlook(Platform);
    outlook.Connect(0, true, true, false);
    EXPECT_TRUE(outlook.Connected());
    EXPECT_TRUE(Journaled("Create TRedemptionLoader"));
    EXPECT_TRUE(Journaled("RedemptionLoader.DllLocation64 := \"/opt/kalvora/vxredemp64.dll\""));
    EXPECT_TRUE(Journaled("RedemptionLoader.new_RDOSession"));
}

// Creating Outlook fails, but the mailto command names an existing outlook.exe, so it is started
// and Connect returns without connecting. No box appears although Silent is false, and nothing is
// raised; only a later SendMail fails for want of a session.
TEST_F(OutlookConnectionTest, AnOutlookThatMustFirstStartEndsTheAttemptQuietly) {
    Fake.FailAt("Create Outlook.Application", "Server nicht verfügbar");
    // The command carries quotes and arguments, while the journal below expects the bare path to
    // be started. The upper-case name also needs the comparison that ignores letter case.
    Fake.SetRegistry(THive::ClassesRoot, "mailto\\shell\\open\\command", "",
                     "\"C:\\Program Files\\Microsoft Office\\root\\Office16\\OUTLOOK.EXE\" -c IPM.Note /m \"%1\"");
    Fake.Files.insert("C:\\Program Files\\Microsoft Office\\root\\Office16\\OUTLOOK.EXE");
    TOutlook outlook(Platform);
    outlook.Connect(0, false, true, false);
    EXPECT_FALSE(outlook.Connected());
    EXPECT_THAT(MsgBoxes, IsEmpty());
    EXPECT_TRUE(Journaled("Shell.Execute(\"C:\\Program Files\\Microsoft Office\\root\\Office16\\OUTLOOK.EXE\", "
                          "\"open\", \"\", false)"));
    EXPECT_TRUE(Journaled("Sleep(5000)"));
    std::string status;
    try {
        outlook.SendMail(TOutlookSendMailParams{}, status);
        FAIL() << "no exception";
    } catch (const EOutlookError& error) {
        EXPECT_STREQ(error.what(), "No RDOSession initialized.");
    }
}

TEST_F(OutlookConnectionTest, BitnessAndVersionFromTheRegistry) {
    struct TCase {
        std::string curVer;
        std::vector<std::pair<int, std::string>> bitness;
        bool is64, is32, is2010;
    };
    const std::vector<TCase> cases = {
        {"Outlook.Application.16", {{16, "x64"}}, true, false, true},
        {"Outlook.Application.16", {}, false, true, true},
        {"Outlook.Application.16", {{15, "x86"}, {16, "x64"}}, false, true, true},
        {"Outlook.Application.12", {{16, "x64"}}, false, true, false},
        {"", {}, false, false, false},
    };
    for (const auto& testCase : cases) {
        TRecordingOutlookPlatform system;
        if (!testCase.curVer.empty())
            system.State()->SetRegistry(THive::ClassesRoot, "Outlook.Application\\CurVer", "", testCase.curVer);
        for (const auto& [version, value] : testCase.bitness)
            system.State()->SetRegistry(THive::LocalMachine,
                                        "SOFTWARE\\Microsoft\\Office\\" + std::to_string(version) + ".0\\Outlook",
                                        "Bitness", value);
        // The platform lives on the stack, so the shared_ptr gets a deleter that does nothing. It
        // is declared before outlook and therefore outlives it.
        TOutlook outlook(std::shared_ptr<IOutlookPlatform>(&system, [](IOutlookPlatform*) {}));
        EXPECT_EQ(outlook.Outlook64bit(), testCase.is64) << testCase.curVer;
        EXPECT_EQ(outlook.Outlook32bit(), testCase.is32) << testCase.curVer;
        EXPECT_EQ(outlook.Outlook2010orNewer(), testCase.is2010) << testCase.curVer;
    }
}

// The three blocks build on one fake. The second keeps the registry of the first and adds a
// library and a security manager entry; the third clears the registry but keeps the library.
TEST_F(OutlookConnectionTest, RegistrationDecisions) {
    const std::string redemptionKey = "TypeLib\\{2D5E2D34-BED5-4B9F-9793-A31E26E6806E}";
    const std::string secManKey = "TypeLib\\{2C8CCB3A-CE4F-40A2-AA1C-E891338BF189}";
    {
        SCOPED_TRACE("nothing registered, no libraries beside the program: regsvr32 elevated for both");
        Fake.Registry.clear();
        Fake.SetRegistry(THive::ClassesRoot, "Outlook.Application\\CurVer", "", "Outlook.Application.16");
        Fake.SetRegistry(THive::LocalMachine, "SOFTWARE\\Microsoft\\Office\\16.0\\Outlook", "Bitness", "x64");
        TOutlook outlook(Platform);
        outlook.Connect(0, true, true, false);
        EXPECT_TRUE(Journaled("Shell.Execute(\"regsvr32.exe\", \"runas\", \"\"/opt/kalvora/secman64.dll\"\", true)"));
        EXPECT_TRUE(Journaled("Shell.Execute(\"regsvr32.exe\", \"runas\", \"\"/opt/kalvora/vxredemp64.dll\"\", true)"));
        // Stops the test before MsgBoxes[0] is read from a list that may be empty. One box belongs
        // to each library, the security manager's first because Connect registers it first, and
        // they appear although Silent is true.
        ASSERT_EQ(MsgBoxes.size(), 2u);
        EXPECT_EQ(MsgBoxes[0],
                  "Es muss die DLL /opt/kalvora/secman64.dll im Windows System für den E-Mail-Versand registriert "
                  "werden.\r\n\r\nWindows wird daher jetzt eine Sicherheitswarnung ausgeben.\r\n\r\nDie Ausführung "
                  "muss unbedingt erlaubt werden.");
    }
    Fake.Journal.clear();
    MsgBoxes.clear();
    {
        SCOPED_TRACE("the 64-bit library beside the program: the loader, no registration");
        Fake.Files.insert("/opt/kalvora/vxredemp64.dll");
        // Makes the security manager count as registered, so that only Redemption is left to
        // provide. Its library lies beside the program, and the loader can use it without
        // regsvr32.
        Fake.SetRegistry(THive::ClassesRoot, secManKey + "\\1.0\\0\\win64", "", "C:\\Kalvora\\secman64.dll");
        TOutlook outlook(Platform);
        outlook.Connect(0, true, true, false);
        EXPECT_FALSE(JournaledStartingWith("Shell.Execute"));
        EXPECT_TRUE(Journaled("RedemptionLoader.DllLocation32 := \"/opt/kalvora/vxredemp.dll\""));
        EXPECT_TRUE(Journaled("RedemptionLoader.new_RDOSession"));
    }
    Fake.Journal.clear();
    {
        SCOPED_TRACE("a 32-bit Outlook: nothing registered, no security manager");
        Fake.Registry.clear();
        Fake.SetRegistry(THive::ClassesRoot, "Outlook.Application\\CurVer", "", "Outlook.Application.16");
        Fake.SetRegistry(THive::LocalMachine, "SOFTWARE\\Microsoft\\Office\\16.0\\Outlook", "Bitness", "x86");
        // Neither way of registering may be used, so regsvr32 through the shell and
        // DllRegisterServer are both ruled out below. The security manager stays away because
        // Connect attaches it only when Outlook is not 32-bit.
        Fake.WindowsVistaOrNewer = false;
        TOutlook outlook(Platform);
        outlook.Connect(0, true, true, false);
        EXPECT_FALSE(JournaledStartingWith("Shell.Execute"));
        EXPECT_FALSE(JournaledStartingWith("DllRegisterServer"));
        EXPECT_FALSE(JournaledStartingWith("Create TOlSecurityManager"));
    }
}

// The first two rows accept an upper-case file name, the minor versions 10 and a, and a 64-bit
// library under win32. In the third, 5.0 with the other library decides for major version 5, and
// the fitting 5.1 is not used. In the fourth the search still goes on to major version 4. Version
// 7 is not looked at.
TEST_F(OutlookConnectionTest, RedemptionRegistrationIsSearchedByMajorVersionFiveFourSix) {
    const std::string key = "TypeLib\\{2D5E2D34-BED5-4B9F-9793-A31E26E6806E}\\";
    struct TCase {
        std::vector<std::pair<std::string, std::string>> registrations;
        bool available;
    };
    const std::vector<TCase> cases = {
        {{{"5.10\\0\\win64", "C:\\K\\VXREDEMP64.DLL"}}, true},
        {{{"5.a\\0\\win32", "C:\\K\\vxredemp64.dll"}}, true},
        {{{"5.0\\0\\win32", "C:\\K\\vxredemp.dll"}, {"5.1\\0\\win64", "C:\\K\\vxredemp64.dll"}}, false},
        {{{"5.0\\0\\win32", "C:\\K\\vxredemp.dll"}, {"4.0\\0\\win64", "C:\\K\\vxredemp64.dll"}}, true},
        {{{"6.3\\0\\win64", "C:\\K\\vxredemp64.dll"}}, true},
        {{{"7.0\\0\\win64", "C:\\K\\vxredemp64.dll"}}, false},
    };
    for (const auto& testCase : cases) {
        TRecordingOutlookPlatform system;
        for (const auto& [version, library] : testCase.registrations)
            system.State()->SetRegistry(THive::ClassesRoot, key + version, "", library);
        TOutlook outlook(std::shared_ptr<IOutlookPlatform>(&system, [](IOutlookPlatform*) {}));
        EXPECT_EQ(outlook.RedemptionObjectAvailable(), testCase.available) << testCase.registrations[0].first;
    }
}

// Runs without the fixture, so it sets its own presenter and removes it at the end. One is needed
// although Silent is true, because registering libraries can show boxes regardless. The raised
// text joins the fixed lead with the platform's own error.
TEST(OutlookNotInstalledTest, ConnectEndsInTheCannotReachText) {
    base::SetMsgBoxPresenter([](const base::TMsgBoxRequest&) { return base::idOK; });
    TOutlook outlook(std::make_shared<TOutlookNotInstalledPlatform>());
    try {
        outlook.Connect(0, true, true, false);
        FAIL() << "no exception";
    } catch (const EOutlookError& error) {
        EXPECT_STREQ(error.what(),
                     "Kann Microsoft Outlook nicht ansteuern. Outlook is NULL/NIL\r\nUngültige Klassenzeichenfolge: "
                     "Outlook.Application {0006F03A-0000-0000-C000-000000000046}");
    }
    base::SetMsgBoxPresenter(nullptr);
}

}  // namespace
}  // namespace kv::mail::outlook
