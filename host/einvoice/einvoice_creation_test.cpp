// Tests of the creation of an e-invoice by the UI folder's script, and the messages it shows on failure.
#include "host/einvoice/einvoice_creation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "tests/support/temp_dir.h"

namespace kv::host {
namespace {

// The tests run a small PHP script in a temporary folder through the real php-cgi and compare the
// returned bytes or the error text. The document id picks the script's reply, so one fixture
// covers successes, refusals and crashes. Messages that would open a box are collected in a list
// instead, which lets a test tell a failure that is shown from one that is only raised. Tests
// change the setup before the creator is built, because the creator keeps its own copy.
class TRecordedMessages : public IEInvoiceMessages {
public:
    void ShowError(const std::string& text) override { Shown.push_back(text); }
    std::vector<std::string> Shown;
};

// A stand-in zugferdcreate.php that answers as the document id asks, run through the real php-cgi.
class EInvoiceCreationTest : public ::testing::Test {
protected:
    EInvoiceCreationTest() {
        // An entry of three parts is status, type and body; one of two gets null put in front, so
        // no Status header is sent. The ids fatal and silent end the script before the table is
        // reached.
        test::WriteWholeFile(Dir / "zugferdcreate.php", R"(<?php
            ini_set('display_errors', '0');
            $id = getenv('ID');
            if ($id === 'fatal') { undefined_function_call(); }
            if ($id === 'silent') { exit; }
            $replies = [
              'xml' => ["Status: 200 OK", "Content-Type: text/xml; charset=utf-8", "\xEF\xBB\xBF<x a=\"" . getenv('Type') . "\"/>\r\n"],
              'lowercase' => ["Status: 200 OK", "Content-type: text/xml", "<x/>"],
              'pdf' => ["Status: 200 OK", "Content-Type: application/pdf", "%PDF-" . strlen(getenv('PDFFile'))],
              'octet' => ["Status: 200 OK", "Content-Type: application/octet-stream", "%PDF-"],
              'refused' => ["Status: 422 Unprocessable Entity", "Content-Type: text/plain", "\nDer Gesamtbetrag weicht ab."],
              'nostatus' => ["Content-Type: text/plain", "\nKein Status."],
            ];
            [$status, $type, $body] = count($replies[$id]) === 3 ? $replies[$id] : [null, ...$replies[$id]];
            if ($status) header($status);
            header($type);
            echo $body;)");
        Setup.UIRootFolder = Dir.Path().string();
        Setup.CGIProgram = PHPCGIPath({});
        Setup.ProjectFileName = "/tmp/projekt.kv";
        Setup.Messages = &Messages;
    }
    // Returns the text of whatever was raised. Catching the base class covers both EEInvoiceError
    // and the runner's own start failure, and "no failure" stays distinct from the empty text that
    // the id silent produces.
    std::string Failure(const std::string& id, bool pdf = false) {
        std::string out;
        try {
            TEInvoiceCreator creator(Setup);
            pdf ? creator.CreateEInvoicePDF(out, ProfileEN16931, id, "JVBERi0=")
                : creator.CreateEInvoiceXML(out, ProfileEN16931, id);
        } catch (const base::Exception& e) {
            return e.what();
        }
        return "no failure";
    }
    test::TTempDir Dir;
    TRecordedMessages Messages;
    TEInvoiceSetup Setup;
};

TEST_F(EInvoiceCreationTest, TheBodyComesBackByteForByteWhenStatusAndContentTypeFit) {
    std::string xml, pdf;
    TEInvoiceCreator creator(Setup);
    creator.CreateEInvoiceXML(xml, ProfileXRechnung3, "xml");
    EXPECT_EQ(xml, "\xEF\xBB\xBF<x a=\"XRechnung3\"/>\r\n");  // no byte-order mark removed here
    creator.CreateEInvoiceXML(xml, ProfileEN16931, "lowercase");
    EXPECT_EQ(xml, "<x/>");
    creator.CreateEInvoicePDF(pdf, ProfileEN16931, "pdf", "JVBERi0xLjc=");
    // The script answers with the length of the PDFFile value it received: "JVBERi0xLjc=" has 12
    // characters, so the Base64 text arrived whole and undecoded.
    EXPECT_EQ(pdf, "%PDF-12");
    EXPECT_TRUE(Messages.Shown.empty());
}

TEST_F(EInvoiceCreationTest, EachFailureGivesItsSpecifiedText) {
    struct TCase {
        std::string Id;
        bool Pdf;
        std::string Text;
        bool Shown;
    };
    // The two blanks after Content-Type are intended: one ends the message's fixed text, the other
    // is the header value's own leading blank. The id xml is a good reply that fails only because
    // a PDF was asked for. For silent, php-cgi still writes headers, so the run counts as produced
    // and the missing status gives an empty text, which is shown all the same.
    for (const TCase& c : std::vector<TCase>{
             {"octet", true, "Get incorrect Content-Type  application/octet-stream", false},
             {"xml", true, "Get incorrect Content-Type  text/xml; charset=utf-8", false},
             {"refused", false, " 422 Unprocessable Entity\nDer Gesamtbetrag weicht ab.", true},
             {"nostatus", false, "\nKein Status.", true},
             {"fatal", false, " 500 Internal Server Error", true},
             {"silent", false, "", true},
         }) {
        // The recorder is shared by the cases, so an earlier refusal would otherwise be counted
        // for the next one.
        Messages.Shown.clear();
        EXPECT_EQ(Failure(c.Id, c.Pdf), c.Text) << c.Id;
        EXPECT_EQ(Messages.Shown, c.Shown ? std::vector<std::string>{c.Text} : std::vector<std::string>{})
            << c.Id;
    }
}

TEST_F(EInvoiceCreationTest, AProgramThatWritesNothingFailsTheCall) {
    // This program exits without writing to either output, so there is no error line to quote and
    // the fallback reason "Broken pipe" is used.
    Setup.CGIProgram = "/bin/true";
    EXPECT_EQ(Failure("xml"), "Aufruf gescheitert Broken pipe");
    EXPECT_TRUE(Messages.Shown.empty());
}

TEST_F(EInvoiceCreationTest, AMissingPHPProgramIsReportedWithTheStartFailure) {
    // Nothing exists at this path in the temporary folder, so the start itself fails and the
    // runner's text reaches the caller without the "Aufruf gescheitert" prefix.
    Setup.CGIProgram = (Dir / "php83_x64" / "php-cgi").string();
    EXPECT_EQ(Failure("xml"), "Das Paket php8.2-cgi (PHP für die Seiten) ist nicht installiert; installieren Sie es "
                              "zum Beispiel mit: sudo apt install php8.2-cgi\nCan't run CGI command " +
                                  Setup.CGIProgram + " " + (Dir / "zugferdcreate.php").string() +
                                  " ==> No such file or directory");
}

}  // namespace
}  // namespace kv::host
