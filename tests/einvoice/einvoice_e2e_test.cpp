// E-invoices the program's own way: the fixture project, the CGI runner, the UI folder's
// zugferdcreate.php with qpdf, the printed PDF from kv-pdf, read back by the hybrid-PDF reader, checked with the
// official rules (../shared/einvoice) and the PDF tools.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "host/einvoice/einvoice_creation.h"
#include "host/einvoice/einvoice_reader.h"
#include "tests/einvoice/einvoice_fixture.h"
#include "tests/einvoice/einvoice_kit.h"
#include "tests/support/environment.h"
#include "tests/support/prepending_php_settings.h"
#include "tests/support/sqlite_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"
#include "tests/support/wait_limit.h"

extern char** environ;

namespace kv::test {
namespace {

using host::ProfileEN16931;
using host::ProfileXRechnung3;

class TRecordedMessages : public host::IEInvoiceMessages {
public:
    void ShowError(const std::string& text) override { Shown.push_back(text); }
    std::vector<std::string> Shown;
};

// The text of every element of that name, in document order.
std::vector<std::string> ValuesOf(const std::string& xml, const std::string& element) {
    std::vector<std::string> values;
    std::regex pattern("<" + element + "(?: [^>]*)?>([^<]*)</" + element + ">");
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), pattern); it != std::sregex_iterator(); ++it)
        values.push_back((*it)[1]);
    return values;
}

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

// The pages of a PDF as pdftoppm draws them, each page's PNG bytes in page order.
std::vector<std::string> PageImages(const std::filesystem::path& pdf, const std::string& name) {
    const std::filesystem::path prefix = pdf.parent_path() / name;
    TToolRun run = RunTool("pdftoppm", "-r 60 -png " + Quoted(pdf.string()) + " " + Quoted(prefix.string()));
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(pdf.parent_path()))
        if (entry.path().filename().string().rfind(name + "-", 0) == 0) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> pages;
    for (const std::filesystem::path& file : files) {
        pages.push_back(ReadWholeFile(file));
        std::filesystem::remove(file);
    }
    return pages;
}

// What PDF/A asks of a file's structure that no reader shows: the header with its binary comment,
// the file identifier, the sRGB output intent with its profile, XMP metadata without a filter, the
// invoice as the catalogue's associated file, an end of line before every "endstream", and the
// document information (title, creator, producer, dates) the same in the XMP metadata.
std::vector<std::string> PdfAStructureFaults(const std::filesystem::path& pdf) {
    std::vector<std::string> faults;
    const std::string bytes = ReadWholeFile(pdf);
    if (!std::regex_search(bytes.substr(0, 16), std::regex("^%PDF-1\\.[4-7]\r?\n%[\x80-\xff]{4}")))
        faults.push_back("header " + bytes.substr(0, 16));
    for (std::size_t at = bytes.find("endstream"); at != std::string::npos; at = bytes.find("endstream", at + 1))
        if (bytes[at - 1] != '\n' && bytes[at - 1] != '\r') faults.push_back("no end of line before endstream");
    const nlohmann::json objects =
        nlohmann::json::parse(RunTool("qpdf", "--json=2 --json-key=qpdf " + Quoted(pdf.string())).Output)["qpdf"][1];
    auto value = [&](const nlohmann::json& reference) {
        const nlohmann::json& object = objects.at("obj:" + reference.get<std::string>());
        return object.contains("stream") ? object["stream"]["dict"] : object["value"];
    };
    const nlohmann::json& trailer = objects["trailer"]["value"];
    if (!trailer.contains("/ID") || trailer["/ID"].size() != 2) faults.push_back("no file identifier");
    const nlohmann::json root = value(trailer["/Root"]);
    const nlohmann::json intents = root.value("/OutputIntents", nlohmann::json::array());
    if (intents.size() != 1 || intents[0].value("/S", "") != "/GTS_PDFA1" ||
        value(intents[0]["/DestOutputProfile"]).value("/N", 0) != 3)
        faults.push_back("output intent " + intents.dump());
    const nlohmann::json metadata = value(root.value("/Metadata", "0 0 R"));
    if (metadata.contains("/Filter") || metadata.value("/Subtype", "") != "/XML")
        faults.push_back("metadata " + metadata.dump());
    const nlohmann::json files = value(root["/Names"]["/EmbeddedFiles"]).value("/Names", nlohmann::json::array());
    if (files.size() != 2 || root.value("/AF", nlohmann::json::array()) != nlohmann::json::array({files[1]}) ||
        value(files[1]).value("/AFRelationship", "") != "/Alternative")
        faults.push_back("associated file " + files.dump());
    // The document information says the same as the XMP metadata.
    const std::string xmp = RunTool("pdfinfo", "-meta " + Quoted(pdf.string())).Output;
    const nlohmann::json info = value(trailer["/Info"]);
    for (const auto& [key, element] : std::vector<std::pair<std::string, std::string>>{
             {"/Title", "rdf:li xml:lang=\"x-default\""}, {"/Creator", "xmp:CreatorTool"}, {"/Producer", "pdf:Producer"},
             {"/CreationDate", "xmp:CreateDate"}, {"/ModDate", "xmp:ModifyDate"}}) {
        std::string text = std::regex_replace(info.value(key, "u:").substr(2), std::regex("&"), "&amp;");
        text = std::regex_replace(text, std::regex(R"(^D:(\d{4})(\d\d)(\d\d)(\d\d)(\d\d)(\d\d)([+-]\d\d)'(\d\d)'$)"),
                                  "$1-$2-$3T$4:$5:$6$7:$8");
        if (text.empty() || xmp.find("<" + element + ">" + text + "</") == std::string::npos)
            faults.push_back(key + " " + info.value(key, "missing") + " not in the XMP metadata");
    }
    return faults;
}

// A refusal asked of a copy of the fixture project that the statements change.
struct TRefusalCase {
    std::string Name, Document;
    const char* Profile;
    std::vector<std::string> Statements;
    std::string Expected;
};

class EInvoiceEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Dir = std::make_unique<TTempDir>();
        Fixture = CreateEInvoiceFixture((Dir->Path() / "Projekt Sommer.kv").string());
    }
    static void TearDownTestSuite() { Dir.reset(); }

    // The document's printed PDF, as the program's browser prints it.
    static std::string PrintedDocument() {
        // Long enough that its Base64 text is over the 128 KiB one environment entry may hold.
        std::string rows;
        for (int i = 1; i <= 100; ++i)
            rows += "<tr><td>" + std::to_string(i) +
                    "</td><td>Wartung &amp; Pflege, Pr\xC3\xBC"
                    "fung " +
                    std::to_string(i) + "</td><td style=\"opacity:.8\">170,00 \xE2\x82\xAC</td></tr>";
        WriteWholeFile(
            Dir->Path() / "document.html",
            "<!DOCTYPE html><html lang=\"de\"><head><meta charset=\"utf-8\"><title>Rechnung RE-1001 "
            "M\xC3\xBCller &amp; S\xC3\xB6hne</title><style>@page{size:A4} body{font-family:sans-serif}"
            "h1{box-shadow:2px 2px 4px #888}</style></head><body><h1>Rechnung RE-1001</h1><p>M\xC3\xBCller "
            "&amp; S\xC3\xB6hne KG, K\xC3\xB6ln</p><table>" +
                rows + "</table></body></html>");
        RunTool("chromium-headless-shell", "--headless --no-sandbox --no-pdf-header-footer --print-to-pdf=" +
                                               Quoted((Dir->Path() / "document.pdf").string()) + " file://" +
                                               Quoted((Dir->Path() / "document.html").string()));
        return ReadWholeFile(Dir->Path() / "document.pdf");
    }

    host::TEInvoiceCreator Creator(const std::string& project = {}) {
        host::TEInvoiceSetup setup;
        setup.ProjectFileName = project.empty() ? Fixture.ProjectFile : project;
        setup.UIRootFolder = SourcePath("ui").string();
        setup.CGIProgram = host::PHPCGIPath(setup.UIRootFolder);
        setup.Messages = &Messages;
        return host::TEInvoiceCreator(setup);
    }
    std::string Xml(const std::string& document, const char* profile = ProfileEN16931) {
        std::string xml;
        Creator().CreateEInvoiceXML(xml, profile, std::to_string(Fixture.Documents.at(document)));
        return xml;
    }
    std::string Refusal(const std::string& id, const char* profile = ProfileEN16931,
                        const std::string& project = {}) {
        try {
            std::string xml;
            Creator(project).CreateEInvoiceXML(xml, profile, id);
        } catch (const host::EEInvoiceError& e) {
            return e.what();
        }
        return "no refusal";
    }
    // A copy of the fixture project whose seller settings the statement changes.
    static std::string ProjectWithSeller(const std::string& name, const std::string& sellerChange) {
        const std::filesystem::path copy = Dir->Path() / (name + ".kv");
        if (!std::filesystem::exists(copy)) {
            std::filesystem::copy_file(Fixture.ProjectFile, copy);
            ExecSql(copy.string(), "UPDATE SellerSettings SET " + sellerChange);
        }
        return copy.string();
    }
    std::string Id(const std::string& document) { return std::to_string(Fixture.Documents.at(document)); }
    // The statement that puts a document into a state.
    std::string StateStatement(const std::string& document, const std::string& state) {
        return "UPDATE Documents SET DocumentState='" + state + "' WHERE ID=" + Id(document);
    }
    // A copy of the fixture project that the statements change.
    static std::string ProjectCopy(const std::string& name, const std::vector<std::string>& statements) {
        const std::filesystem::path copy = Dir->Path() / (name + ".kv");
        std::filesystem::copy_file(Fixture.ProjectFile, copy, std::filesystem::copy_options::overwrite_existing);
        for (const std::string& sql : statements) ExecSql(copy.string(), sql);
        return copy.string();
    }
    // The statement that sets members of the first object of a document's JSON column (the buyer's
    // copy, the document data, the positions), stored as the pages store it.
    static std::string SetJsonMembers(const std::string& project, std::int64_t id, const std::string& column,
                                      const nlohmann::json& members) {
        return SetJsonElements(project, id, column, {members});
    }
    // The same for the first objects of the column, one set of members each.
    static std::string SetJsonElements(const std::string& project, std::int64_t id, const std::string& column,
                                       const std::vector<nlohmann::json>& elements) {
        const std::string where = " WHERE ID=" + std::to_string(id);
        nlohmann::json value =
            nlohmann::json::parse(base::Base64Decode(SqlFirstValue(project, "SELECT " + column + " FROM Documents" + where)));
        for (std::size_t i = 0; i < elements.size(); ++i)
            for (const auto& [name, member] : elements[i].items()) value[i][name] = member;
        return "UPDATE Documents SET " + column + "='" + base::Base64Encode(value.dump()) + "'" + where;
    }
    // The refusal of the tool, which writes nothing.
    std::string ToolRefusal(const std::string& project, const std::string& document, const char* profile) {
        const std::filesystem::path target = Dir->Path() / "refused.xml";
        TToolRun run = RunTool(KV_EINVOICE_TOOL, Quoted(project) + " " + Id(document) + " --profile " + profile +
                                                     " --xml " + Quoted(target.string()) + " 2>&1; echo exit=$?");
        EXPECT_NE(run.Output.find("exit=1"), std::string::npos) << run.Output;
        EXPECT_FALSE(std::filesystem::exists(target));
        return run.Output;
    }

    static std::unique_ptr<TTempDir> Dir;
    static TEInvoiceFixture Fixture;
    TRecordedMessages Messages;
};

std::unique_ptr<TTempDir> EInvoiceEndToEnd::Dir;
TEInvoiceFixture EInvoiceEndToEnd::Fixture;

TEST_F(EInvoiceEndToEnd, EveryFixtureInvoicePassesTheOfficialRules) {
    std::vector<std::pair<std::string, bool>> files;
    for (const auto& [document, profile] :
         std::vector<std::pair<std::string, const char*>>{{"standard19", ProfileEN16931},
                                                          {"mixed", ProfileEN16931},
                                                          {"creditnote", ProfileEN16931},
                                                          {"reversecharge", ProfileEN16931},
                                                          {"exempt", ProfileEN16931},
                                                          {"xrechnung", ProfileXRechnung3},
                                                          {"directdebit", ProfileEN16931},
                                                          {"rounding", ProfileEN16931},
                                                          {"zerorated", ProfileEN16931},
                                                          {"intracommunity", ProfileEN16931}}) {
        std::string xml = Xml(document, profile);
        EXPECT_TRUE(host::TEInvoiceTest::IsCIIInvoiceText(xml)) << document;
        EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rsm:CrossIndustryInvoice", 0), 0u)
            << document;
        const std::filesystem::path file = Dir->Path() / (document + ".xml");
        WriteWholeFile(file, xml);
        files.emplace_back(file.string(), profile == std::string(ProfileXRechnung3));
    }
    // The official rules take seconds per file (a JVM each): four at a time.
    for (std::size_t first = 0; first < files.size(); first += 4) {
        std::vector<std::future<TEInvoiceVerdict>> running;
        for (std::size_t i = first; i < std::min(first + 4, files.size()); ++i)
            running.push_back(
                std::async(std::launch::async, CheckEInvoiceWithKit, files[i].first, files[i].second));
        for (std::size_t i = 0; i < running.size(); ++i) {
            TEInvoiceVerdict verdict = running[i].get();
            if (!verdict.Checked) {
                std::cout << "[   NOTE   ] official e-invoice rules skipped: ../shared/einvoice/validate not "
                             "found\n";
                return;
            }
            EXPECT_TRUE(verdict.Passed) << files[first + i].first << "\n" << verdict.Report;
        }
    }
}

TEST_F(EInvoiceEndToEnd, AmountsFollowTheDecimalRulesOfTheStandard) {
    std::string rounding = Xml("rounding");
    EXPECT_EQ(ValuesOf(rounding, "ram:LineTotalAmount"),
              (std::vector<std::string>{"99.99", "0.10", "0.20", "100.29"}));  // three lines, then the sum
    EXPECT_EQ(ValuesOf(rounding, "ram:BasisAmount"), (std::vector<std::string>{"99.99", "0.30"}));
    EXPECT_EQ(ValuesOf(rounding, "ram:CalculatedAmount"), (std::vector<std::string>{"19.00", "0.02"}));
    EXPECT_EQ(ValuesOf(rounding, "ram:GrandTotalAmount"), std::vector<std::string>{"119.31"});

    std::string mixed = Xml("mixed");
    EXPECT_EQ(ValuesOf(mixed, "ram:BasisAmount"), (std::vector<std::string>{"225.90", "49.80"}));
    EXPECT_EQ(ValuesOf(mixed, "ram:CalculatedAmount"), (std::vector<std::string>{"42.92", "3.49"}));
    EXPECT_EQ(ValuesOf(mixed, "ram:AllowanceTotalAmount"), std::vector<std::string>{"20.00"});
    EXPECT_EQ(ValuesOf(mixed, "ram:ChargeTotalAmount"), std::vector<std::string>{"5.90"});
    EXPECT_EQ(ValuesOf(mixed, "ram:Reason"), (std::vector<std::string>{"Treuerabatt", "Versandkosten"}));
    EXPECT_EQ(ValuesOf(mixed, "ram:DuePayableAmount"), std::vector<std::string>{"322.11"});

    std::string zero = Xml("zerorated");
    EXPECT_EQ(ValuesOf(zero, "ram:ActualAmount"), std::vector<std::string>{"20.00"});
    EXPECT_EQ(ValuesOf(zero, "ram:BasisAmount"), (std::vector<std::string>{"180.00", "10.00", "200.00"}));
    EXPECT_EQ(ValuesOf(zero, "ram:CalculatedAmount"), (std::vector<std::string>{"34.20", "0.00"}));
}

TEST_F(EInvoiceEndToEnd, TheXmlCarriesWhatTheDocumentBuyerAndSellerHold) {
    std::string standard = Xml("standard19");
    EXPECT_EQ(ValuesOf(standard, "ram:Name")[0], "Wartung &amp; Pflege");  // typed "&", written once encoded
    EXPECT_EQ(ValuesOf(standard, "ram:Name")[1], "Filter \"Premium\" &lt;XL&gt;");
    EXPECT_EQ(standard.find("&amp;amp;"), std::string::npos);
    EXPECT_NE(standard.find("<ram:Name>M\xC3\xBC"
                            "ller &amp; S\xC3\xB6hne KG</ram:Name>"),
              std::string::npos);
    EXPECT_NE(standard.find("<ram:IBANID>DE02120300000000202051</ram:IBANID>"), std::string::npos);
    EXPECT_NE(standard.find("<ram:ID schemeID=\"FC\">22/815/08154</ram:ID>"), std::string::npos);
    EXPECT_NE(standard.find("<ram:BilledQuantity unitCode=\"HUR\">2</ram:BilledQuantity>"),
              std::string::npos);

    std::string credit = Xml("creditnote");
    EXPECT_EQ(ValuesOf(credit, "ram:TypeCode")[0], "381");
    EXPECT_NE(
        credit.find(
            "<ram:InvoiceReferencedDocument>\n        <ram:IssuerAssignedID>RE-1001</ram:IssuerAssignedID>"),
        std::string::npos);
    EXPECT_NE(credit.find("<qdt:DateTimeString format=\"102\">20260220</qdt:DateTimeString>"),
              std::string::npos);

    std::string reverse = Xml("reversecharge");
    EXPECT_EQ(ValuesOf(reverse, "ram:ExemptionReasonCode"), std::vector<std::string>{"VATEX-EU-AE"});
    EXPECT_EQ(
        ValuesOf(reverse, "ram:ExemptionReason"),
        std::vector<std::string>{"Steuerschuldnerschaft des Leistungsempf\xC3\xA4ngers (Reverse Charge)"});
    EXPECT_NE(reverse.find("<ram:ID schemeID=\"VA\">FR40303265045</ram:ID>"), std::string::npos);

    std::string exempt = Xml("exempt");
    EXPECT_EQ(ValuesOf(exempt, "ram:ExemptionReasonCode"), std::vector<std::string>{"VATEX-EU-132-1I"});
    EXPECT_EQ(ValuesOf(exempt, "ram:ExemptionReason"),
              std::vector<std::string>{"Steuerfrei nach \xC2\xA7 4 Nr. 21 UStG"});

    std::string xrechnung = Xml("xrechnung", ProfileXRechnung3);
    EXPECT_EQ(ValuesOf(xrechnung, "ram:BuyerReference"), std::vector<std::string>{"04011000-12345-34"});
    EXPECT_NE(xrechnung.find("urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0"),
              std::string::npos);
    EXPECT_EQ(ValuesOf(xrechnung, "ram:PersonName")[0], "Jana Sommer");
    EXPECT_NE(xrechnung.find("<ram:URIID schemeID=\"EM\">eingang@altona.example</ram:URIID>"),
              std::string::npos);
    EXPECT_NE(xrechnung.find("<ram:BillingSpecifiedPeriod>"), std::string::npos);

    std::string debit = Xml("directdebit");
    EXPECT_NE(
        debit.find("<ram:SpecifiedTradeSettlementPaymentMeans>\n        <ram:TypeCode>59</ram:TypeCode>"),
        std::string::npos);
    EXPECT_EQ(ValuesOf(debit, "ram:DirectDebitMandateID"), std::vector<std::string>{"MANDAT-2026-17"});
    EXPECT_EQ(ValuesOf(debit, "ram:CreditorReferenceID"), std::vector<std::string>{"DE98ZZZ09999999999"});
    EXPECT_NE(debit.find("<ram:PayerPartyDebtorFinancialAccount>\n          "
                         "<ram:IBANID>DE75512108001245126199</ram:IBANID>"),
              std::string::npos);
}

TEST_F(EInvoiceEndToEnd, TheCompactFormStoredWithTheDocumentIsTheSameInvoice) {
    const std::string xml = Xml("mixed");
    const std::string compact = host::TEInvoiceTest::CompactXML(xml);
    EXPECT_EQ(compact.find('\n'), std::string::npos);
    EXPECT_LT(compact.size(), xml.size());
    EXPECT_TRUE(host::TEInvoiceTest::IsCIIInvoiceText(compact));
    for (const char* element :
         {"ram:LineTotalAmount", "ram:Name", "ram:CalculatedAmount", "ram:GrandTotalAmount"})
        EXPECT_EQ(ValuesOf(compact, element), ValuesOf(xml, element)) << element;
    const std::filesystem::path file = Dir->Path() / "compact.xml";
    WriteWholeFile(file, compact);
    KV_EXPECT_EINVOICE_PASSES(file.string(), false);
}

TEST_F(EInvoiceEndToEnd, WhatCannotBecomeAnEInvoiceIsRefusedWithItsReasonAndTheProjectStaysUntouched) {
    const std::string before = ReadWholeFile(Fixture.ProjectFile);
    std::string mismatch = Refusal(Id("mismatch"));
    EXPECT_EQ(mismatch.rfind(" 422 E-Rechnung nicht erstellt\n", 0), 0u) << mismatch;
    EXPECT_NE(mismatch.find("(250,00)"), std::string::npos) << mismatch;
    EXPECT_NE(mismatch.find("(246,93)"), std::string::npos) << mismatch;
    EXPECT_EQ(Messages.Shown, std::vector<std::string>{mismatch});
    EXPECT_NE(Refusal(Id("offer")).find("Nur Rechnungen und Gutschriften"), std::string::npos);
    EXPECT_NE(Refusal(Id("standard19"), ProfileXRechnung3)
                  .find("die Leitweg-ID bzw. K\xC3\xA4uferreferenz des Kunden: Kunden \xE2\x80\xBA \xE2\x80\x9EM\xC3\xBCller & "
                        "S\xC3\xB6hne KG\xE2\x80\x9C \xE2\x80\xBA Rechnungsversand und E-Rechnung"),
              std::string::npos);
    EXPECT_NE(Refusal("4711").find("Das Dokument mit der ID 4711 wurde nicht gefunden."), std::string::npos);
    EXPECT_NE(Refusal("1 OR 1=1").find("Ung\xC3\xBCltige Dokument-ID"), std::string::npos);
    EXPECT_NE(Refusal(Id("standard19"), "ZUGFeRD1").find("Unbekanntes E-Rechnungsprofil"), std::string::npos);
    for (const auto& [input, reason] :
         std::vector<std::pair<std::string, std::string>>{{"kein PDF", "keine PDF-Datei"},
                                                          {"%PDF-1.4\ngarbage\n",
                                                           "Die PDF-Datei des Dokuments ist besch\xC3\xA4"
                                                           "digt."}}) {
        std::string pdf;
        try {
            Creator().CreateEInvoicePDF(pdf, ProfileEN16931, Id("standard19"), base::Base64Encode(input));
            ADD_FAILURE() << "a hybrid of " << input;
        } catch (const host::EEInvoiceError& e) {
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).find("kv-hybrid-"), std::string::npos)
                << "the private folder shows";
        }
    }
    EXPECT_EQ(ReadWholeFile(Fixture.ProjectFile), before);
}

TEST_F(EInvoiceEndToEnd, HybridPdfsArePdfA3WithTheirXmlReadableAgain) {
    const std::string printed = PrintedDocument();
    ASSERT_EQ(printed.rfind("%PDF-", 0), 0u) << "chromium-headless-shell printed no PDF";
    EXPECT_GT(base::Base64Encode(printed).size(), 128u * 1024)
        << "the PDF no longer tests the large-value road";
    for (const auto& [document, profile] : std::vector<std::pair<std::string, const char*>>{
             {"standard19", ProfileEN16931}, {"xrechnung", ProfileXRechnung3}}) {
        const bool xrechnung = profile == std::string(ProfileXRechnung3);
        std::string pdf;
        Creator().CreateEInvoicePDF(pdf, profile, Id(document), base::Base64Encode(printed));
        const std::filesystem::path file = Dir->Path() / (document + "-hybrid.pdf");
        WriteWholeFile(file, pdf);

        EXPECT_EQ(host::TEInvoiceTest::GetXMLFromPDFBytes(pdf), Xml(document, profile)) << document;
        TToolRun check = RunTool("qpdf", "--check " + Quoted(file.string()));
        EXPECT_EQ(check.ExitCode, 0) << check.Output;
        TToolRun fonts = RunTool("pdffonts", Quoted(file.string()));
        std::regex fontLine(R"((\S+)\s+(yes|no)\s+(yes|no)\s+(yes|no)\s+\d+\s+\d+\s*$)");
        int fontCount = 0;
        for (std::size_t at = 0, end; (end = fonts.Output.find('\n', at)) != std::string::npos;
             at = end + 1) {
            std::smatch m;
            std::string line = fonts.Output.substr(at, end - at);
            if (std::regex_search(line, m, fontLine)) {
                ++fontCount;
                EXPECT_EQ(m[2], "yes") << "font not embedded: " << line;
            }
        }
        EXPECT_GT(fontCount, 0) << fonts.Output;
        TToolRun info = RunTool("pdfinfo", Quoted(file.string()));
        EXPECT_NE(info.Output.find("Rechnung RE-1001 M\xC3\xBCller & S\xC3\xB6hne"), std::string::npos)
            << info.Output;
        TToolRun attachments = RunTool("pdfdetach", "-list " + Quoted(file.string()));
        EXPECT_NE(attachments.Output.find(xrechnung ? "1: xrechnung.xml" : "1: factur-x.xml"),
                  std::string::npos);
        TToolRun metadata = RunTool("pdfinfo", "-meta " + Quoted(file.string()));
        EXPECT_NE(metadata.Output.find(xrechnung ? "<fx:ConformanceLevel>XRECHNUNG<"
                                                 : "<fx:ConformanceLevel>EN 16931<"),
                  std::string::npos);
        EXPECT_NE(metadata.Output.find("<pdfaid:part>3</pdfaid:part><pdfaid:conformance>B</pdfaid:conformance>"),
                  std::string::npos)
            << metadata.Output;
        EXPECT_EQ(PdfAStructureFaults(file), std::vector<std::string>{}) << document;
        KV_EXPECT_EINVOICE_PASSES(file.string(), xrechnung);
    }
}

// A hybrid PDF shows and reads as the printed PDF it was made from: a reader who copies the seller's
// name or e-mail address, or searches for a word printed with a ligature or an umlaut, gets the text
// of the printed document, and its pages look the same.
TEST_F(EInvoiceEndToEnd, AHybridPdfReadsAndLooksAsThePrintedPdfItWasMadeFrom) {
    const std::string project = ProjectWithSeller(
        "grafikbuero", "CompanyName='Grafikb&uuml;ro Pfeiffer GmbH', CompanyEmailAdd='post@grafik-pfeiffer.example', "
                       "CompanyContactEmailAdd='offizin@grafik-pfeiffer.example', CompanyBankAccountHolder='Grafikb&uuml;ro "
                       "Pfeiffer GmbH'");
    const std::string positionName =
        "Auflage Stofffarbe effiziente Fl\xC3\xA4"
        "che, Schiff: \xC3\x84pfel \xC3\x96l \xC3\x9C"
        "bergr\xC3\xB6\xC3\x9F"
        "e";
    for (const auto& [document, profile] : std::vector<std::pair<std::string, std::string>>{
             {"standard19", "EN16931"}, {"xrechnung", "XRechnung3"}}) {
        ExecSql(project, SetJsonMembers(project, Fixture.Documents.at(document), "DocumentPositions",
                                        {{"ProductName", positionName}}));
        const std::filesystem::path printed = Dir->Path() / (document + "-gedruckt.pdf"),
                                    hybrid = Dir->Path() / (document + "-grafikbuero.pdf");
        TToolRun print = RunTool(KV_PDF_TOOL, Quoted(project) + " " + Id(document) + " " + Quoted(printed.string()) +
                                                  " --ui " + Quoted(KV_WEB_FOLDER) + " 2>&1");
        ASSERT_EQ(print.ExitCode, 0) << print.Output;
        TToolRun made = RunTool(KV_EINVOICE_TOOL, Quoted(project) + " " + Id(document) + " --profile " + profile +
                                                      " --pdf " + Quoted(printed.string()) + " " +
                                                      Quoted(hybrid.string()) + " 2>&1");
        ASSERT_EQ(made.ExitCode, 0) << made.Output;

        const std::string printedText = RunTool("pdftotext", Quoted(printed.string()) + " -").Output;
        // Each word apart: the page breaks the long ones over lines.
        for (const char* word : {"Grafikb\xC3\xBCro Pfeiffer GmbH", "post@grafik-pfeiffer.example", "offizin@",
                                        "Auflage", "Stofffarbe", "effiziente", "Fl\xC3\xA4"
                                        "che", "Schiff:", "\xC3\x84pfel \xC3\x96l \xC3\x9C"
                                        "bergr\xC3\xB6\xC3\x9F"
                                        "e"})
            EXPECT_NE(printedText.find(word), std::string::npos) << "the printed " << document << " lacks " << word
                                                                 << "\n" << printedText;
        EXPECT_EQ(RunTool("pdftotext", Quoted(hybrid.string()) + " -").Output, printedText) << document;
        const std::vector<std::string> hybridPages = PageImages(hybrid, document + "-hybrid"),
                                       printedPages = PageImages(printed, document + "-gedruckt");
        EXPECT_EQ(hybridPages.size(), printedPages.size()) << document;
        EXPECT_TRUE(hybridPages == printedPages) << document << ": the hybrid's pages are drawn otherwise";
        KV_EXPECT_EINVOICE_PASSES(hybrid.string(), profile == "XRechnung3");
    }
}

// A tool killed together with its php-cgi while Ghostscript makes the hybrid PDF leaves the invoice in
// the script's temp folder; the next start of a tool removes all of it, and the temp folder is empty.
TEST_F(EInvoiceEndToEnd, AToolKilledWithItsScriptDuringAHybridPdfLeavesNothingAfterTheNextStart) {
    const std::filesystem::path printed = Dir->Path() / "killed-document.pdf";
    WriteWholeFile(printed, PrintedDocument());
    const std::filesystem::path temp = Dir->Path() / "killed-tmp";
    std::filesystem::create_directories(temp);
    TScopedEnvironment environment({{"TMPDIR", temp.string()}});
    const std::string tool = KV_EINVOICE_TOOL;
    const std::string ui = SourcePath("ui").string();
    std::vector<std::string> arguments = {tool, Fixture.ProjectFile, Id("standard19"), "--profile", "EN16931", "--pdf",
                                          printed.string(), (Dir->Path() / "killed.pdf").string(), "--ui", ui};
    // The hybrid folder of the script, inside the run folder of the tool's script run.
    const auto hybridFolder = [&]() -> std::filesystem::path {
        std::error_code ec;
        for (const auto& run : std::filesystem::directory_iterator(temp, ec))
            for (const auto& inside : std::filesystem::directory_iterator(run.path(), ec))
                if (inside.path().filename().string().rfind("kv-hybrid-", 0) == 0) return run.path();
        return {};
    };
    std::filesystem::path runFolder;
    // The hybrid folder stands only while Ghostscript and qpdf work: a run that ends first is repeated.
    for (int attempt = 0; attempt < 5 && runFolder.empty(); ++attempt) {
        std::vector<char*> argv;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        while ((runFolder = hybridFolder()).empty() && ::waitpid(pid, nullptr, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (runFolder.empty()) continue;
        // The script is the second process the run folder's record names; it leads its own group.
        std::ifstream record(runFolder / "maker");
        std::string makerLine;
        pid_t script = 0;
        std::getline(record, makerLine);
        record >> script;
        ASSERT_GT(script, 0);
        ::kill(-script, SIGKILL);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    ASSERT_FALSE(runFolder.empty()) << "no run was caught while its script made the hybrid PDF";
    // The script was killed: nothing removed its folder with the invoice's PDF.
    ASSERT_FALSE(hybridFolder().empty());
    std::error_code ec;
    // The killed script is collected by the system soon after; until then it counts as running.
    const auto end = std::chrono::steady_clock::now() + WaitLimit;
    while (!std::filesystem::is_empty(temp) && std::chrono::steady_clock::now() < end) {
        EXPECT_EQ(RunTool(tool, "--profile EN16931").ExitCode, 2);
        if (!std::filesystem::is_empty(temp)) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(std::filesystem::is_empty(temp, ec)) << "left: " << hybridFolder();
}

TEST_F(EInvoiceEndToEnd, TheToolWritesTheInvoiceOrExplainsInGermanAndWritesNothing) {
    const std::string tool = KV_EINVOICE_TOOL;
    const std::filesystem::path good = Dir->Path() / "tool.xml", bad = Dir->Path() / "refused.xml";
    TToolRun made = RunTool(tool, Quoted(Fixture.ProjectFile) + " " + Id("standard19") +
                                      " --profile EN16931 --xml " + Quoted(good.string()));
    EXPECT_EQ(made.ExitCode, 0);
    EXPECT_EQ(ReadWholeFile(good), Xml("standard19"));
    TToolRun refused = RunTool(tool, Quoted(Fixture.ProjectFile) + " " + Id("mismatch") +
                                         " --profile EN16931 --xml " + Quoted(bad.string()) + " 2>&1; true");
    EXPECT_NE(refused.Output.find("weicht vom berechneten Gesamtbetrag"), std::string::npos)
        << refused.Output;
    EXPECT_FALSE(std::filesystem::exists(bad));
    EXPECT_FALSE(std::filesystem::exists(bad.string() + ".part"));
    TToolRun refusedStatus = RunTool(tool, Quoted(Fixture.ProjectFile) + " " + Id("mismatch") +
                                               " --profile EN16931 --xml " + Quoted(bad.string()));
    EXPECT_EQ(refusedStatus.ExitCode, 1);
    EXPECT_EQ(RunTool(tool, "--profile EN16931").ExitCode, 2);
}

// A session's environment names PHP settings that prepend their own reply to every page: by PHPRC,
// by PHP_INI_SCAN_DIR, or by a DOCUMENT_ROOT above the UI folder with its .user.ini. The tool writes
// the invoice all the same, as it does without them.
TEST_F(EInvoiceEndToEnd, ASessionsPHPSettingsDoNotKeepTheToolFromWriting) {
    const std::string expected = Xml("standard19");
    const std::filesystem::path session = WritePrependingPHPSettings(Dir->Path() / "sitzung");
    const std::string ui = Quoted(UIFolderInside(session, KV_WEB_FOLDER).string());
    for (const TInheritedPHPEntry& entry : PHPSettingsEntries(session)) {
        SCOPED_TRACE(entry.Name);
        const TScopedEnvironment environment({{entry.Name, std::optional<std::string>(entry.Value)}});
        const std::filesystem::path target = Dir->Path() / ("sitzung-" + entry.Name + ".xml");
        TToolRun made = RunTool(KV_EINVOICE_TOOL, Quoted(Fixture.ProjectFile) + " " + Id("standard19") +
                                                      " --profile EN16931 --xml " + Quoted(target.string()) +
                                                      " --ui " + ui + " 2>&1");
        EXPECT_EQ(made.ExitCode, 0) << made.Output;
        EXPECT_EQ(ReadWholeFile(target), expected);
    }
}

// What the rules of the e-invoice refuse never leaves: the reply is a German list of what to enter
// where, with the rule ids, and the tool writes no file.
TEST_F(EInvoiceEndToEnd, AnInvoiceTheRulesRefuseIsNotWrittenAndTheReplySaysWhatToEnter) {
    const std::string noIdentifier = ProjectWithSeller("ohne-steuernummer", "CompanyVA='', CompanyFC=''");
    struct TCase {
        std::string Project, Document;
        const char* Profile;
        std::vector<std::string> Expected;
    } cases[] = {
        {noIdentifier,
         "standard19",
         ProfileEN16931,
         {"die USt-IdNr. oder die Steuernummer Ihrer Firma: Meine Firma \xE2\x80\xBA Steuern und Bank "
          "\xE2\x80\xBA \xE2\x80\x9EUSt-IdNr.\xE2\x80\x9C oder \xE2\x80\x9ESteuernummer\xE2\x80\x9C (BR-CO-26, BR-S-02)"}},
        {noIdentifier, "smallbusiness", ProfileEN16931, {"Steuernummer Ihrer Firma", "(BR-CO-26, BR-E-02)"}},
        {Fixture.ProjectFile,
         "reversechargenovat",
         ProfileEN16931,
         {"bei Reverse Charge (Steuerkategorie AE) die USt-IdNr. des Kunden: Kunden \xE2\x80\xBA "
          "\xE2\x80\x9EM\xC3\xBCller & S\xC3\xB6hne KG\xE2\x80\x9C \xE2\x80\xBA Rechnungsversand und E-Rechnung",
          "(BR-AE-02)"}},
        {Fixture.ProjectFile,
         "xrechnungcard",
         ProfileXRechnung3,
         {"eine andere Zahlungsart als Kartenzahlung",
          "\xE2\x80\xBA Zahlung \xE2\x80\xBA \xE2\x80\x9EZahlungsart\xE2\x80\x9C oder Meine Firma",
          "(BR-DE-24-a"}},
    };
    const std::string tool = KV_EINVOICE_TOOL;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Document);
        Messages.Shown.clear();
        const std::string refusal = Refusal(Id(c.Document), c.Profile, c.Project);
        EXPECT_EQ(refusal.rfind(" 422 E-Rechnung unvollst\xC3\xA4ndig\n", 0), 0u) << refusal;
        EXPECT_NE(refusal.find("Die E-Rechnung wurde nicht erstellt"), std::string::npos) << refusal;
        for (const std::string& expected : c.Expected)
            EXPECT_NE(refusal.find(expected), std::string::npos) << expected << "\n" << refusal;
        EXPECT_EQ(Messages.Shown, std::vector<std::string>{refusal}) << "the user sees the list";

        const std::filesystem::path target = Dir->Path() / ("refused-" + c.Document + ".xml");
        TToolRun run = RunTool(tool, Quoted(c.Project) + " " + Id(c.Document) + " --profile " + c.Profile +
                                         " --xml " + Quoted(target.string()) + " 2>&1; echo exit=$?");
        EXPECT_NE(run.Output.find(c.Expected.front()), std::string::npos) << run.Output;
        EXPECT_NE(run.Output.find("exit=1"), std::string::npos) << run.Output;
        EXPECT_FALSE(std::filesystem::exists(target));
    }
}

// One refusal names everything the invoice lacks, the values the writer misses and the rules the
// written invoice breaks alike, each with the page, section and field where it is entered.
TEST_F(EInvoiceEndToEnd, OneRefusalNamesAllThatIsMissingWithThePageAndFieldOfEach) {
    const std::string project = ProjectCopy(
        "vieles-fehlt", {"UPDATE SellerSettings SET CompanyPostcode='', CompanyContactPersonFirstName='', "
                         "CompanyContactPersonLastName='', CompanyContactDepartmentName='', CompanyIBAN='', "
                         "CompanyVA='', CompanyFC=''"});
    const std::string refusal = ToolRefusal(project, "xrechnung", ProfileXRechnung3);
    EXPECT_EQ(refusal.rfind(" 422 E-Rechnung unvollst\xC3\xA4ndig\n", 0), 0u) << refusal;
    for (const char* expected : {
             "- die Postleitzahl Ihrer Firma: Meine Firma \xE2\x80\xBA Firma und Anschrift \xE2\x80\xBA "
             "\xE2\x80\x9EPLZ\xE2\x80\x9C (BT-38; BR-DE-4)\n",
             "- der Ansprechpartner Ihrer Firma: Meine Firma \xE2\x80\xBA Ansprechpartner \xE2\x80\xBA "
             "\xE2\x80\x9EVorname\xE2\x80\x9C oder \xE2\x80\x9ENachname\xE2\x80\x9C oder "
             "\xE2\x80\x9E" "Abteilung\xE2\x80\x9C (BT-41; BR-DE-5)\n",
             "- f\xC3\xBCr die Zahlung per \xC3\x9C" "berweisung die IBAN Ihrer Firma: Meine Firma \xE2\x80\xBA "
             "Steuern und Bank \xE2\x80\xBA \xE2\x80\x9EIBAN\xE2\x80\x9C (BT-84; ",
             // found by the rules in the same round
             "- die USt-IdNr. oder die Steuernummer Ihrer Firma: Meine Firma \xE2\x80\xBA Steuern und Bank "
             "\xE2\x80\xBA \xE2\x80\x9EUSt-IdNr.\xE2\x80\x9C oder \xE2\x80\x9ESteuernummer\xE2\x80\x9C (BR-CO-26"})
        EXPECT_NE(refusal.find(expected), std::string::npos) << expected << "\n" << refusal;
    EXPECT_EQ(refusal.find("Pr\xC3\xBC" "fregel"), std::string::npos) << refusal;
}

// Every rule the check of a written invoice raises for data a user can enter has its German hint
// with the place of the entry; none falls back to the rule's own text.
TEST_F(EInvoiceEndToEnd, EveryRuleTheWriterCanRaiseTellsInGermanWhereToMendIt) {
    const std::int64_t lyon = Fixture.Documents.at("intracommunity");
    const std::string f = Fixture.ProjectFile;
    // Only a draft is a place to enter anything in the document itself.
    const auto draft = [&](const std::string& document) { return StateStatement(document, "Draft"); };
    const TRefusalCase cases[] = {
        {"k-ohne-leistungsdatum", "intracommunity", ProfileEN16931,
         {"UPDATE Documents SET DocumentData='W10=' WHERE ID=" + std::to_string(lyon), draft("intracommunity")},
         "bei einer innergemeinschaftlichen Lieferung (Steuerkategorie K) das Leistungsdatum oder den "
         "Leistungszeitraum: Rechnungen \xE2\x80\xBA Rechnung RE-1010 \xE2\x80\xBA Kunde und Daten \xE2\x80\xBA "
         "\xE2\x80\x9ELeistungsdatum\xE2\x80\x9C oder \xE2\x80\x9ELeistungszeitraum von\xE2\x80\x9C (BR-IC-11)"},
        {"k-ohne-ustid", "intracommunity", ProfileEN16931, {"UPDATE SellerSettings SET CompanyVA=''"},
         "(Steuerkategorie K) die USt-IdNr. Ihrer Firma: Meine Firma \xE2\x80\xBA Steuern und Bank \xE2\x80\xBA "
         "\xE2\x80\x9EUSt-IdNr.\xE2\x80\x9C (BR-IC-02)"},
        {"ustid-ohne-land", "standard19", ProfileEN16931, {"UPDATE SellerSettings SET CompanyVA='123456789'"},
         "mit dem L\xC3\xA4nderk\xC3\xBCrzel beginnt (z. B. DE123456789): Meine Firma \xE2\x80\xBA Steuern und Bank"},
        {"kundenland", "standard19", ProfileEN16931,
         {SetJsonMembers(f, Fixture.Documents.at("standard19"), "DocumentBuyersData", {{"BuyerCountry", "XX"}})},
         "ein g\xC3\xBCltiges Land des Kunden: Kunden \xE2\x80\xBA \xE2\x80\x9EM\xC3\xBCller & S\xC3\xB6hne "
         "KG\xE2\x80\x9C \xE2\x80\xBA Anschrift \xE2\x80\xBA \xE2\x80\x9ELand\xE2\x80\x9C (BR-CL-14)"},
        {"steuervertreter", "standard19", ProfileEN16931,
         {"UPDATE SellerSettings SET SellerTaxRepresentativeName='Vertretung GmbH'"},
         "die USt-IdNr. des Steuervertreters: Meine Firma \xE2\x80\xBA Weitere Einstellungen \xE2\x80\xBA "
         "Steuervertreter \xE2\x80\xBA \xE2\x80\x9ESteuer-ID\xE2\x80\x9C (BR-56)"},
        {"einheit", "standard19", ProfileEN16931,
         {SetJsonMembers(f, Fixture.Documents.at("standard19"), "DocumentPositions", {{"UnitCode", "QQQ"}}),
          draft("standard19")},
         "Meine Firma \xE2\x80\xBA Einheiten \xE2\x80\xBA Spalte \xE2\x80\x9E" "Code (UN/ECE)\xE2\x80\x9C"},
        {"waehrung", "standard19", ProfileEN16931,
         {"UPDATE Documents SET DocumentCurrency='EURO' WHERE ID=" + Id("standard19"), draft("standard19")},
         "eine g\xC3\xBCltige W\xC3\xA4hrung (z. B. EUR): Rechnungen \xE2\x80\xBA Rechnung RE-1001"},
        {"zeitraum", "standard19", ProfileEN16931,
         {SetJsonMembers(f, Fixture.Documents.at("standard19"), "DocumentData",
                         {{"DocumentBillingPeriodStartDate", "2026-03-01"}, {"DocumentBillingPeriodEndDate", "2026-02-01"}}),
          draft("standard19")},
         "\xE2\x80\x9ELeistungszeitraum von\xE2\x80\x9C oder \xE2\x80\x9ELeistungszeitraum bis\xE2\x80\x9C (BR-29)"},
        {"skonto", "xrechnung", ProfileXRechnung3,
         {SetJsonMembers(f, Fixture.Documents.at("xrechnung"), "DocumentBuyersData",
                         {{"BuyerPaymentConditions", "#SKONTO#TAGE=7#PROZENT=2#"}}),
          draft("xrechnung")},
         "\xE2\x80\xBA Texte \xE2\x80\xBA \xE2\x80\x9EZahlungsbedingungen\xE2\x80\x9C oder Kunden"},
        {"lastschrift", "xrechnung", ProfileXRechnung3, {"UPDATE SellerSettings SET CompanyAccountType='59'"},
         "f\xC3\xBCr die Lastschrift die Mandatsreferenz: Kunden \xE2\x80\xBA \xE2\x80\x9E" "Bezirksamt "
         "Altona\xE2\x80\x9C \xE2\x80\xBA Zahlung \xE2\x80\xBA \xE2\x80\x9EMandatsreferenz\xE2\x80\x9C (BT-89; BR-DE-25-a)"},
        {"registernummer", "standard19", ProfileEN16931,
         {SetJsonMembers(f, Fixture.Documents.at("standard19"), "DocumentBuyersData",
                         {{"BuyerLegalOrgId", "HRB 1"}, {"BuyerLegalOrgtype", "9999"}})},
         "\xE2\x80\xBA \xE2\x80\x9E" "Art der Registernummer\xE2\x80\x9C (BR-CL-11)"},
    };
    for (const TRefusalCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string refusal = ToolRefusal(ProjectCopy(c.Name, c.Statements), c.Document, c.Profile);
        EXPECT_NE(refusal.find(c.Expected), std::string::npos) << c.Expected << "\n" << refusal;
        EXPECT_EQ(refusal.find("Pr\xC3\xBC" "fregel"), std::string::npos) << refusal;
    }
}

// The head of every refusal of missing or wrong data, and the way a finished invoice's refusal
// leads to the correction.
const std::string kRefusalLead =
    " 422 E-Rechnung unvollständig\nDie E-Rechnung wurde nicht erstellt, weil Angaben fehlen oder nicht den "
    "Regeln der E-Rechnung entsprechen. Bitte ergänzen oder ändern Sie:\n";
const std::string kFinishedInvoiceRefusal =
    "Die Rechnung RE-1001 ist abgeschlossen; sie und ihre Kundendaten lassen sich nicht mehr ändern. Wählen Sie "
    "in der Liste der Rechnungen „Stornieren und korrigieren“ und ergänzen Sie die Angaben im neuen Entwurf; "
    "geänderte Kundendaten übernimmt der Entwurf, wenn Sie den Kunden darin erneut auswählen.";

// A finished document keeps its data and its copy of the buyer: its refusal names no field of the
// document, and where the document or its buyer must change it leads to the correction (a credit
// note, which has none, to a new one). What the seller settings alone mend needs no correction.
TEST_F(EInvoiceEndToEnd, AFinishedDocumentsRefusalLeadsToTheCorrectionAndNamesNoLockedField) {
    const std::string lead = kRefusalLead;
    const std::string routeId = "- die Leitweg-ID bzw. Käuferreferenz des Kunden: Kunden › „Müller & Söhne KG“ › "
                                "Rechnungsversand und E-Rechnung › „Leitweg-ID / Käuferreferenz“";
    const std::string finished = kFinishedInvoiceRefusal;
    const TRefusalCase cases[] = {
        {"abgeschlossen", "standard19", ProfileXRechnung3, {}, lead + routeId + " (BT-10; BR-DE-15)\n" + finished},
        {"entwurf", "standard19", ProfileXRechnung3, {StateStatement("standard19", "Draft")},
         lead + routeId + " (oder im Dokument) (BT-10; BR-DE-15)\nGeänderte Kundendaten übernimmt das Dokument, "
                          "wenn Sie den Kunden im Dokument erneut auswählen."},
        {"storniert", "standard19", ProfileXRechnung3, {StateStatement("standard19", "Canceled")},
         lead + routeId + " (BT-10; BR-DE-15)\nDie Rechnung RE-1001 ist storniert; sie und ihre Kundendaten lassen "
                          "sich nicht mehr ändern."},
        {"mahnung-waehrung", "standard19", ProfileEN16931,
         {StateStatement("standard19", "Reminder1"), "UPDATE Documents SET DocumentCurrency='EURO' WHERE ID=" + Id("standard19")},
         lead + "- eine gültige Währung (z. B. EUR) (BR-CL-03, BR-CL-04)\n" + finished},
        {"gutschrift", "creditnote", ProfileXRechnung3, {},
         lead + routeId + " (BT-10; BR-DE-15)\nDie Gutschrift GS-1 ist abgeschlossen; sie und ihre Kundendaten "
                          "lassen sich nicht mehr ändern. Erstellen Sie eine neue Gutschrift mit den ergänzten Angaben."},
        {"nur-firma", "standard19", ProfileEN16931, {"UPDATE SellerSettings SET CompanyVA='', CompanyFC=''"},
         lead + "- die USt-IdNr. oder die Steuernummer Ihrer Firma: Meine Firma › Steuern und Bank › „USt-IdNr.“ "
                "oder „Steuernummer“ (BR-CO-26, BR-S-02)"},
    };
    for (const TRefusalCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string refusal = Refusal(Id(c.Document), c.Profile, ProjectCopy("fertig-" + c.Name, c.Statements));
        EXPECT_EQ(refusal, c.Expected);
    }
}

// VAT no e-invoice can carry as entered, a rate its category does not allow or two exemption reasons
// in one category, is named in the one full list beside everything else, with the field where the rate
// is chosen; a finished document's list leads to the correction instead.
TEST_F(EInvoiceEndToEnd, VatNoEInvoiceCanCarryIsNamedInTheFullListWithItsField) {
    const std::string lead = kRefusalLead;
    const std::string iban = "- für die Zahlung per Überweisung die IBAN Ihrer Firma: Meine Firma › Steuern und Bank › "
                             "„IBAN“ (BT-84; CII-SR-470)\n";
    const std::string finished = kFinishedInvoiceRefusal;
    const std::string rate = "- für Position 1 einen Steuersatz über 0 % (Steuerkategorie S)";
    const std::string rateReferences = " (BT-152; BR-S-05)\n";
    const std::string exemption = "- einen gemeinsamen Befreiungsgrund für Position 1 und Position 2 (Steuerkategorie E; "
                                  "eine E-Rechnung erlaubt nur einen je Kategorie)";
    const std::string exemptionReferences = " (BT-120, BT-121; BR-E-01, BR-E-08)\n";
    const std::string positions = ": Rechnungen › Rechnung RE-1001 › Positionen › „USt.“";
    const std::string f = Fixture.ProjectFile;
    const std::int64_t standard = Fixture.Documents.at("standard19");
    // 170.00 at 0 % and 37.50 at 19 %; both positions exempt, each with a reason of its own.
    const std::string zeroRate = SetJsonMembers(f, standard, "DocumentPositions", {{"TaxRate", "0"}});
    const std::string zeroRateTotals = "UPDATE Documents SET DocumentTaxTotalAmount='7.13', DocumentTotalAmount='214.63' "
                                       "WHERE ID=" + Id("standard19");
    const std::string twoReasons = SetJsonElements(
        f, standard, "DocumentPositions",
        {{{"TaxCategory", "E"}, {"TaxRate", "0"}, {"TaxExemptionReason", "Heilbehandlung (§ 4 Nr. 14 UStG)"}},
         {{"TaxCategory", "E"}, {"TaxRate", "0"}, {"TaxExemptionReason", "Unterricht (§ 4 Nr. 21 UStG)"}}});
    const std::string exemptTotals = "UPDATE Documents SET DocumentTaxTotalAmount='0.00', DocumentTotalAmount='207.50' "
                                     "WHERE ID=" + Id("standard19");
    const std::string noIban = "UPDATE SellerSettings SET CompanyIBAN=''";
    const std::string draft = StateStatement("standard19", "Draft");
    const TRefusalCase cases[] = {
        {"satz-abgeschlossen", "standard19", ProfileEN16931, {zeroRate, zeroRateTotals, noIban},
         lead + rate + rateReferences + iban + finished},
        {"satz-entwurf", "standard19", ProfileEN16931, {zeroRate, zeroRateTotals, noIban, draft},
         lead + rate + positions + rateReferences + iban.substr(0, iban.size() - 1)},
        {"befreiung-abgeschlossen", "standard19", ProfileEN16931, {twoReasons, exemptTotals},
         lead + exemption + exemptionReferences + finished},
        {"befreiung-entwurf", "standard19", ProfileEN16931, {twoReasons, exemptTotals, draft},
         lead + exemption + positions + " und Meine Firma › Steuersätze › Spalte „Befreiungsgrund (bei steuerfreien "
                "Umsätzen)“" + exemptionReferences.substr(0, exemptionReferences.size() - 1)},
    };
    for (const TRefusalCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(Refusal(Id(c.Document), c.Profile, ProjectCopy("ust-" + c.Name, c.Statements)), c.Expected);
    }
}

// The writer refuses no invoice the official rules pass: not subject to VAT from a seller with only a
// tax number (the tax number identifies the seller), in both profiles, and an intra-community supply
// as an XRechnung (its deliver-to address is the buyer's). A VAT identifier makes category O break
// BR-O-02, and the refusal says so.
TEST_F(EInvoiceEndToEnd, AnInvoiceTheOfficialRulesPassIsNotRefused) {
    const std::string authorityCopy =
        "(SELECT DocumentBuyersData FROM Documents WHERE ID=" + Id("xrechnung") + ")";
    const std::string taxNumberOnly = ProjectCopy(
        "nicht-steuerbar", {"UPDATE SellerSettings SET CompanyVA=''",
                            "UPDATE Documents SET DocumentBuyersData=" + authorityCopy + " WHERE ID=" + Id("notsubject")});
    const std::string withLeitwegId =
        ProjectCopy("innergemeinschaftlich", {SetJsonMembers(Fixture.ProjectFile, Fixture.Documents.at("intracommunity"),
                                                             "DocumentData", {{"DocumentBuyerReference", "04011000-99999-11"}})});
    std::vector<std::pair<std::string, bool>> files;
    for (const auto& [document, profile] : std::vector<std::pair<std::string, const char*>>{
             {"notsubject", ProfileEN16931}, {"notsubject", ProfileXRechnung3}, {"intracommunity", ProfileXRechnung3}}) {
        const bool xr = profile == std::string(ProfileXRechnung3);
        SCOPED_TRACE(document + (xr ? " XRechnung" : ""));
        const std::filesystem::path file = Dir->Path() / ("gilt-" + document + (xr ? "-xr" : "") + ".xml");
        const std::string& project = document == "notsubject" ? taxNumberOnly : withLeitwegId;
        TToolRun run = RunTool(KV_EINVOICE_TOOL, Quoted(project) + " " + Id(document) + " --profile " + profile +
                                                     " --xml " + Quoted(file.string()) + " 2>&1");
        ASSERT_EQ(run.ExitCode, 0) << run.Output;
        const std::string xml = ReadWholeFile(file);
        if (document == "notsubject") {
            EXPECT_NE(xml.find("<ram:SellerTradeParty>\n        <ram:ID>22/815/08154</ram:ID>"), std::string::npos) << xml;
        }
        files.emplace_back(file.string(), xr);
    }
    for (const auto& [file, xr] : files) KV_EXPECT_EINVOICE_PASSES(file, xr);

    const std::string refusal = ToolRefusal(Fixture.ProjectFile, "notsubject", ProfileEN16931);
    EXPECT_NE(refusal.find("bei nicht steuerbaren Positionen (Steuerkategorie O) keine USt-IdNr. in der Rechnung: "
                           "leeren Sie Meine Firma \xE2\x80\xBA Steuern und Bank \xE2\x80\xBA \xE2\x80\x9EUSt-IdNr.\xE2\x80\x9C"),
              std::string::npos)
        << refusal;
    EXPECT_NE(refusal.find("(BR-O-02)"), std::string::npos) << refusal;
}

// A small business has no VAT identifier: its own exemption ground goes on the invoice, and its tax
// number identifies it (BT-29), so the invoice passes the official rules.
TEST_F(EInvoiceEndToEnd, ASmallBusinessWithOnlyATaxNumberWritesAValidInvoice) {
    const std::string taxNumberOnly = ProjectWithSeller("nur-steuernummer", "CompanyVA=''");
    std::vector<std::pair<std::string, bool>> files;
    for (const auto& [document, profile] :
         std::vector<std::pair<std::string, const char*>>{{"smallbusiness", ProfileEN16931},
                                                          {"standard19", ProfileEN16931},
                                                          {"xrechnung", ProfileXRechnung3}}) {
        SCOPED_TRACE(document);
        std::string xml;
        Creator(taxNumberOnly).CreateEInvoiceXML(xml, profile, Id(document));
        EXPECT_NE(xml.find("<ram:SellerTradeParty>\n        <ram:ID>22/815/08154</ram:ID>"),
                  std::string::npos)
            << xml;
        EXPECT_EQ(xml.find("schemeID=\"VA\">DE"), std::string::npos);
        const std::filesystem::path file = Dir->Path() / ("steuernummer-" + document + ".xml");
        WriteWholeFile(file, xml);
        files.emplace_back(file.string(), profile == std::string(ProfileXRechnung3));
        if (document == "smallbusiness") {
            EXPECT_EQ(ValuesOf(xml, "ram:ExemptionReason"),
                      std::vector<std::string>{"Kleinunternehmer gem\xC3\xA4\xC3\x9F \xC2\xA7 19 UStG"});
            EXPECT_EQ(xml.find("VATEX-EU-132"), std::string::npos) << "no ground of section 4 UStG";
            EXPECT_EQ(xml.find("ExemptionReasonCode"), std::string::npos);
        }
    }
    // A seller with a VAT identifier needs no further identifier.
    EXPECT_EQ(Xml("standard19").find("<ram:SellerTradeParty>\n        <ram:ID>"), std::string::npos);
    for (const auto& [file, xrechnung] : files) KV_EXPECT_EINVOICE_PASSES(file, xrechnung);
}

// XRechnung 3.0 requires both parties' electronic addresses (BT-34, BT-49): their e-mail addresses.
TEST_F(EInvoiceEndToEnd, AnXRechnungCarriesBothPartiesEMailAddressesOrIsRefused) {
    const std::string xml = Xml("xrechnung", ProfileXRechnung3);
    const std::regex address(
        R"(<ram:URIUniversalCommunication>\s*<ram:URIID schemeID="EM">([^<]+)</ram:URIID>)");
    for (const auto& [party, expected] : std::vector<std::pair<std::string, std::string>>{
             {"SellerTradeParty", "rechnung@werkstatt-sommer.example"},
             {"BuyerTradeParty", "eingang@altona.example"}}) {
        const std::size_t begin = xml.find("<ram:" + party + ">"), end = xml.find("</ram:" + party + ">");
        ASSERT_NE(begin, std::string::npos) << party;
        const std::string block = xml.substr(begin, end - begin);
        std::smatch match;
        ASSERT_TRUE(std::regex_search(block, match, address)) << party << "\n" << block;
        EXPECT_EQ(match[1], expected) << party;
    }

    EXPECT_NE(Refusal(Id("xrechnungnomail"), ProfileXRechnung3)
                  .find("die E-Mail-Adresse des Kunden als elektronische Adresse: Kunden"),
              std::string::npos);
    const std::string noMail =
        ProjectWithSeller("ohne-mail", "CompanyEmailAdd='', CompanyContactEmailAdd=''");
    EXPECT_NE(Refusal(Id("xrechnung"), ProfileXRechnung3, noMail)
                  .find("die E-Mail-Adresse Ihrer Firma als elektronische Adresse: Meine Firma"),
              std::string::npos);
    // The ZUGFeRD profile does not ask for them.
    EXPECT_EQ(Refusal(Id("xrechnungnomail"), ProfileEN16931), "no refusal");

    // The program's validator checks them under the XRechnung rules.
    std::string withoutBuyerAddress = xml;
    const std::string buyerAddress =
        "<ram:URIUniversalCommunication>\n          <ram:URIID "
        "schemeID=\"EM\">eingang@altona.example</ram:URIID>\n"
        "        </ram:URIUniversalCommunication>";
    ASSERT_NE(withoutBuyerAddress.find(buyerAddress), std::string::npos) << xml;
    withoutBuyerAddress.erase(withoutBuyerAddress.find(buyerAddress), buyerAddress.size());
    const std::filesystem::path file = Dir->Path() / "ohne-kaeuferadresse.xml";
    WriteWholeFile(file, withoutBuyerAddress);
    TToolRun xrechnung = RunTool(KV_VALIDATE_TOOL, Quoted(file.string()) + " --xrechnung");
    EXPECT_NE(xrechnung.Output.find("PEPPOL-EN16931-R010"), std::string::npos) << xrechnung.Output;
    EXPECT_NE(xrechnung.Output.find("FAIL"), std::string::npos) << xrechnung.Output;
}

}  // namespace
}  // namespace kv::test
