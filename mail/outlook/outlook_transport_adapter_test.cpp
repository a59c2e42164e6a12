// Tests of the mail dispatcher's Outlook transport on TOutlook.
#include <gmock/gmock.h>

#include "base/exceptions.h"
#include "mail/outlook/outlook_not_installed.h"
#include "mail/outlook/outlook_test_fixture.h"
#include "mail/outlook/outlook_transport_adapter.h"

namespace kv::mail::outlook {
namespace {

using OutlookTransportTest = OutlookTest;

// Follows one mail through the adapter. The sender's address is the second account, so the journal
// shows a choice by address and not simply the first entry. The window handle 77 must reappear in
// the logon.
TEST_F(OutlookTransportTest, ConnectsSubmitsWithTheSendersAccountAndDelivers) {
    Fake.OutlookWindowExists = true;
    Fake.Accounts = {{2, "privat@example.org"}, {2, "buchhaltung@firma.de"}};
    TAttachmentsList files;
    files.Add("/tmp/kv/a.html", "Rechnung 42.pdf");
    TOutlookMail mail{"buchhaltung@firma.de", "", "kunde@example.com", "", "Rechnung", "Text", &files, "utf-8"};
    TOutlookTransport transport(Platform, 77);
    std::string status;
    EXPECT_EQ(transport.SendMail(mail, status), 0);
    EXPECT_EQ(status, "OK, an Outlook weitergeleitet.");
    EXPECT_TRUE(Journaled("RDOSession.Logon(\"\", \"\", false, false, 77, false)"));
    EXPECT_TRUE(Journaled("MailItem.SendUsingAccount := \"buchhaltung@firma.de\""));
    // The recipient should see the view name, not the name of the temporary file a.html.
    EXPECT_TRUE(Journaled("SafeAttachment.Fields[0x3707001E] := \"Rechnung 42.pdf\""));
    EXPECT_TRUE(Journaled("MAPIUtils.DeliverNow"));
    // The adapter's TOutlook is local to SendMail, so its destructor has already disconnected by
    // the time the journal is checked.
    EXPECT_TRUE(Journaled("RDOSession.Logoff"));
}

// The expected text is taken from TOutlookNotInstalled at run time, so the test compares two
// behaviours and needs no copy of the wording.
TEST(OutlookTransportNotInstalledTest, FailsWithTheTextOfTheMissingOutlook) {
    // Answers message boxes at once, so none can wait for a user.
    base::SetMsgBoxPresenter([](const base::TMsgBoxRequest&) { return base::idOK; });
    TOutlookTransport transport(std::make_shared<TOutlookNotInstalledPlatform>());
    TOutlookMail mail{"a@x.de", "", "b@y.de", "", "Betreff", "Text", nullptr, "utf-8"};
    std::string status;
    std::string expected;
    try {
        TOutlookNotInstalled().SendMail(mail, status);
    } catch (const base::Exception& error) {
        expected = error.what();
    }
    try {
        transport.SendMail(mail, status);
        FAIL() << "no exception";
    } catch (const base::Exception& error) {
        EXPECT_EQ(error.what(), expected);
    }
    base::SetMsgBoxPresenter(nullptr);
}

}  // namespace
}  // namespace kv::mail::outlook
