// Tests of TOutlook.SendMail: one mail filled and submitted.
#include <gmock/gmock.h>

#include "mail/outlook/outlook_error.h"
#include "mail/outlook/outlook_test_fixture.h"

namespace kv::mail::outlook {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using OutlookSendMailTest = OutlookTest;

// Smallest mail for the tests below: plain text, one recipient, and no charset, priority or copies
// set, so the journals show the defaults for these. Each test changes just the fields it is about.
TOutlookSendMailParams PlainMail() {
    TOutlookSendMailParams mail;
    mail.eFrom = "buchhaltung@firma.de";
    mail.eTo = "kunde@example.com";
    mail.eSubject = "Rechnung 2026-0042";
    mail.eText = "Sehr geehrte Damen und Herren,";
    return mail;
}

// ElementsAre compares the whole journal, so a call that is added, dropped or moved in the session
// route breaks this test. 393216 is the 0x60000 of the override format, and importance 1 comes
// from the default branch of the priority mapping.
TEST_F(OutlookSendMailTest, PlainMailGoesThroughTheOutboxAndTheSafeItem) {
    auto outlook = ConnectedOutlook();
    std::string status;
    EXPECT_EQ(outlook->SendMail(PlainMail(), status), 0);
    EXPECT_EQ(status, "OK, an Outlook weitergeleitet.");
    EXPECT_THAT(Fake.Journal,
                ElementsAre("NameSpace.GetDefaultFolder(4)", "Folder.Items.Add(\"Postausgang\")",
                            "Create vxredemp.SafeMailItem", "SafeMailItem.Item := MailItem",
                            "SafeMailItem.Fields[0x3FDE0003] := 65001", "MailItem.InternetCodePage := 65001",
                            "SafeMailItem.Fields[0x59020003] := 393216", "SafeMailItem.Fields[0x59090003] := 1",
                            "SafeMailItem.Body := \"Sehr geehrte Damen und Herren,\"", "MailItem.Importance := 1",
                            "MailItem.Recipients.Add(\"kunde@example.com\")", "MailItem.BCC := \"\"",
                            "MailItem.CC := \"\"", "MailItem.Subject := \"Rechnung 2026-0042\"",
                            "SafeMailItem.Recipients.ResolveAll", "MailItem.ReadReceiptRequested := false",
                            "MailItem.Save", "MailItem.Send", "SafeMailItem.Item := nil"));

    // The send leaves delivery to Disconnect.
    Fake.Journal.clear();
    // The journal was emptied after the send, so the delivery entry can only stem from Disconnect,
    // which acts on the flag set after Send.
    outlook->Disconnect(false);
    EXPECT_TRUE(Journaled("MAPIUtils.DeliverNow"));
}

TEST_F(OutlookSendMailTest, AttachmentsCarryTheirDisplayNamesAndTheSenderChoosesTheAccount) {
    // Each entry is an account type and an address. The second differs from eFrom in case only, so
    // the match must ignore case and pass over the first account.
    Fake.Accounts = {{2, "privat@example.org"}, {1, "Buchhaltung@Firma.de"}};
    auto outlook = ConnectedOutlook();
    auto mail = PlainMail();
    mail.OutlookSendByOutlookAccountOfFromEMailAddress = true;
    // The second file has an empty view name, so its Add entry must not be followed by any
    // SafeAttachment field.
    mail.Attachments = {{"/tmp/kv/RE-42.pdf", "Rechnung 42.pdf"}, {"/tmp/kv/AGB.pdf", ""}};
    mail.PersAttachmentFiles = {{"/tmp/kv/brief.pdf", "Brief.pdf"}};
    std::string status;
    ASSERT_EQ(outlook->SendMail(mail, status), 0);

    std::vector<std::string> accountAndAttachments;
    // The "Folder." prefix is there to catch a mail created in the Outbox. No such entry is
    // expected, which shows that the matched account leads to CreateItem instead.
    for (const auto& entry : Fake.Journal)
        if (entry.starts_with("Application.CreateItem") || entry.starts_with("MailItem.SendUsingAccount") ||
            entry.starts_with("Folder.") || entry.find("Attachment") != std::string::npos)
            accountAndAttachments.push_back(entry);
    EXPECT_THAT(accountAndAttachments,
                ElementsAreArray<std::string>({
                    "Application.CreateItem(0)",
                    "MailItem.SendUsingAccount := \"Buchhaltung@Firma.de\"",
                    "SafeMailItem.Attachments.Add(\"/tmp/kv/RE-42.pdf\")",
                    "SafeAttachment.Fields[0x3707001E] := \"Rechnung 42.pdf\"",
                    "SafeAttachment.Fields[0x3001001F] := \"Rechnung 42.pdf\"",
                    "SafeAttachment.Fields[0x3001001F] := \"Rechnung 42.pdf\"",
                    "SafeMailItem.Attachments.Add(\"/tmp/kv/AGB.pdf\")",
                    "SafeMailItem.Attachments.Add(\"/tmp/kv/brief.pdf\")",
                    "SafeAttachment.Fields[0x3707001E] := \"Brief.pdf\"",
                    "SafeAttachment.Fields[0x3001001F] := \"Brief.pdf\"",
                    "SafeAttachment.Fields[0x3001001F] := \"Brief.pdf\"",
                }));
}

// Three ways to end without a chosen account: a single account, whose matching address is not even
// compared; two accounts with other addresses; and a matching address whose type 5 lies outside
// the accepted range 0 to 2. The send still succeeds through the Outbox.
TEST_F(OutlookSendMailTest, ASingleOrUnmatchedAccountUsesTheOutbox) {
    for (auto accounts : {std::vector<TRecordingOutlookState::TAccount>{{2, "buchhaltung@firma.de"}},
                          std::vector<TRecordingOutlookState::TAccount>{{2, "a@x.de"}, {1, "b@y.de"}},
                          std::vector<TRecordingOutlookState::TAccount>{{5, "buchhaltung@firma.de"}, {1, "b@y.de"}}}) {
        Fake.Accounts = accounts;
        auto outlook = ConnectedOutlook();
        auto mail = PlainMail();
        mail.OutlookSendByOutlookAccountOfFromEMailAddress = true;
        std::string status;
        ASSERT_EQ(outlook->SendMail(mail, status), 0);
        // The message prints the number of accounts, which is 1 for the first case and 2 for the
        // other two.
        EXPECT_TRUE(Journaled("NameSpace.GetDefaultFolder(4)")) << accounts.size();
        EXPECT_FALSE(JournaledStartingWith("MailItem.SendUsingAccount"));
    }
}

// Traces the address fields from the mail to the journal. The expected entries follow the order of
// the filling: recipients first, then BCC, then reply addresses.
TEST_F(OutlookSendMailTest, AddressesBecomeRecipientsBlindCopiesAndReplyAddresses) {
    struct TCase {
        std::string eTo, eBcc, eReplyTo;
        bool BCc2Me;
        std::vector<std::string> expected;
    };
    const std::vector<TCase> cases = {
        {"a@x.de, b@y.de", "", "", false,
         {"MailItem.Recipients.Add(\"a@x.de\")", "MailItem.Recipients.Add(\"b@y.de\")", "MailItem.BCC := \"\""}},
        {"a@x.de;; ", "", "", true, {"MailItem.Recipients.Add(\"a@x.de\")", "MailItem.BCC := \"buchhaltung@firma.de\""}},
        {"a@x.de", "archiv@firma.de", "", true,
         {"MailItem.Recipients.Add(\"a@x.de\")", "MailItem.BCC := \"archiv@firma.de;buchhaltung@firma.de\""}},
        {"a@x.de", "c@z.de,d@z.de", "Vertrieb <vertrieb@firma.de>, info@firma.de", false,
         {"MailItem.Recipients.Add(\"a@x.de\")", "MailItem.BCC := \"c@z.de;d@z.de\"",
          "SafeMailItem.ReplyRecipients.AddEx(\"vertrieb@firma.de\", \"vertrieb@firma.de\", \"SMTP\", 1)",
          "SafeMailItem.ReplyRecipients.AddEx(\"info@firma.de\", \"info@firma.de\", \"SMTP\", 1)"}},
    };
    for (const auto& testCase : cases) {
        auto outlook = ConnectedOutlook();
        auto mail = PlainMail();
        mail.eTo = testCase.eTo;
        mail.eBcc = testCase.eBcc;
        mail.eReplyTo = testCase.eReplyTo;
        mail.BCc2Me = testCase.BCc2Me;
        std::string status;
        ASSERT_EQ(outlook->SendMail(mail, status), 0);
        std::vector<std::string> addresses;
        // CC entries are left out of the filter, so the expected lists need not name them.
        for (const auto& entry : Fake.Journal)
            if (entry.starts_with("MailItem.Recipients") || entry.starts_with("MailItem.BCC") ||
                entry.starts_with("SafeMailItem.ReplyRecipients"))
                addresses.push_back(entry);
        EXPECT_EQ(addresses, testCase.expected) << testCase.eTo;
    }
}

// Walks through the required steps in the order in which the send reaches them. Each must end in
// 255 with Outlook's own message in the status and not in an exception.
TEST_F(OutlookSendMailTest, AFailureWhileFillingGives255WithOutlooksMessage) {
    for (std::string member : {"Folder.Items.Add", "Create vxredemp.SafeMailItem", "SafeMailItem.Item",
                               "SafeMailItem.Body", "SafeMailItem.Attachments.Add", "MailItem.Importance",
                               "MailItem.Recipients.Add", "MailItem.BCC", "MailItem.Subject", "MailItem.Save",
                               "MailItem.Send"}) {
        auto outlook = ConnectedOutlook();
        Fake.CallCounts.clear();
        Fake.FailAt(member, "Outlook kennt den Empfänger nicht.");
        auto mail = PlainMail();
        // Without a file, Attachments.Add would not be called and its round would see no failure.
        // An ordinary attachment is used because a personal one would not stop the mail.
        mail.Attachments = {{"/tmp/kv/RE-42.pdf", ""}};
        std::string status;
        EXPECT_EQ(outlook->SendMail(mail, status), 255) << member;
        EXPECT_EQ(status, "Outlook kennt den Empfänger nicht.") << member;
        // In the rounds that fail before the Safe item holds the mail, this entry is missing and
        // there is nothing to detach. In the later ones detaching must be the last call, even
        // after the failure.
        if (Journaled("SafeMailItem.Item := MailItem")) {
            EXPECT_EQ(Fake.Journal.back(), "SafeMailItem.Item := nil");
        }
        // The planned failure has to go before the next round connects and plans its own.
        Fake.Failures.clear();
    }
}

// Counterpart of the failures that give 255: these members are called where a failure is
// swallowed. "SafeMailItem.Fields" covers both the code page and the plain-text format fields.
TEST_F(OutlookSendMailTest, OptionalStepsMayFailWithoutStoppingTheMail) {
    for (std::string member : {"SafeMailItem.Fields", "SafeMailItem.Recipients.ResolveAll", "MailItem.DeleteAfterSubmit"}) {
        auto outlook = ConnectedOutlook();
        Fake.CallCounts.clear();
        Fake.FailAt(member, "nicht unterstützt");
        auto mail = PlainMail();
        // The option must be on for MailItem.DeleteAfterSubmit to be touched at all.
        mail.DeleteAfterSubmit = true;
        std::string status;
        EXPECT_EQ(outlook->SendMail(mail, status), 0) << member;
        EXPECT_TRUE(Journaled("MailItem.Send"));
        Fake.Failures.clear();
    }
}

// The same Attachments.Add that gives 255 for an ordinary file costs only the file here.
// ElementsAre also demands exactly one message box, with the lead text that SendMail uses by
// default.
TEST_F(OutlookSendMailTest, AFailingPersonalAttachmentIsShownAndTheMailGoesOut) {
    auto outlook = ConnectedOutlook();
    Fake.FailAt("SafeMailItem.Attachments.Add", "Datei nicht gefunden");
    auto mail = PlainMail();
    mail.PersAttachmentFiles = {{"/tmp/kv/fehlt.pdf", "Fehlt.pdf"}};
    std::string status;
    EXPECT_EQ(outlook->SendMail(mail, status), 0);
    EXPECT_THAT(MsgBoxes, ElementsAre("PersAttachments: Datei nicht gefunden"));
}

TEST_F(OutlookSendMailTest, WithoutASessionSendingRaises) {
    // Constructed directly and not connected, so Session is empty and the check ahead of the try
    // block throws.
    TOutlook outlook(Platform);
    std::string status;
    try {
        outlook.SendMail(PlainMail(), status);
        // FAIL records the failure and returns from the test, so it does not end up in the handler
        // below.
        FAIL() << "no exception";
    } catch (const EOutlookError& error) {
        EXPECT_STREQ(error.what(), "No RDOSession initialized.");
    }
}

// Embedded pictures go in ahead of the body. The HTML mail also expects an empty Body before
// HTMLBody, which is the branch for main versions above 9.
TEST_F(OutlookSendMailTest, HtmlWithEmbeddedPicturesMarksTheMailAndHidesThePictures) {
    auto outlook = ConnectedOutlook();
    auto mail = PlainMail();
    mail.HTML = true;
    mail.eText = "<html><img src=\"cid:logo\"></html>";
    // Three parts for three outcomes: the HTML part is not attached because eText carries it, the
    // logo is attached, and the last is left out for its skip flag. "<logo>" must lose its
    // brackets to fit "cid:logo" in the text. As no ordinary file is attached, the no-attachment
    // mark is expected as well.
    mail.MIMEList = {{"text/html", "", "", "", false},
                     {"image/png", "image/png", "<logo>", "/tmp/kv/logo.png", false},
                     {"image/png", "image/png", "<skip>", "/tmp/kv/skip.png", true}};
    std::string status;
    ASSERT_EQ(outlook->SendMail(mail, status), 0);
    std::vector<std::string> parts;
    for (const auto& entry : Fake.Journal)
        if (entry.starts_with("SafeMailItem.NamedField") || entry.starts_with("SafeMailItem.Attachments") ||
            entry.starts_with("SafeAttachment") || entry.starts_with("SafeMailItem.Body") ||
            entry.starts_with("MailItem.HTMLBody"))
            parts.push_back(entry);
    EXPECT_THAT(parts, ElementsAreArray<std::string>({
                           "SafeMailItem.NamedField[{00062008-0000-0000-C000-000000000046}, 0x00008514] := true",
                           "SafeMailItem.Attachments.Add(\"/tmp/kv/logo.png\", \"image/png\", -1, \"logo.png\")",
                           "SafeAttachment.Fields[0x370E001E] := \"image/png\"",
                           "SafeAttachment.Fields[0x3712001E] := \"logo\"",
                           "SafeAttachment.Fields[0x7FFD0003] := 8",
                           "SafeAttachment.Fields[0x37140003] := 4",
                           "SafeAttachment.Fields[0x7FFE000B] := true",
                           "SafeMailItem.Body := \"\"",
                           "MailItem.HTMLBody := \"<html><img src=\"cid:logo\"></html>\"",
                       }));
}

TEST_F(OutlookSendMailTest, Outlook2000SendsPlainTextThroughTheObjectModel) {
    // The leading 9 is what the choice of route depends on; together with HTML left off it selects
    // the object model.
    Fake.Version = "9.0.0.2711";
    auto outlook = ConnectedOutlook();
    auto mail = PlainMail();
    mail.Attachments = {{"/tmp/kv/RE-42.pdf", "Rechnung 42.pdf"}};
    mail.eReplyTo = "info@firma.de";
    std::string status;
    ASSERT_EQ(outlook->SendMail(mail, status), 0);
    // The complete journal shows what this route does without: no Safe item, no code page, no Save
    // before Send, and no trace of the view name "Rechnung 42.pdf". The reply address goes to the
    // item's own ReplyRecipients.
    EXPECT_THAT(Fake.Journal,
                ElementsAre("Application.CreateItem(0)", "MailItem.Body := \"Sehr geehrte Damen und Herren,\"",
                            "MailItem.Attachments.Add(\"/tmp/kv/RE-42.pdf\")", "MailItem.Importance := 1",
                            "MailItem.Recipients.Add(\"kunde@example.com\")", "MailItem.BCC := \"\"",
                            "MailItem.CC := \"\"", "MailItem.ReplyRecipients.Add(\"info@firma.de\")",
                            "MailItem.Subject := \"Rechnung 2026-0042\"", "MailItem.ReadReceiptRequested := false",
                            "MailItem.Send"));
}

TEST(OutlookSplitAddressListTest, KeepsTheAddressesOfAList) {
    // The comma inside the quotes does not split the first entry, while both ";" and "," end one.
    // "kein Name" holds no address and is dropped.
    EXPECT_THAT(SplitAddressList("\"Müller, Hans\" <hans@x.de>; eva@y.de, kein Name"),
                ElementsAre("hans@x.de", "eva@y.de"));
    EXPECT_THAT(SplitAddressList("a@x.de, \"offen <b@y.de>"), ElementsAre("a@x.de"));
}

}  // namespace
}  // namespace kv::mail::outlook

namespace kv::mail::outlook {
namespace {

using ::testing::ElementsAre;
// The unnamed namespace is the same one throughout a translation unit, so this redeclares the
// function defined above and adds no second one.
TOutlookSendMailParams PlainMail();
using OutlookBCCMailTest = OutlookTest;

// Checks the blind copy list and that a single Send serves all the addresses, however many there
// are.
TEST_F(OutlookBCCMailTest, AllHiddenRecipientsTravelInOneMessage) {
    struct TCase {
        std::vector<std::string> toEMails;
        bool BCc2Me;
        std::string eBcc, expected;
    };
    // In the first case the sender follows the three addresses. The second has no addresses, and
    // the list then starts with ";" because eBcc is always added with one in front. The third
    // shows the order: addresses, sender, then eBcc with its comma turned into ";".
    const std::vector<TCase> cases = {
        {{"a@x.de", "b@y.de", "c@z.de"}, true, "", "MailItem.BCC := \"a@x.de;b@y.de;c@z.de;buchhaltung@firma.de\""},
        {{}, false, "archiv@firma.de", "MailItem.BCC := \";archiv@firma.de\""},
        {{"a@x.de"}, true, "c@z.de,d@z.de", "MailItem.BCC := \"a@x.de;buchhaltung@firma.de;c@z.de;d@z.de\""},
    };
    for (const auto& testCase : cases) {
        auto outlook = ConnectedOutlook();
        auto mail = PlainMail();
        mail.BCc2Me = testCase.BCc2Me;
        mail.eBcc = testCase.eBcc;
        mail.eReplyTo = "info@firma.de";
        std::string status;
        ASSERT_EQ(outlook->SendBCCMail({testCase.toEMails}, mail, status), 0);
        EXPECT_TRUE(Journaled(testCase.expected)) << testCase.expected;
        EXPECT_EQ(std::count_if(Fake.Journal.begin(), Fake.Journal.end(),
                                [](const std::string& entry) { return entry == "MailItem.Send"; }),
                  1);
        // Bulk mail adds reply addresses with plain Add, where the same field in SendMail leads to
        // AddEx.
        EXPECT_TRUE(Journaled("SafeMailItem.ReplyRecipients.Add(\"info@firma.de\")"));
    }
}

// Covers two kinds of failure: one raised before the route's own try block, which SendBCCMail must
// catch itself, and one in a personal attachment, which does not stop the mail.
TEST_F(OutlookBCCMailTest, FailuresBecome255WithoutAnException) {
    {
        // Same unconnected object as in the SendMail test that expects an exception; here the
        // identical text must arrive in the status.
        TOutlook outlook(Platform);
        std::string status;
        EXPECT_EQ(outlook.SendBCCMail({{"a@x.de"}}, PlainMail(), status), 255);
        EXPECT_EQ(status, "No RDOSession initialized.");
    }
    auto outlook = ConnectedOutlook();
    Fake.FailAt("SafeMailItem.Attachments.Add", "Datei nicht gefunden");
    auto mail = PlainMail();
    mail.PersAttachmentFiles = {{"/tmp/kv/fehlt.pdf", "Fehlt.pdf"}};
    std::string status;
    EXPECT_EQ(outlook->SendBCCMail({{"a@x.de"}}, mail, status), 0);
    // The lead differs from the "PersAttachments: " of SendMail because SendBCCMail sets its own
    // in the variant.
    EXPECT_THAT(MsgBoxes, ElementsAre("PersAttachmentFiles: Datei nicht gefunden"));
}

}  // namespace
}  // namespace kv::mail::outlook
