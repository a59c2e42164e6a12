// Tests of S/MIME signing of a composed message with the sender's certificate, and of taking the
// signature layer off a received one.
#include "mail/smime_signing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "mail/smtp_client.h"
#include "tests/support/mail_peers.h"
#include "tests/support/tool_run.h"

namespace kv::mail {
namespace {

// Signs sample mail with a certificate made for the test and lets the openssl tool judge the
// result, then takes signatures off again and compares bytes. The fixture supplies the
// certificate, the settings pointing at its PFX file and the openssl check; the tests vary
// signature form, certificate source and nesting. One stream is both input and output: the signer
// rewrites it in place, so a refused or needless operation shows as unchanged bytes. For
// unwrapping, messages are signed and dot-stuffed first, as a receiver would get them.
const std::string Message =
    "From: =?utf-8?q?J=C3=B6rg?=<anna@firma.test>\r\nTo: x@kunde.test\r\nSubject: t\r\nMIME-Version: 1.0\r\n"
    "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\nHallo\r\n"
    ".Punkt am Zeilenanfang\r\nText mit ?=<b> im Inhalt\r\n";
// What openssl must hand back: Message without From, To, Subject and MIME-Version, which stay
// outside the signed part. A change to the content headers or body of Message has to be repeated
// here.
const std::string SignedContent =
    "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\nHallo\r\n"
    ".Punkt am Zeilenanfang\r\nText mit ?=<b> im Inhalt\r\n";

// Dots at line starts, one of them doubled already, for the dot-stuffing of the way over SMTP.
const std::string ReceivedMessage =
    "From: anna@firma.test\r\nTo: x@kunde.test\r\nSubject: Rechnung\r\nMIME-Version: 1.0\r\n"
    "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
    "Hallo\r\n.Punkt am Zeilenanfang\r\n..zwei Punkte\r\n";

class SMIMESigning : public ::testing::Test {
protected:
    // Declared before the certificate because members are initialized in this order and the
    // certificate's files are made inside this folder.
    test::TTempDir FFolder;
    test::TTestCertificate FCertificate =
        test::TTestCertificate::Make(FFolder.Path(), "anna", "email:anna@firma.test");

    // openssl's verdict on a signed message, and the content it took out of it.
    std::pair<bool, std::string> Verify(const std::string& signedMessage) {
        test::WriteWholeFile(FFolder / "signed.eml", signedMessage);
        // Tests call this more than once in the same folder; a content file from an earlier run
        // would otherwise be returned if openssl stops before writing a new one.
        std::filesystem::remove(FFolder / "content");
        // The certificate serves as its own CA file, so the chain check ends at it. With -binary
        // openssl doesn't convert line ends, which lets callers compare the content byte for byte.
        test::TToolRun run =
            test::RunTool("openssl", "smime -verify -binary -in '" + (FFolder / "signed.eml").string() +
                                         "' -CAfile '" + FCertificate.CertificateFile.string() + "' -out '" +
                                         (FFolder / "content").string() + "'");
        return {run.ExitCode == 0,
                std::filesystem::exists(FFolder / "content") ? test::ReadWholeFile(FFolder / "content") : ""};
    }

    // With detached true the text stays readable in a multipart/signed message; with false it is
    // packed into a single application/pkcs7-mime body.
    base::TSMIMESettings PFXSettings(bool detached) {
        base::TSMIMESettings settings;
        settings.SignOutgoingMessages = true;
        settings.SendSMIMEMessageAsPlainText = detached;
        settings.SMIMECertificate = base::TSMIMECertificate::smimePFXFile;
        settings.PFXFileName = FCertificate.PFXFile.string();
        settings.PFXPrivatePassword = FCertificate.PFXPassword;
        return settings;
    }

    // The message signed, as it arrives over SMTP: with the dots at line starts doubled.
    std::string SignedOnTheWire(bool detached) {
        TSMIMEClass smime;
        base::TMemoryStream stream(ReceivedMessage);
        int errorCode = 0;
        // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so don't
        // compile in a function that returns a string.
        EXPECT_TRUE(smime.SignMessage(PFXSettings(detached), "anna@firma.test", stream, errorCode, ""));
        // Here ".Punkt" becomes "..Punkt" and "..zwei Punkte" becomes "...zwei Punkte", so a
        // detached signature no longer matches the bytes as they stand.
        return TSMTPClient::DotStuffed(stream.Bytes());
    }
};

TEST_F(SMIMESigning, DetachedAndOpaqueSignaturesVerify) {
    for (bool detached : {true, false}) {
        SCOPED_TRACE(detached ? "detached" : "opaque");
        TSMIMEClass smime;
        base::TMemoryStream stream(Message);
        int errorCode = 0;
        ASSERT_TRUE(smime.SignMessage(PFXSettings(detached), "anna@firma.test", stream, errorCode, ""));
        // The stream must be rewound, so that whoever sends it next reads from the first byte.
        EXPECT_EQ(stream.Position(), 0);
        const std::string& signedMessage = stream.Bytes();
        EXPECT_NE(signedMessage.find(detached ? "Content-Type: multipart/signed"
                                              : "Content-Type: application/pkcs7-mime"),
                  std::string::npos);
        // The outer headers stay readable, with the blank between encoded name and address.
        EXPECT_EQ(
            signedMessage.rfind(
                "From: =?utf-8?q?J=C3=B6rg?= <anna@firma.test>\r\nTo: x@kunde.test\r\nSubject: t\r\n", 0),
            0u);
        auto [verified, content] = Verify(signedMessage);
        EXPECT_TRUE(verified);
        // The body's "?=<b>" must come back without a blank: the correction made in the From
        // header must not reach into the text.
        EXPECT_EQ(content, SignedContent);
    }
}

// The signed bytes go unchanged to every recipient, so blind copies must not appear in them.
TEST_F(SMIMESigning, BlindCopiesNeverReachTheSentBytes) {
    for (bool detached : {true, false}) {
        SCOPED_TRACE(detached ? "detached" : "opaque");
        TSMIMEClass smime;
        base::TMemoryStream stream(Message);
        int errorCode = 0;
        ASSERT_TRUE(smime.SignMessage(PFXSettings(detached), "anna@firma.test", stream, errorCode,
                                      "geheim1@kunde.test, Chef <geheim2@kunde.test>"));
        // Header names may be written in any letter case, so the search runs on a lower-case copy
        // and the stream itself stays as it was for openssl.
        std::string lowerCase = stream.Bytes();
        std::transform(lowerCase.begin(), lowerCase.end(), lowerCase.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        // Each with a character that Base64 lines of the signature cannot hold.
        for (const char* hidden : {"bcc:", "geheim1@kunde.test", "chef <geheim2@kunde.test>"})
            EXPECT_EQ(lowerCase.find(hidden), std::string::npos) << hidden;
        EXPECT_EQ(stream.Bytes().rfind("From: ", 0), 0u);
        auto [verified, content] = Verify(stream.Bytes());
        EXPECT_TRUE(verified);
        EXPECT_EQ(content, SignedContent);
    }
}

TEST_F(SMIMESigning, SigningOffLeavesTheMessageAlone) {
    TSMIMEClass smime;
    base::TMemoryStream stream(Message);
    int errorCode = 0;
    // True with signing off means only that nothing failed; it doesn't prove that the message
    // carries a signature.
    EXPECT_TRUE(smime.SignMessage(base::TSMIMESettings{}, "anna@firma.test", stream, errorCode, ""));
    EXPECT_EQ(stream.Bytes(), Message);
}

TEST_F(SMIMESigning, CertificateSourcesAndTheirErrorCodes) {
    std::filesystem::create_directory(FFolder / "store");
    // The store holds the certificate with its key as one PEM file.
    test::WriteWholeFile(FFolder / "store" / "anna.pem", test::ReadWholeFile(FCertificate.CertificateFile) +
                                                             test::ReadWholeFile(FCertificate.KeyFile));
    // The certificate source keeps its default here, which makes the signer look in
    // CertificateFolder for the sender's address.
    base::TSMIMESettings fromStore;
    fromStore.SignOutgoingMessages = true;
    fromStore.SendSMIMEMessageAsPlainText = true;
    base::TSMIMESettings missingFile = PFXSettings(true);
    missingFile.PFXFileName = (FFolder / "fehlt.p12").string();
    base::TSMIMESettings wrongPassword = PFXSettings(true);
    wrongPassword.PFXPrivatePassword = "falsch";
    // The expected errorCode -1 is the value the loop puts in beforehand, so it stands for "not
    // written". A missing PFX file and a wrong password share 897, while an address without a
    // certificate in the store gives 898. The PFX case signs for bernd with anna's certificate:
    // the sender's address selects a certificate only in the store.
    struct TCase {
        const char* name;
        base::TSMIMESettings settings;
        std::string sender;
        std::string message;
        bool signs;
        int errorCode;
    } cases[] = {
        {"store, address in other letter case", fromStore, "Anna@Firma.TEST", Message, true, -1},
        {"store, no certificate for the address", fromStore, "bernd@firma.test", Message, false, 898},
        {"PFX file", PFXSettings(true), "bernd@firma.test", Message, true, -1},
        {"PFX file missing", missingFile, "anna@firma.test", Message, false, 897},
        {"PFX password wrong", wrongPassword, "anna@firma.test", Message, false, 897},
        {"no MIME message: code unchanged", PFXSettings(true), "anna@firma.test", "kein Trenner", false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new signer for each case, so that no certificate loaded for one case can help the
        // next.
        TSMIMEClass smime;
        smime.CertificateFolder = (FFolder / "store").string();
        base::TMemoryStream stream(c.message);
        int errorCode = -1;
        EXPECT_EQ(smime.SignMessage(c.settings, c.sender, stream, errorCode, ""), c.signs);
        EXPECT_EQ(errorCode, c.errorCode);
        if (c.signs)
            EXPECT_TRUE(Verify(stream.Bytes()).first);
        else
            EXPECT_EQ(stream.Bytes(), c.message);
    }
    TSMIMEClass smime;
    smime.CertificateFolder = (FFolder / "store").string();
    EXPECT_TRUE(smime.CertForEMailAddressInstalled("anna@firma.test"));
    EXPECT_FALSE(smime.CertForEMailAddressInstalled("bernd@firma.test"));
    EXPECT_TRUE(smime.IsPFXFileLoadable(FCertificate.PFXFile.string(), FCertificate.PFXPassword));
    EXPECT_FALSE(smime.IsPFXFileLoadable(FCertificate.PFXFile.string(), "falsch"));
}

// A signed entity as the first part of a forwarded message, and the unwrapped form of that.
std::string Forwarded(const std::string& firstPart) {
    // The CR LF before a delimiter line belongs to the delimiter, so the line break that ends
    // firstPart remains part of it and must survive unwrapping.
    return "From: anna@firma.test\r\nSubject: Weitergeleitet\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/mixed; boundary=\"aussen\"\r\n\r\n--aussen\r\n" +
           firstPart + "\r\n--aussen\r\nContent-Type: text/plain\r\n\r\nAnhang\r\n--aussen--\r\n";
}

// Cuts at the first "Content-Type: ", which works because the mail headers stand before it in
// these messages. Without that header find gives npos and substr throws std::out_of_range.
std::string WithoutOuterHeaders(const std::string& message) {
    return message.substr(message.find("Content-Type: "));
}

TEST_F(SMIMESigning, SignedPartsFoundAndUnwrappedAsReceived) {
    const std::string detached = SignedOnTheWire(true);
    const std::string opaque = SignedOnTheWire(false);
    const std::string unsignedOnTheWire = TSMTPClient::DotStuffed(ReceivedMessage);
    struct TCase {
        const char* name;
        std::string received;
        bool containsSigned;
        std::string unwrapped;  // empty: UnwrapSignedPart answers false and leaves the bytes alone
    } cases[] = {
        {"detached signature", detached, true, ReceivedMessage},
        {"opaque signature", opaque, true, ReceivedMessage},
        {"detached signature in a forwarded message", Forwarded(WithoutOuterHeaders(detached)), true,
         Forwarded(WithoutOuterHeaders(ReceivedMessage))},
        {"opaque signature in a forwarded message", Forwarded(WithoutOuterHeaders(opaque)), true,
         Forwarded(WithoutOuterHeaders(ReceivedMessage))},
        {"unsigned message", unsignedOnTheWire, false, ""},
        {"no MIME message", "kein Trenner", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSMIMEClass smime;
        base::TMemoryStream stream(c.received);
        EXPECT_EQ(smime.ContainsSignedParts(stream), c.containsSigned);
        EXPECT_EQ(stream.Bytes(), c.received);
        // An odd starting position shows that unwrapping works on the whole message, wherever the
        // caller left the stream.
        stream.SetPosition(3);
        EXPECT_EQ(smime.UnwrapSignedPart(stream), !c.unwrapped.empty());
        if (c.unwrapped.empty()) {
            // The unsigned message keeps its doubled dots: the bytes are changed only when a
            // signature is taken off.
            EXPECT_EQ(stream.Bytes(), c.received);
        } else {
            // The expected text has single dots again, so unwrapping must also undo the
            // dot-stuffing inside the signed part.
            EXPECT_EQ(stream.Bytes(), c.unwrapped);
            EXPECT_EQ(stream.Position(), 0);
        }
    }
}

}  // namespace
}  // namespace kv::mail
