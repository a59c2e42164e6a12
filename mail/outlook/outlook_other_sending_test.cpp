// Tests of TOutlook's further ways of sending: attachments by file name, a whole MIME message.
#include <gmock/gmock.h>

#include <filesystem>

#include "mail/mime_message.h"
#include "mail/outlook/outlook_error.h"
#include "mail/outlook/outlook_test_fixture.h"
#include "tests/support/python_peer.h"
#include "tests/support/temp_dir.h"

namespace kv::mail::outlook {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// What Python's email package reads from an RFC 822 file: the headers, the body text and every
// attachment with its name and size, one per line.
std::string ReadByPython(const std::filesystem::path& file) {
    // The default policy decodes encoded headers, so umlauts in a subject can be compared as plain
    // text. Stripping the body keeps trailing line breaks out of the comparison.
    return test::RunPython(R"(
import sys, email, email.policy
with open(sys.argv[1], 'rb') as f:
    m = email.message_from_binary_file(f, policy=email.policy.default)
print('Subject:', m['Subject'])
print('To:', m['To'])
print('Body:', m.get_body(('plain',)).get_content().strip())
for part in m.iter_attachments():
    print('Attachment:', part.get_filename(), len(part.get_content()))
)",
                           {file.string()});
}

// Runs the sending methods against the recording fake, whose journal lists the calls in order,
// with real files in a temporary folder. Tests compare both sides: the calls made and the files
// that result.
class OutlookOtherSendingTest : public OutlookTest {
protected:
    void SetUp() override {
        OutlookTest::SetUp();
        Fake.OutlookWindowExists = true;
    }
    // The name may contain a subfolder, which the test creates beforehand; the full path comes
    // back as the text that attachments need.
    std::string Write(const std::string& name, const std::string& bytes) {
        auto path = Dir / name;
        test::WriteWholeFile(path, bytes);
        return path.string();
    }
    // The file the Safe item imported, named in the journal.
    std::string ImportedFile() const {
        // The prefix up to and including the opening quote has 21 characters, so the path starts
        // at position 21 and runs to the next quote. The entry SafeMailItem.Import("/tmp/a.html",
        // 1024) gives /tmp/a.html. The first import in the journal counts.
        for (const auto& entry : Fake.Journal)
            if (entry.starts_with("SafeMailItem.Import(\""))
                return entry.substr(21, entry.find('"', 21) - 21);
        return {};
    }
    test::TTempDir Dir;
};

TEST_F(OutlookOtherSendingTest, AttachmentsByFileNameGoOutUnderTheirOwnNames) {
    std::string invoice = Write("RE-2026-0042.pdf", std::string(1500, 'x'));
    // The text has 31 characters, but "ä" takes two bytes in UTF-8, hence the size of 32 expected
    // below.
    std::string terms = Write("AGB.txt", "Allgemeine Geschäftsbedingungen");
    auto outlook = ConnectedOutlook();
    // The handler names the file for a copy of the mail, which Python then reads as an independent
    // check.
    outlook->SetOnCanSaveAsRCF822File(
        [&](TOutlook&, std::string& file) { file = (Dir / "kopie.eml").string(); });
    TOutlookSendMailParams mail;
    mail.eFrom = "buchhaltung@firma.de";
    // The comma between the addresses must be turned into a separator Outlook understands, or the
    // second one would not become a recipient of its own.
    mail.eTo = "kunde@example.com, zweite@example.com";
    mail.eSubject = "Rechnung für Müller";
    mail.eText = "Sehr geehrte Damen und Herren,";
    mail.Attachments = {{"/nicht/gelesen.pdf", "Nicht gelesen.pdf"}};  // replaced by the file names
    std::string status;
    ASSERT_EQ(outlook->SendMail(mail, {invoice, terms}, status), 0) << status;
    EXPECT_EQ(status, "OK, an Outlook weitergeleitet.");
    // File names passed alone carry no display name, so no attachment property is written.
    EXPECT_FALSE(JournaledStartingWith("SafeAttachment.Fields"));
    EXPECT_TRUE(Journaled("MailItem.Recipients.Add(\"zweite@example.com\")"));

    EXPECT_EQ(ReadByPython(Dir / "kopie.eml"),
              "Subject: Rechnung für Müller\n"
              "To: kunde@example.com, zweite@example.com\n"
              "Body: Sehr geehrte Damen und Herren,\n"
              "Attachment: RE-2026-0042.pdf 1500\n"
              "Attachment: AGB.txt 32\n");
}

TEST_F(OutlookOtherSendingTest, AMimeMessageIsImportedFromATemporaryFileThatDoesNotStay) {
    TMailMessage composed;
    composed.From = {"Buchhaltung", "buchhaltung@firma.de"};
    composed.To = {{"", "kunde@example.com"}};
    composed.Subject = "Mahnung";
    composed.Body = "Bitte zahlen Sie.";
    TOutlookMimeMail mail;
    // Bytes gives access to the raw message, which lets the test compare the import with it byte
    // for byte.
    mail.Msg.Bytes() = composed.Compose();
    mail.OutlookSentOnBehalfOfName = true;
    mail.SentOnBehalfOfNameEMailAddress = "chef@firma.de";
    mail.OutlookSendMailsAt = true;
    mail.OutlookSendMailsAtDateTime = "14.12.2026 08:00";
    mail.DeleteAfterSubmit = true;
    auto outlook = ConnectedOutlook();
    std::string status;
    ASSERT_EQ(outlook->SendMail(mail, status), 0) << status;
    EXPECT_EQ(status, "OK, an Outlook weitergeleitet.");
    // The temporary name is not known beforehand, so it is taken from the journal and used again
    // in the expected list.
    std::string imported = ImportedFile();
    EXPECT_TRUE(imported.ends_with(".html")) << imported;
    EXPECT_FALSE(std::filesystem::exists(imported));
    ASSERT_FALSE(Fake.Messages.empty());
    EXPECT_EQ(Fake.Messages.back()->Imported, mail.Msg.Bytes());
    EXPECT_EQ(Fake.Messages.back()->Folder, "Postausgang");
    EXPECT_TRUE(Fake.Messages.back()->Sent);
    // The whole list is compared, so an extra, missing or moved call fails the test. The delivery
    // options must come before Save and Send, and the Safe item lets go of the mail last.
    EXPECT_THAT(
        Fake.Journal,
        ElementsAre("NameSpace.GetDefaultFolder(4)", "Folder.Items.Add(\"Postausgang\")",
                    "Create vxredemp.SafeMailItem", "SafeMailItem.Item := MailItem",
                    "SafeMailItem.Import(\"" + imported + "\", 1024)", "SafeMailItem.Recipients.ResolveAll",
                    "MailItem.SentOnBehalfOfName := \"chef@firma.de\"",
                    "MailItem.DeferredDeliveryTime := \"14.12.2026 08:00\"",
                    "MailItem.DeleteAfterSubmit := true", "MailItem.Save", "MailItem.Send",
                    "SafeMailItem.Item := nil"));
}

TEST_F(OutlookOtherSendingTest, AFailedMimeSendGives255AndLeavesNoMessageBehind) {
    TOutlookMimeMail mail;
    mail.Msg.Bytes() = "Subject: Geheim\r\n\r\nInhalt\r\n";
    auto outlook = ConnectedOutlook();
    // The failure strikes one call only, which is why the second send below succeeds without
    // resetting the fake.
    Fake.FailAtNext("SafeMailItem.Import", "Das Format wird nicht unterstützt.");
    std::string status;
    EXPECT_EQ(outlook->SendMail(mail, status), 255);
    EXPECT_EQ(status, "Das Format wird nicht unterstützt.");
    EXPECT_FALSE(std::filesystem::exists(ImportedFile()));
    // The exception leaves SendMail before Send is reached, so nothing half filled goes out.
    EXPECT_FALSE(JournaledStartingWith("MailItem.Send"));

    // The failed Safe item was let go: the next send makes a new one.
    Fake.Journal.clear();
    EXPECT_EQ(outlook->SendMail(mail, status), 0);
    EXPECT_TRUE(Journaled("Create vxredemp.SafeMailItem"));

    TOutlook withoutSession(Platform);
    // Connected this way the object has no session, and SendMail stops at its first check, before
    // any item is made.
    withoutSession.Connect(0, true, false, true);
    EXPECT_EQ(withoutSession.SendMail(mail, status), 255);
    EXPECT_EQ(status, "No RDOSession initialized.");
}

TEST_F(OutlookOtherSendingTest, AFaxIsAddressedToTheNameAndNumber) {
    struct TCase {
        std::string name;
        std::string recipient;
    };
    // A name, no name and a name of blanks only: the last two must give the same recipient,
    // without leading blanks.
    for (const auto& [name, recipient] : {TCase{"Müller GmbH", "Müller GmbH [fax:+49 30 123]"},
                                          TCase{"", "[fax:+49 30 123]"}, TCase{" \t", "[fax:+49 30 123]"}}) {
        auto outlook = ConnectedOutlook();
        // The old text shows that SendFax clears the error on success.
        std::string error = "alt";
        // The copy count of 2 leaves no trace in the journal, as SendFax ignores it.
        EXPECT_EQ(outlook->SendFax("/tmp/kv/fax.tif", "Anbei die Rechnung", 2, "+49 30 123", name, "Rechnung",
                                   {"/tmp/kv/agb.tif"}, error),
                  250);
        EXPECT_EQ(error, "");
        EXPECT_THAT(Fake.Journal,
                    ElementsAre("Application.CreateItem(0)", "MailItem.Body := \"Anbei die Rechnung\"",
                                "MailItem.Attachments.Add(\"/tmp/kv/fax.tif\")",
                                "MailItem.Attachments.Add(\"/tmp/kv/agb.tif\")",
                                "MailItem.Recipients.Add(\"" + recipient + "\")",
                                "MailItem.Subject := \"Rechnung\"", "MailItem.Save", "MailItem.Send"));
    }
}

TEST_F(OutlookOtherSendingTest, AFaxThatCannotGoGives999) {
    auto outlook = ConnectedOutlook();
    std::string error;
    Fake.FailAtNext("MailItem.Save", "Speichern nicht möglich.");
    EXPECT_EQ(outlook->SendFax("/f.tif", "", 1, "123", "X", "S", {}, error), 250);  // saving is optional
    // Adding the recipient is not optional as saving is, so its failure ends the fax with 999 and
    // the text of the exception.
    Fake.FailAtNext("MailItem.Recipients.Add", "Unbekannter Faxdienst.");
    EXPECT_EQ(outlook->SendFax("/f.tif", "", 1, "123", "X", "S", {}, error), 999);
    EXPECT_EQ(error, "Unbekannter Faxdienst.");

    // Without a call to Connect there is no Outlook object, and SendFax reports that as a result
    // instead of throwing.
    TOutlook notConnected(Platform);
    EXPECT_EQ(notConnected.SendFax("/f.tif", "", 1, "123", "X", "S", {}, error), 999);
    EXPECT_EQ(error, "Outlook is NULL/NIL");
}

TEST_F(OutlookOtherSendingTest, AMessageFileBecomesAnRfc822FileBesideItAndADraft) {
    // The folder's name has a dot too; only the last dot of the path, the one before "msg", may be
    // replaced.
    std::filesystem::create_directories(Dir / "Post.2026");
    std::string invoice = Write("Post.2026/RE-7.pdf", std::string(700, 'y'));
    std::string msgFile = (Dir / "Post.2026" / "a.msg").string();
    TRecordingOutlookState::TMessage stored;
    stored.From = "kunde@example.com";
    stored.To = {"buchhaltung@firma.de"};
    stored.Subject = "Ihre Rechnung RE-7";
    stored.Body = "Bitte prüfen.";
    stored.Attachments = {{invoice, ""}};
    // The fake serves the message from this table under its path, so no real Outlook message file
    // has to be written.
    Fake.MsgFiles[msgFile] = stored;

    TOutlook outlook(Platform);
    std::string emlFile = "alt";
    // No Connect beforehand: MsgToEMLFile makes the connection itself.
    outlook.MsgToEMLFile(msgFile, emlFile);
    EXPECT_EQ(emlFile, (Dir / "Post.2026" / "a.eml").string());
    EXPECT_EQ(ReadByPython(emlFile),
              "Subject: Ihre Rechnung RE-7\n"
              "To: buchhaltung@firma.de\n"
              "Body: Bitte prüfen.\n"
              "Attachment: RE-7.pdf 700\n");
    // The conversion leaves exactly one item behind, a saved draft that is never sent.
    ASSERT_EQ(Fake.Messages.size(), 1u);
    EXPECT_EQ(Fake.Messages[0]->Folder, "Entwürfe");
    EXPECT_EQ(Fake.Messages[0]->Subject, "Ihre Rechnung RE-7");
    EXPECT_TRUE(Fake.Messages[0]->Saved);
    EXPECT_FALSE(Fake.Messages[0]->Sent);
}

TEST_F(OutlookOtherSendingTest, AMessageFileThatCannotBeReadIsReportedToTheCaller) {
    TOutlook outlook(Platform);
    std::string emlFile = "alt";
    // The path is not in the fake's table, so the import fails. MsgToEMLFile does not catch that,
    // and the old "alt" is already cleared by then.
    EXPECT_THROW(outlook.MsgToEMLFile((Dir / "fehlt.msg").string(), emlFile), EOleError);
    EXPECT_EQ(emlFile, "");
    EXPECT_FALSE(std::filesystem::exists(Dir / "fehlt.eml"));

    // Without a Safe item only the box tells, and Outlook is not reached.
    Fake.Journal.clear();
    Fake.FailAtNext("Create vxredemp.SafeMailItem", "Klasse nicht registriert");
    TOutlook other(Platform);
    // This failure does not throw: it is caught inside, shown in a box and ends the method before
    // Connect.
    other.MsgToEMLFile((Dir / "b.msg").string(), emlFile);
    EXPECT_EQ(emlFile, "");
    EXPECT_THAT(MsgBoxes, ElementsAre("Klasse nicht registriert"));
    EXPECT_FALSE(JournaledStartingWith("Create Outlook.Application"));
}

}  // namespace
}  // namespace kv::mail::outlook
