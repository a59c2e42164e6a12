// Tests of a table of the project, or chosen columns and rows of it, written to a CSV or JSON file.
#include "appdata/table_export.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "appdata/base64.h"
#include "appdata/csv_import.h"
#include "appdata/test_project.h"
#include "base/exceptions.h"

namespace kv::appdata {
namespace {

using kv::test::ReadWholeFile;
using kv::test::WriteWholeFile;
using base::TStringList;
using nlohmann::json;

// Each test gets a fresh project with two buyers that cover the awkward cases: entities and
// quotes, a line break inside a field, a trailing backslash, umlauts and a NULL street.
class TableExport : public test::TProjectTest {
protected:
    TableExport() {
        Open();
        // Stored as the pages store it: HTML entities for & and ".
        Sql("INSERT INTO Buyers (ID, BuyerName, BuyerId, BuyerStreet, BuyerCity) VALUES "
            "(1, 'M&amp;M &quot;Nord&quot; GmbH', 'K1', 'Weg 1' || char(13, 10) || 'Hof', 'C:\\Daten\\'), "
            "(2, 'Gr' || char(252) || 'n, B' || char(228) || 'r & Co', 'K2', NULL, 'K' || char(246) || 'ln')");
    }
    // The rows of CSV files as python3's csv module reads them, file by file.
    json ReadWithPythonCsv(const std::vector<std::filesystem::path>& files) {
        // newline='' keeps CR LF inside fields, utf-8-sig drops the byte-order mark, and strict
        // makes malformed quoting an error instead of a guess. The result is nested as file, row,
        // field, all of them strings.
        const std::string script =
            "import csv, json, sys\n"
            "rows = []\n"
            "for name in sys.argv[1:]:\n"
            "    with open(name, newline='', encoding='utf-8-sig') as f:\n"
            "        rows.append(list(csv.reader(f, strict=True)))\n"
            "print(json.dumps(rows))\n";
        WriteWholeFile(Dir / "read.py", script);
        std::string command = "python3 " + (Dir / "read.py").string();
        for (const auto& file : files) command += " " + file.string();
        std::string output;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[4096];
            while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
            // A Python error shows up as a non-zero exit status. Its output is then no complete
            // JSON, so the parse below throws as well.
            EXPECT_EQ(pclose(pipe), 0) << output;
        }
        return json::parse(output);
    }
    json ReadWithPythonCsv(const std::filesystem::path& file) { return ReadWithPythonCsv(std::vector{file})[0]; }
};

TEST_F(TableExport, CsvBytesAndARealReader) {
    const auto file = Dir / "buyers.csv";
    // "buyerid" checks that case is ignored and the spelling kept, "Nonsense" that an unknown
    // column vanishes from header and rows alike.
    ExportTableAsCSV(Db, file, "Buyers", "BuyerName,buyerid,Nonsense,BuyerStreet,BuyerCity", "");
    EXPECT_EQ(ReadWholeFile(file),
              "\xEF\xBB\xBF\"BuyerName\",\"buyerid\",\"BuyerStreet\",\"BuyerCity\"\r\n"
              "\"M&M \"\"Nord\"\" GmbH\",\"K1\",\"Weg 1\r\nHof\",\"C:\\Daten\\\"\r\n"
              "\"Gr\xC3\xBCn, B\xC3\xA4r & Co\",\"K2\",\"\",\"K\xC3\xB6ln\"\r\n");
    // The same file through an independent parser: the backslash before the closing quote must not
    // escape it, and the CR LF in the street must not end the row.
    EXPECT_EQ(ReadWithPythonCsv(file),
              json::parse(R"([["BuyerName","buyerid","BuyerStreet","BuyerCity"],)"
                          R"(["M&M \"Nord\" GmbH","K1","Weg 1\r\nHof","C:\\Daten\\"],)"
                          "[\"Gr\xC3\xBCn, B\xC3\xA4r & Co\",\"K2\",\"\",\"K\xC3\xB6ln\"]]"));
}

TEST_F(TableExport, FormulaTextsAreGuardedNumbersAndOtherTextsAreNot) {
    Sql("DELETE FROM Buyers");
    // The first row holds texts starting with =, +, @ and TAB, and a negative number in a number
    // column. In the second, three apostrophes in SQL store '=schon, a text that already looks
    // guarded.
    Sql("INSERT INTO Buyers (ID, BuyerName, BuyerContactPhoneno, BuyerStreet, BuyerCity, BuyerPaymentDueDays) VALUES "
        "(1, '=HYPERLINK(&quot;http://x&quot;)', '+49 30 1234', '@SUM(A1)', char(9) || 'tab', -14), "
        "(2, '''=schon', '-', 'a=b', '''x', 0)");
    Sql("INSERT INTO Products (ID, ProductName, ProductPrice) VALUES (1, '-5 Rabatt', -5.5)");
    const auto buyers = Dir / "buyers.csv", products = Dir / "products.csv";
    ExportTableAsCSV(Db, buyers, "Buyers", "BuyerName,BuyerContactPhoneno,BuyerStreet,BuyerCity,BuyerPaymentDueDays", "");
    ExportTableAsCSV(Db, products, "Products", "ProductName,ProductPrice", "");
    const json rows = ReadWithPythonCsv(std::vector{buyers, products});
    // The entities come out as quotes behind the added apostrophe, while -14 stays bare because
    // its column is numeric.
    EXPECT_EQ(rows[0][1], json::parse(R"j(["'=HYPERLINK(\"http://x\")","'+49 30 1234","'@SUM(A1)","'\ttab","-14"])j"));
    // '=schon gets a second apostrophe, so that taking one off at import restores it. A lone - is
    // guarded too, but a=b and 'x are not, since neither reads as a formula from its start.
    EXPECT_EQ(rows[0][2], json::parse(R"(["''=schon","'-","a=b","'x","0"])"));
    // The same leading minus is guarded in the product name and left alone in the price.
    EXPECT_EQ(rows[1][1], json::parse(R"(["'-5 Rabatt","-5.5"])"));
}

TEST_F(TableExport, TheImportReadsItsOwnExportBackUnchanged) {
    // These values apply to both buyers. '=1+2' and '@x with its own apostrophe test that the
    // import removes exactly the apostrophe that the export added.
    Sql("UPDATE Buyers SET BuyerActive='1', BuyerLegalOrgtype='0088', BuyerTaxRegtype='FC', BuyerCountry='FR', "
        "BuyerPaymentTypecode='58', BuyerPaymentDueDays='30', BuyerContactPhoneno='+49 1', "
        "BuyerLegalOrgname='=1+2', BuyerEmailAdd='''@x'");
    // Stored as the pages store it.
    Sql("UPDATE Buyers SET BuyerName='Gr' || char(252) || 'n, B' || char(228) || 'r &amp; Co' WHERE ID=2");
    std::string list;
    // ifnull is needed because joining with NULL gives NULL in SQL, and group_concat would skip
    // that whole row. The price is that NULL and an empty text compare as equal. ID stays out
    // because the form below does not feed it to the import.
    for (const auto& column : Db.GetFieldNames("Buyers"))
        if (column != "ID") list += (list.empty() ? "" : " || ';' || ") + ("ifnull(" + column + ", '')");
    const std::string rows = "SELECT group_concat(row, '|') FROM (SELECT " + list + " AS row FROM Buyers ORDER BY ID)";
    const std::string before = Sql(rows);
    const auto file = Dir / "buyers.csv";
    ExportTableAsCSV(Db, file, "Buyers", "", "");
    Sql("DELETE FROM Buyers");

    // The import page's form: every column of the table fed by the file column of the same name.
    const std::string bytes = ReadWholeFile(file);
    TStringList header;
    // The header starts after the three bytes of the byte-order mark, and the length is reduced by
    // the same three. Cutting at the first CR LF works because no column name contains one.
    header.SetDelimitedText(bytes.substr(3, bytes.find("\r\n") - 3), ',', '"', true);
    TStringList form{"filecontentBASE64=" + Base64EncodeString(bytes), "CSVEncoding=utf-8", "CSVLineBreak=CRLF",
                     "CSVSeparator=,", "CSVDups=DupsImport"};
    auto assignTo = std::make_shared<TStringList>();
    int position = 0;
    for (const auto& column : Db.GetFieldNames("Buyers"))
        if (column != "ID") assignTo->Add(std::to_string(position++) + "=" + std::to_string(header.IndexOf(column)));
    form.AddNested("assignTo[]=assignTo[]", assignTo);
    std::string message;
    ASSERT_TRUE(ImportBuyersCSV(form, message)) << message;
    // The table was emptied before the import, so the equal text can only come from the imported
    // rows.
    EXPECT_EQ(Sql(rows), before);
}

TEST_F(TableExport, EveryTableReadsBackAsCsvAndJson) {
    // The product name carries raw quotes, and the document's XML a non-ASCII letter inside
    // Base64, so both writers have something to escape or decode.
    Sql("INSERT INTO Products (ProductName, ProductId, ProductPrice) VALUES ('Schraube \"M4\"', 'P1', 1.5)");
    Sql("INSERT INTO Documents (DocumentNumber, DocumentAsXML) VALUES ('R1', '" + Base64EncodeString("<a>\xC3\xA4</a>") +
        "')");
    const std::vector<std::string> tables{"Dashboards", "Units",     "Taxes",         "SellerSettings",
                                          "Buyers",     "Products",  "Documents",     "MailTemplates",
                                          "DocumentsTemplates",      "DocumentReminders"};
    std::vector<std::filesystem::path> csvFiles;
    for (const auto& table : tables) {
        csvFiles.push_back(Dir / (table + ".csv"));
        ExportTableAsCSV(Db, csvFiles.back(), table, "", "");
        ExportTableAsJSON(Db, Dir / (table + ".json"), table, "", "");
    }
    // One Python run reads all the files, and csv[t] belongs to tables[t].
    const json csv = ReadWithPythonCsv(csvFiles);
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const std::string jsonText = ReadWholeFile(Dir / (tables[t] + ".json"));
        const json objects = json::parse(jsonText);
        const json& rows = csv[t];
        // The CSV has one row more than the JSON, its header. ASSERT rather than EXPECT, since the
        // loop below indexes rows by the number of objects.
        ASSERT_EQ(rows.size(), objects.size() + 1) << tables[t];
        EXPECT_EQ(std::stoll(Sql("SELECT COUNT(*) FROM " + tables[t])), static_cast<long long>(objects.size()));
        for (std::size_t i = 0; i < objects.size(); ++i) {
            EXPECT_EQ(rows[i + 1].size(), rows[0].size()) << tables[t];
            EXPECT_EQ(objects[i].size(), rows[0].size()) << tables[t];
        }
        // The cast matters where char is signed: bytes from 0x80 up would be negative and pass the
        // comparison.
        for (char c : jsonText) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << tables[t];
    }
    // Index 6 is the place of "Documents" in tables and must follow any change to that list.
    const json& documents = csv[6];
    const auto xmlColumn = std::find(documents[0].begin(), documents[0].end(), "DocumentAsXML") - documents[0].begin();
    EXPECT_EQ(documents[1][xmlColumn], "<a>\xC3\xA4</a>");
    ExportTableAsJSON(Db, Dir / "xml.json", "Documents", "DocumentNumber,DocumentAsXML", "");
    EXPECT_EQ(ReadWholeFile(Dir / "xml.json"), "[{\"DocumentNumber\":\"R1\",\"DocumentAsXML\":\"<a>\\u00e4</a>\"}]");
}

TEST_F(TableExport, EmptyTableAndChosenRows) {
    const auto csv = Dir / "empty.csv";
    const auto jsonFile = Dir / "empty.json";
    // Without rows the CSV still has its header line, and the JSON is an empty array rather than
    // an empty file.
    ExportTableAsCSV(Db, csv, "DocumentsTemplates", "", "");
    ExportTableAsJSON(Db, jsonFile, "DocumentsTemplates", "", "");
    EXPECT_EQ(ReadWholeFile(csv),
              "\xEF\xBB\xBF\"ID\",\"DocumentTemplateName\",\"DocumentType\",\"DocumentTemplate\"\r\n");
    EXPECT_EQ(ReadWholeFile(jsonFile), "[]");

    // Writes to the same path again, so the result also shows that the earlier "[]" is replaced.
    ExportTableAsJSON(Db, jsonFile, "Buyers", "BuyerId", "BuyerId='K2'");
    EXPECT_EQ(ReadWholeFile(jsonFile), R"([{"BuyerId":"K2"}])");
}

TEST_F(TableExport, FailingQueryLeavesEarlierExportsAlone) {
    const auto csv = Dir / "old.csv";
    const auto jsonFile = Dir / "old.json";
    WriteWholeFile(csv, "earlier export");
    WriteWholeFile(jsonFile, "earlier export");
    EXPECT_ANY_THROW(ExportTableAsCSV(Db, csv, "Buyers", "", "NoSuchColumn = 1"));
    EXPECT_ANY_THROW(ExportTableAsJSON(Db, jsonFile, "Buyers", "", "NoSuchColumn = 1"));
    // No requested column exists, so the SELECT list is empty and the statement itself fails.
    EXPECT_ANY_THROW(ExportTableAsCSV(Db, csv, "Buyers", "Nonsense", ""));
    EXPECT_EQ(ReadWholeFile(csv), "earlier export");
    EXPECT_EQ(ReadWholeFile(jsonFile), "earlier export");
    // Here the query succeeds and the save fails, because the target folder does not exist.
    EXPECT_THROW(ExportTableAsCSV(Db, Dir / "missing" / "x.csv", "Buyers", "", ""), base::EFCreateError);
}

}  // namespace
}  // namespace kv::appdata
