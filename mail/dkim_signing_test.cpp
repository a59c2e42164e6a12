// Tests of DKIM signing, checked by an independent verifier (Debian's python3-dkim).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "mail/smime_signing.h"
#include "tests/support/python_peer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"

namespace kv::mail {
namespace {

// Line breaks are LF only, as a composed message may have them; what is signed and sent is CR LF.
const std::string Message =
    "From: Anna <anna@firma.test>\nTo: x@kunde.test\nSubject: Rechnung\n 4711\nX-Rechnungsnummer: 4711\n"
    "MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\n\nHallo\n.Punkt am Zeilenanfang\n";

// dkim.verify with the key record answered directly for "sel1._domainkey.firma.test" only, so a
// wrong selector or domain fails as well.
const std::string Verifier = R"(
import sys, dkim
message = open(sys.argv[1], 'rb').read()
record = open(sys.argv[2], 'rb').read()
def answer(name, timeout=5):
    return record if name == b'sel1._domainkey.firma.test.' else None
print('pass' if dkim.verify(message, dnsfunc=answer) else 'fail')
)";

class DKIMSigning : public ::testing::Test {
protected:
    test::TTempDir FFolder;
    std::string FKeyFile = (FFolder / "dkim.pem").string();
    std::string FRecordFile = (FFolder / "record.txt").string();

    void SetUp() override {
        ASSERT_EQ(test::RunTool("openssl", "genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out '" +
                                               FKeyFile + "'")
                      .ExitCode,
                  0);
        test::TToolRun publicKey = test::RunTool(
            "sh", "-c \"openssl pkey -in '" + FKeyFile + "' -pubout -outform DER | base64 -w0\"");
        ASSERT_EQ(publicKey.ExitCode, 0);
        test::WriteWholeFile(FRecordFile, "v=DKIM1; k=rsa; p=" + publicKey.Output);
    }

    base::TDomainKeySettings KeyText() const {
        base::TDomainKeySettings settings;
        settings.AddDomainKeySignature = true;
        settings.DomainKeySelector = "sel1";
        settings.PrivateKeyText = test::ReadWholeFile(FKeyFile);
        return settings;
    }

    std::string Verdict(const std::string& message) {
        test::WriteWholeFile(FFolder / "message.eml", message);
        std::string verdict = test::RunPython(Verifier, {(FFolder / "message.eml").string(), FRecordFile});
        return verdict.substr(0, verdict.find('\n'));
    }
};

// The h= tag of the signature field in lower case, between colons.
std::string SignedHeaderTag(const std::string& message) {
    std::string field = message.substr(0, message.find("\r\nFrom: "));
    std::erase_if(field, [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
    const std::size_t at = field.find(";h=") + 3;
    std::string tag = ":" + field.substr(at, field.find(';', at) - at) + ":";
    std::transform(tag.begin(), tag.end(), tag.begin(), [](unsigned char c) { return std::tolower(c); });
    return tag;
}

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
    std::size_t at = text.find(what);
    EXPECT_NE(at, std::string::npos) << what;
    return at == std::string::npos ? text : text.replace(at, what.size(), with);
}

TEST_F(DKIMSigning, SignatureVerifiesAndChangesBreakIt) {
    TSMIMEClass smime;
    base::TMemoryStream stream(Message);
    int errorCode = 0;
    ASSERT_TRUE(smime.AddDomainKeySignature(KeyText(), "firma.test", stream, errorCode, "X-Rechnungsnummer"));
    EXPECT_EQ(errorCode, 0);
    EXPECT_EQ(stream.Position(), 0);
    const std::string& signedMessage = stream.Bytes();
    ASSERT_EQ(signedMessage.rfind("DKIM-Signature: ", 0), 0u);
    // The message follows the field unchanged but for its line breaks, which are those it is sent with.
    EXPECT_EQ(
        signedMessage.substr(signedMessage.find("\r\nFrom: ") + 2),
        "From: Anna <anna@firma.test>\r\nTo: x@kunde.test\r\nSubject: Rechnung\r\n 4711\r\n"
        "X-Rechnungsnummer: 4711\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n\r\n"
        "Hallo\r\n.Punkt am Zeilenanfang\r\n");
    EXPECT_EQ(Verdict(signedMessage), "pass");
    struct TChange {
        const char* name;
        std::string what, with;
    } changes[] = {
        {"body", "Hallo", "Hallo!"},
        {"extra signed header", "X-Rechnungsnummer: 4711", "X-Rechnungsnummer: 4712"},
        {"subject", " 4711\r\nX-", " 4712\r\nX-"},
        {"selector", "s=sel1", "s=sel2"},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.name);
        EXPECT_EQ(Verdict(Replaced(signedMessage, change.what, change.with)), "fail");
    }
}

TEST_F(DKIMSigning, ExtraHeaderIsSignedOnce) {
    struct TCase {
        std::string extra;
        std::string expectedOnce;  // in the h= tag, exactly once
    } cases[] = {
        {"X-Rechnungsnummer", "x-rechnungsnummer"},
        {"x-RECHNUNGSNUMMER", "x-rechnungsnummer"},
        {"From", "from"},
        {"SUBJECT", "subject"},
        {"", "from"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        TSMIMEClass smime;
        base::TMemoryStream stream(Message);
        int errorCode = 0;
        ASSERT_TRUE(smime.AddDomainKeySignature(KeyText(), "firma.test", stream, errorCode, c.extra));
        const std::string tag = SignedHeaderTag(stream.Bytes());
        const std::string name = ":" + c.expectedOnce + ":";
        EXPECT_NE(tag.find(name), std::string::npos) << tag;
        EXPECT_EQ(tag.find(name), tag.rfind(name)) << tag;
        EXPECT_EQ(Verdict(stream.Bytes()), "pass");
    }
}

TEST_F(DKIMSigning, KeySourcesAndErrorCodes) {
    ASSERT_EQ(test::RunTool("openssl", "pkey -in '" + FKeyFile + "' -aes256 -passout pass:geheim -out '" +
                                           (FFolder / "encrypted.pem").string() + "'")
                  .ExitCode,
              0);
    ASSERT_EQ(test::RunTool("openssl", "genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out '" +
                                           (FFolder / "ec.pem").string() + "'")
                  .ExitCode,
              0);
    auto fromFile = [&](const std::string& file, const std::string& password) {
        base::TDomainKeySettings settings = KeyText();
        settings.DomainKeyPrivateKeySettings = base::TDomainKeyPrivateKeySettings::privateKeyFile;
        settings.PrivateKeyText.clear();
        settings.PrivateKeyFile = (FFolder / file).string();
        settings.PrivateKeyPasswordOptionally = password;
        return settings;
    };
    base::TDomainKeySettings garbageText = KeyText();
    garbageText.PrivateKeyText = "-----BEGIN PRIVATE KEY-----\nkein Schlüssel\n-----END PRIVATE KEY-----\n";
    base::TDomainKeySettings emptyText = KeyText();
    emptyText.PrivateKeyText.clear();
    base::TDomainKeySettings badSelector = KeyText();
    badSelector.DomainKeySelector = "sel1; d=fremd.test";
    struct TCase {
        const char* name;
        base::TDomainKeySettings settings;
        std::string domain;
        std::string message;
        bool loadable;
        int errorCode;  // -1: signed
    } cases[] = {
        {"key text", KeyText(), "firma.test", Message, true, -1},
        {"key file", fromFile("dkim.pem", ""), "firma.test", Message, true, -1},
        {"encrypted key file with its password", fromFile("encrypted.pem", "geheim"), "firma.test", Message,
         true, -1},
        {"encrypted key file, wrong password", fromFile("encrypted.pem", "falsch"), "firma.test", Message,
         false, 860},
        {"encrypted key file, no password", fromFile("encrypted.pem", ""), "firma.test", Message, false, 860},
        {"key file missing", fromFile("fehlt.pem", ""), "firma.test", Message, false, 860},
        {"no RSA key", fromFile("ec.pem", ""), "firma.test", Message, false, 860},
        {"no key in the text", garbageText, "firma.test", Message, false, 860},
        {"empty key text", emptyText, "firma.test", Message, false, 860},
        {"no From field", KeyText(), "firma.test", "To: x@kunde.test\r\n\r\nHallo\r\n", true, 861},
        {"no end of the header", KeyText(), "firma.test", "From: anna@firma.test", true, 861},
        {"selector that would add a tag", badSelector, "firma.test", Message, true, 861},
        {"no domain", KeyText(), "", Message, true, 861},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TSMIMEClass smime;
        EXPECT_EQ(smime.IsDKimPrivateKeyLoadable(c.settings), c.loadable);
        base::TMemoryStream stream(c.message);
        int errorCode = -1;
        EXPECT_EQ(smime.AddDomainKeySignature(c.settings, c.domain, stream, errorCode, ""),
                  c.errorCode == -1);
        EXPECT_EQ(errorCode, c.errorCode);
        if (c.errorCode == -1)
            EXPECT_EQ(Verdict(stream.Bytes()), "pass");
        else
            EXPECT_EQ(stream.Bytes(), c.message);
    }
}

}  // namespace
}  // namespace kv::mail
