// kv-validate on the e-invoice kit's samples and on the e-invoices the program writes: its verdict and
// rule ids against the official rules (../shared/einvoice), its output and exit codes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "host/einvoice/cgi_runner.h"
#include "host/einvoice/einvoice_creation.h"
#include "tests/einvoice/broken_xml_files.h"
#include "tests/einvoice/einvoice_fixture.h"
#include "tests/einvoice/einvoice_kit.h"
#include "tests/support/environment.h"
#include "tests/support/prepending_php_settings.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"

namespace kv::test {
namespace {

std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

TToolRun Validate(const std::string& file, const std::string& options = "") {
    return RunTool(KV_VALIDATE_TOOL, Quoted(file) + (options.empty() ? "" : " " + options));
}

// The rule ids of kv-validate's lines ("ID text"), without the last line.
std::set<std::string> IdsOfTool(const std::string& output) {
    std::set<std::string> ids;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line != "PASS" && !line.starts_with("FAIL ")) ids.insert(line.substr(0, line.find(' ')));
    return ids;
}

// The error rule ids of the kit's report ("flag stage id text", errors flagged fatal or error).
std::set<std::string> IdsOfKit(const std::string& report) {
    std::set<std::string> ids;
    static const std::regex line(R"(^(fatal|error)\s+\S+\s+(\S+))");
    std::istringstream lines(report);
    for (std::string text; std::getline(lines, text);) {
        std::smatch m;
        if (std::regex_search(text, m, line)) ids.insert(m[2]);
    }
    return ids;
}

std::string KitSamples() {
    const std::string kit = EInvoiceKitValidator();
    return kit.empty() ? std::string() : (std::filesystem::path(kit).parent_path() / "samples").string();
}

TEST(KvValidate, PrintsViolatedRulesAndTheVerdict) {
    const std::string samples = KitSamples();
    if (samples.empty()) GTEST_SKIP() << "../shared/einvoice not found";
    const TToolRun valid = Validate(samples + "/xr-valid-01.14a.xml");
    EXPECT_EQ(valid.ExitCode, 0);
    EXPECT_EQ(valid.Output, "PASS\n");

    const TToolRun broken = Validate(samples + "/hybrid-broken-tax-total.pdf");
    EXPECT_EQ(broken.ExitCode, 1);
    EXPECT_EQ(IdsOfTool(broken.Output), (std::set<std::string>{"BR-CO-14", "BR-CO-15"}));
    EXPECT_TRUE(broken.Output.ends_with("\nFAIL errors=2\n")) << broken.Output;
    EXPECT_NE(broken.Output.find("BR-CO-14 Invoice total VAT amount (BT-110) = Σ VAT category tax amount (BT-117).\n"),
              std::string::npos)
        << broken.Output;
}

// The XRechnung rules apply on request only, whatever the session's environment holds: variables of
// the names the check once took its rule set and its schema folder from change nothing.
TEST(KvValidate, XRechnungRulesOnRequest) {
    const std::string samples = KitSamples();
    if (samples.empty()) GTEST_SKIP() << "../shared/einvoice not found";
    TTempDir dir;
    const std::map<std::string, std::optional<std::string>> sessions[] = {
        {},
        {{"Scenario", "XRechnung"}, {"KV_CII_SCHEMA_DIR", dir.Path().string()}},
    };
    for (const auto& session : sessions) {
        SCOPED_TRACE(session.empty() ? "no variables" : "Scenario and KV_CII_SCHEMA_DIR set");
        const TScopedEnvironment environment(session);
        const TToolRun plain = Validate(samples + "/cen-CII_example5.xml");
        EXPECT_EQ(plain.ExitCode, 0) << plain.Output << plain.Errors;
        EXPECT_EQ(plain.Output, "PASS\n");
        const TToolRun forced = Validate(samples + "/cen-CII_example5.xml", "--xrechnung");
        EXPECT_EQ(forced.ExitCode, 1) << forced.Errors;
        EXPECT_EQ(IdsOfTool(forced.Output),
                  (std::set<std::string>{"BR-DE-23-b", "BR-DE-31", "BR-TMP-3", "PEPPOL-EN16931-R046"}))
            << forced.Output;
    }
}

// A session's environment names PHP settings that prepend a passing report to every page: by PHPRC,
// by PHP_INI_SCAN_DIR, or by a DOCUMENT_ROOT above the UI folder with its .user.ini. The check still
// runs with the system's settings and keeps its verdict.
TEST(KvValidate, ASessionsPHPSettingsDoNotDecideTheVerdict) {
    const std::string samples = KitSamples();
    if (samples.empty()) GTEST_SKIP() << "../shared/einvoice not found";
    TTempDir dir;
    const std::filesystem::path session = WritePrependingPHPSettings(dir / "sitzung");
    const std::string ui = "--ui " + Quoted(UIFolderInside(session, KV_WEB_FOLDER).string());
    for (const TInheritedPHPEntry& entry : PHPSettingsEntries(session)) {
        SCOPED_TRACE(entry.Name);
        const TScopedEnvironment environment({{entry.Name, std::optional<std::string>(entry.Value)}});
        const TToolRun broken = Validate(samples + "/hybrid-broken-tax-total.pdf", ui);
        EXPECT_EQ(broken.ExitCode, 1) << broken.Output << broken.Errors;
        EXPECT_EQ(IdsOfTool(broken.Output), (std::set<std::string>{"BR-CO-14", "BR-CO-15"})) << broken.Output;
        const TToolRun valid = Validate(samples + "/xr-valid-01.14a.xml", ui);
        EXPECT_EQ(valid.ExitCode, 0) << valid.Errors;
        EXPECT_EQ(valid.Output, "PASS\n");
    }
}

TEST(KvValidate, CannotRunGivesExitTwo) {
    TTempDir dir;
    EXPECT_EQ(Validate((dir.Path() / "missing.xml").string()).ExitCode, 2);
    EXPECT_EQ(RunTool(KV_VALIDATE_TOOL, "").ExitCode, 2);
    EXPECT_EQ(RunTool(KV_VALIDATE_TOOL, "a.xml --unknown").ExitCode, 2);
}

// A file the check cannot read an invoice from gets the check's German reason alone, as the report
// window gives it: a missing file, a folder, no XML element at all, a PDF without an embedded invoice
// or with an empty one, XML in an encoding the parser does not know, and XML that is not UTF-8 and
// names no encoding or names UTF-8 (a file written in Latin-1).
TEST(KvValidate, AFileWithoutAnInvoiceGetsTheChecksGermanReasonAlone) {
    TTempDir dir;
    const std::filesystem::path missing = dir / "fehlt.xml", folder = dir / "ordner.xml", empty = dir / "leer.xml",
                                binary = dir / "bild.png", plain = dir / "ohne-rechnung.pdf",
                                emptyInside = dir / "leere-rechnung.pdf", unknownEncoding = dir / "kodierung.xml",
                                latin1 = dir / "latin1.xml", latin1AsUTF8 = dir / "latin1-utf8.xml";
    std::filesystem::create_directory(folder);
    WriteWholeFile(empty, "");
    WriteWholeFile(binary, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0", 17));
    ASSERT_EQ(RunTool("qpdf", "--empty " + Quoted(plain.string())).ExitCode, 0);
    ASSERT_EQ(RunTool("qpdf", Quoted(plain.string()) + " --add-attachment " + Quoted(empty.string()) +
                                  " --key=factur-x.xml --filename=factur-x.xml -- " + Quoted(emptyInside.string()))
                  .ExitCode,
              0);
    WriteWholeFile(unknownEncoding, "<?xml version=\"1.0\" encoding=\"foo-bar\"?>\n<Rechnung/>\n");
    WriteWholeFile(latin1, "<?xml version=\"1.0\"?>\n<Rechnung>\n<Name>M\xFCller</Name>\n</Rechnung>\n");
    WriteWholeFile(latin1AsUTF8,
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Rechnung>\n<Name>M\xFCller</Name>\n</Rechnung>\n");
    const std::string lead = "Die Pr\xC3\xBC" "fung konnte nicht ausgef\xC3\xBC" "hrt werden: ",
                      noInvoice = "Die Datei enth\xC3\xA4lt keine lesbare E-Rechnung: ",
                      neither = "Sie ist weder eine XML-Datei noch eine PDF-Datei.";
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {missing, "Die Datei kann nicht gelesen werden: " + missing.string()},
        {folder, "Die Datei kann nicht gelesen werden: " + folder.string()},
        {empty, noInvoice + neither},
        {binary, noInvoice + neither},
        {plain, noInvoice + "In der PDF-Datei ist keine Rechnung eingebettet (factur-x.xml, xrechnung.xml oder "
                            "zugferd-invoice.xml)."},
        {emptyInside, noInvoice + "Die in der PDF-Datei eingebettete Datei factur-x.xml ist leer."},
        {unknownEncoding,
         noInvoice + "Sie nennt in ihrer XML-Deklaration die unbekannte Zeichenkodierung \xE2\x80\x9E" "foo-bar\xE2\x80\x9C."},
        {latin1, noInvoice + "Sie ist ab Zeile 3 nicht in UTF-8 kodiert und gibt keine Zeichenkodierung an."},
        {latin1AsUTF8,
         noInvoice + "Sie ist ab Zeile 3 nicht in UTF-8 kodiert, obwohl ihre XML-Deklaration UTF-8 angibt."},
    };
    for (const auto& [file, reason] : cases) {
        SCOPED_TRACE(file.string());
        const TToolRun refused = Validate(file.string());
        EXPECT_EQ(refused.ExitCode, 2);
        EXPECT_EQ(refused.Output, "");
        EXPECT_EQ(refused.Errors, lead + reason + "\n");
    }
}

// XML that breaks after its first element fails the check with one finding that says in German what
// is wrong and on which line, and so does well-formed XML that is no CII invoice; the parser's
// nesting limit is told with its depth.
TEST(KvValidate, BrokenXMLFailsWithItsReasonInGerman) {
    TTempDir dir;
    std::string nested = "<?xml version=\"1.0\"?>\n";
    for (int i = 0; i < 300; ++i) nested += "<a>\n";
    std::vector<TBrokenXMLFile> files = BrokenXMLFiles();
    files.push_back({"tief.xml", nested,
                     {{"NOT-WELLFORMED", "Die XML-Daten sind ab Zeile 259 tiefer als 256 Ebenen verschachtelt."}}});
    for (const TBrokenXMLFile& file : files) {
        SCOPED_TRACE(file.Name);
        WriteWholeFile(dir / file.Name, file.Content);
        std::string output;
        for (const auto& [id, text] : file.Findings) output += id + " " + text + "\n";
        const TToolRun failed = Validate((dir / file.Name).string());
        EXPECT_EQ(failed.ExitCode, 1) << failed.Errors;
        EXPECT_EQ(failed.Output, output + "FAIL errors=" + std::to_string(file.Findings.size()) + "\n");
        EXPECT_EQ(failed.Errors, "");
    }
}

// A check script whose reply carries no verdict, or a failing verdict with neither a rule nor a
// reason, is told in a German sentence; the raw reply stays out.
TEST(KvValidate, AReplyWithoutAVerdictOrAReasonIsToldInGerman) {
    TTempDir dir;
    const std::filesystem::path ui = dir / "ui";
    std::filesystem::create_directory(ui);
    WriteWholeFile(dir / "rechnung.xml", "<x/>");
    const std::string lead = "Die Pr\xC3\xBC" "fung konnte nicht ausgef\xC3\xBC" "hrt werden: ";
    const std::pair<std::string, std::string> cases[] = {
        {"<?php echo '<p>Rohe Antwort</p>';", lead + "Die Antwort von KositValidator.php enth\xC3\xA4lt kein Pr\xC3\xBC" "fergebnis.\n"},
        {"<?php header('X-Kalvora-Verdict: fail'); echo '<p>Rohe Antwort</p>';",
         lead + "Der Bericht von KositValidator.php nennt weder eine verletzte Regel noch einen Grund.\n"},
    };
    for (const auto& [script, told] : cases) {
        SCOPED_TRACE(script);
        WriteWholeFile(ui / "KositValidator.php", script);
        const TToolRun run = Validate((dir / "rechnung.xml").string(), "--ui " + Quoted(ui.string()));
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_EQ(run.Output, "");
        EXPECT_EQ(run.Errors, told);
    }
}

// A file the check refuses gets the check's reason alone, not its report page.
TEST(KvValidate, ARefusedFileGetsTheReasonAlone) {
    TTempDir dir;
    const std::filesystem::path xml = dir / "gross.xml", pdf = dir / "riesig.pdf";
    WriteWholeFile(xml, "<x/>");
    std::filesystem::resize_file(xml, 25u << 20);
    WriteWholeFile(pdf, "%PDF-1.7\n");
    std::filesystem::resize_file(pdf, 65u << 20);
    const std::string limits = "E-Rechnungen werden gepr\xC3\xBC" "ft und angezeigt als XML-Datei bis 24 MB und als "
                               "PDF-Datei bis 64 MB mit einer eingebetteten Rechnung bis 24 MB.";
    for (const auto& [file, size] : {std::pair{xml, "25"}, std::pair{pdf, "65"}}) {
        SCOPED_TRACE(file.string());
        const TToolRun refused = Validate(file.string());
        EXPECT_EQ(refused.ExitCode, 2);
        EXPECT_EQ(refused.Output, "");
        EXPECT_EQ(refused.Errors, "Die Pr\xC3\xBC" "fung konnte nicht ausgef\xC3\xBC" "hrt werden: Die Datei ist mit " +
                                      std::string(size) + " MB zu gro\xC3\x9F: " + limits + "\n");
    }
}

// A value of any length fails the check with the finding that quotes it: the report is read by
// plain scans (a matcher that recursed per character ended the tool on 60,000 letters).
TEST(KvValidate, AValueOfSixtyThousandLettersFailsWithItsFinding) {
    const std::string samples = KitSamples();
    if (samples.empty()) GTEST_SKIP() << "../shared/einvoice not found";
    std::string xml = ReadWholeFile(samples + "/xr-valid-01.14a.xml");
    const std::string due = "<ram:DuePayableAmount>12829.69</ram:DuePayableAmount>", letters(60000, 'x');
    ASSERT_NE(xml.find(due), std::string::npos);
    xml.replace(xml.find(due), due.size(), "<ram:DuePayableAmount>" + letters + "</ram:DuePayableAmount>");
    TTempDir dir;
    WriteWholeFile(dir / "lang.xml", xml);
    const TToolRun failed = Validate((dir / "lang.xml").string());
    EXPECT_EQ(failed.ExitCode, 1) << "a crash shows as 139\n" << failed.Errors;
    EXPECT_TRUE(failed.Output.starts_with("CII-D16B-XSD line 207: Element 'DuePayableAmount': '" + letters +
                                          "' is not a valid value of the atomic type 'xs:decimal'.\n"))
        << failed.Output.substr(0, 500);
    const std::size_t lastLine = failed.Output.rfind('\n', failed.Output.size() - 2) + 1;
    EXPECT_TRUE(failed.Output.substr(lastLine).starts_with("FAIL errors=")) << failed.Output.substr(lastLine);
    EXPECT_EQ(failed.Errors, "");
}

class TQuietMessages : public host::IEInvoiceMessages {
public:
    void ShowError(const std::string&) override {}
};

// Every e-invoice the fixture documents give, each in the profile it is written for: the program's
// verdict and error ids are the official ones.
TEST(KvValidate, AgreesWithTheOfficialRulesOnTheProgramsInvoices) {
#ifdef KV_SANITIZED_BUILD
    GTEST_SKIP() << "minutes of PHP and Java, no C++ of its own: the release build runs it";
#endif
    if (EInvoiceKitValidator().empty()) GTEST_SKIP() << "../shared/einvoice not found";
    TTempDir dir;
    const TEInvoiceFixture fixture = CreateEInvoiceFixture((dir.Path() / "Rechnungen.kv").string());
    TQuietMessages messages;
    host::TEInvoiceSetup setup;
    setup.ProjectFileName = fixture.ProjectFile;
    setup.UIRootFolder = KV_SOURCE_DIR "/ui/";
    setup.CGIProgram = host::PHPCGIPath(setup.UIRootFolder);
    setup.Messages = &messages;
    host::TEInvoiceCreator creator(setup);
    int checked = 0;
    for (const auto& [name, id] : fixture.Documents) {
        if (name == "offer") continue;  // offers are no e-invoices
        const bool xrechnung = name == "xrechnung" || name == "directdebit";
        const char* profile = xrechnung ? host::ProfileXRechnung3 : host::ProfileEN16931;
        SCOPED_TRACE(name);
        std::string xml;
        try {
            creator.CreateEInvoiceXML(xml, profile, std::to_string(id));
        } catch (const std::exception&) {
            continue;  // a document the script refuses has no e-invoice to check
        }
        const std::string file = (dir.Path() / (name + ".xml")).string();
        { std::ofstream(file, std::ios::binary) << xml; }
        const TEInvoiceVerdict official = CheckEInvoiceWithKit(file, xrechnung);
        const TToolRun ours = Validate(file, xrechnung ? "--xrechnung" : "");
        ASSERT_TRUE(official.Checked);
        EXPECT_EQ(ours.ExitCode, official.Passed ? 0 : 1) << ours.Output << official.Report;
        EXPECT_EQ(IdsOfTool(ours.Output), IdsOfKit(official.Report)) << ours.Output << official.Report;
        ++checked;
    }
    EXPECT_GE(checked, 8);
}

}  // namespace
}  // namespace kv::test
