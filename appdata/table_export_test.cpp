#include "appdata/table_export.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "appdata/base64.h"
#include "appdata/test_project.h"
#include "base/exceptions.h"

namespace kv::appdata {
namespace {

using kv::test::ReadWholeFile;
using kv::test::WriteWholeFile;
using nlohmann::json;

class TableExport : public test::TProjectTest {
protected:
    TableExport() {
        Open();
        // Stored as the pages store it: HTML entities for & and ".
        Sql("INSERT INTO Buyers (ID, BuyerName, BuyerId, BuyerStreet, BuyerCity) VALUES "
            "(1, 'M&amp;M &quot;Nord&quot; GmbH', 'K1', 'Weg 1' || char(13, 10) || 'Hof', 'C:\\Daten\\'), "
            "(2, 'Gr' || char(252) || 'n, B' || char(228) || 'r & Co', 'K2', NULL, 'K' || char(246) || 'ln')");
    }
    // The rows of a CSV file as python3's csv module reads them, one line of JSON.
    json ReadWithPythonCsv(const std::filesystem::path& file) {
        const std::string script =
            "import csv, json, sys\n"
            "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
            "    print(json.dumps(list(csv.reader(f, strict=True))))\n";
        WriteWholeFile(Dir / "read.py", script);
        const std::string command = "python3 " + (Dir / "read.py").string() + " " + file.string();
        std::string output;
        if (FILE* pipe = popen(command.c_str(), "r")) {
            char buffer[4096];
            while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
            EXPECT_EQ(pclose(pipe), 0) << output;
        }
        return json::parse(output);
    }
};

TEST_F(TableExport, CsvBytesAndARealReader) {
    const auto file = Dir / "buyers.csv";
    ExportTableAsCSV(Db, file, "Buyers", "BuyerName,buyerid,Nonsense,BuyerStreet,BuyerCity", "");
    EXPECT_EQ(ReadWholeFile(file),
              "\xEF\xBB\xBF\"BuyerName\",\"buyerid\",\"BuyerStreet\",\"BuyerCity\"\r\n"
              "\"M&M \"\"Nord\"\" GmbH\",\"K1\",\"Weg 1\\nHof\",\"C:\\\\Daten\\\\\"\r\n"
              "\"Gr\xC3\xBCn, B\xC3\xA4r & Co\",\"K2\",\"\",\"K\xC3\xB6ln\"\r\n");
    EXPECT_EQ(ReadWithPythonCsv(file),
              json::parse(R"([["BuyerName","buyerid","BuyerStreet","BuyerCity"],)"
                          R"(["M&M \"Nord\" GmbH","K1","Weg 1\\nHof","C:\\\\Daten\\\\"],)"
                          "[\"Gr\xC3\xBCn, B\xC3\xA4r & Co\",\"K2\",\"\",\"K\xC3\xB6ln\"]]"));
}

TEST_F(TableExport, EveryTableReadsBackAsCsvAndJson) {
    Sql("INSERT INTO Products (ProductName, ProductId, ProductPrice) VALUES ('Schraube \"M4\"', 'P1', 1.5)");
    Sql("INSERT INTO Documents (DocumentNumber, DocumentAsXML) VALUES ('R1', '" + Base64EncodeString("<a>\xC3\xA4</a>") +
        "')");
    for (const char* table : {"Dashboards", "Units", "Taxes", "SellerSettings", "Buyers", "Products", "Documents",
                              "MailTemplates", "DocumentsTemplates", "DocumentReminders"}) {
        const auto csv = Dir / (std::string(table) + ".csv");
        const auto jsonFile = Dir / (std::string(table) + ".json");
        ExportTableAsCSV(Db, csv, table, "", "");
        ExportTableAsJSON(Db, jsonFile, table, "", "");
        const json rows = ReadWithPythonCsv(csv);
        const json objects = json::parse(ReadWholeFile(jsonFile));
        ASSERT_EQ(rows.size(), objects.size() + 1) << table;
        EXPECT_EQ(std::stoll(Sql(std::string("SELECT COUNT(*) FROM ") + table)), static_cast<long long>(objects.size()));
        for (std::size_t i = 0; i < objects.size(); ++i) EXPECT_EQ(rows[i + 1].size(), rows[0].size()) << table;
        const std::string bytes = ReadWholeFile(jsonFile);
        for (char c : bytes) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << table;
    }
    const json documents = ReadWithPythonCsv(Dir / "Documents.csv");
    const auto xmlColumn = std::find(documents[0].begin(), documents[0].end(), "DocumentAsXML") - documents[0].begin();
    EXPECT_EQ(documents[1][xmlColumn], "<a>\xC3\xA4</a>");
    EXPECT_EQ(json::parse(ReadWholeFile(Dir / "Documents.json"))[0]["DocumentAsXML"], "<a>\xC3\xA4</a>");
}

TEST_F(TableExport, EmptyTableAndChosenRows) {
    const auto csv = Dir / "empty.csv";
    const auto jsonFile = Dir / "empty.json";
    ExportTableAsCSV(Db, csv, "DocumentsTemplates", "", "");
    ExportTableAsJSON(Db, jsonFile, "DocumentsTemplates", "", "");
    EXPECT_EQ(ReadWholeFile(csv),
              "\xEF\xBB\xBF\"ID\",\"DocumentTemplateName\",\"DocumentType\",\"DocumentTemplate\"\r\n");
    EXPECT_EQ(ReadWholeFile(jsonFile), "[]");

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
    EXPECT_ANY_THROW(ExportTableAsCSV(Db, csv, "Buyers", "Nonsense", ""));
    EXPECT_EQ(ReadWholeFile(csv), "earlier export");
    EXPECT_EQ(ReadWholeFile(jsonFile), "earlier export");
    EXPECT_THROW(ExportTableAsCSV(Db, Dir / "missing" / "x.csv", "Buyers", "", ""), base::EFCreateError);
}

}  // namespace
}  // namespace kv::appdata
