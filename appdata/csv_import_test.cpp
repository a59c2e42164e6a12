// Tests of the CSV import of buyers and products that the import pages post, in one transaction.
#include "appdata/csv_import.h"

#include "appdata/base64.h"
#include "appdata/test_project.h"

namespace kv::appdata {
namespace {

using base::TStringList;

// Positions of the Buyers and Products columns (without ID and iLastUpdate), as the import page
// sends them.
constexpr int kBuyerActive = 0, kBuyerName = 1, kBuyerId = 3, kBuyerEmail = 10, kBuyerStreet = 11,
              kBuyerCity = 14, kBuyerCountry = 16;
// The numbers follow the column order of the table, so a column added in front of one of them
// shifts it, and the tests would then feed their cells to the wrong column.
constexpr int kProductId = 0, kProductName = 1, kProductUnit = 4, kProductPrice = 5, kProductTax = 6;

// A test builds the posted form with Form or ProductForm, runs the import on it, and reads the
// table back as one string through Buyers or Products. The member "table" must name the imported
// table before Form runs, because Form counts that table's columns.
class CsvImport : public test::TProjectTest {
protected:
    // gtest creates a new fixture object for each test, so Open runs before every test body and
    // "table" starts as "Buyers" again.
    CsvImport() { Open(); }

    // The form of the import page: file bytes, choices, and table column position -> file column.
    TStringList Form(const std::string& file, std::vector<std::pair<int, std::string>> assignments,
                     const std::string& separator = ";", const std::string& dups = "DupsImport",
                     const std::string& encoding = "utf-8") {
        // Base64 lets line breaks, quotes, NULs and bytes that are not UTF-8 travel unchanged
        // inside a name=value entry.
        TStringList form{"filecontentBASE64=" + Base64EncodeString(file), "CSVEncoding=" + encoding,
                         "CSVLineBreak=CRLF", "CSVSeparator=" + separator, "CSVDups=" + dups};
        // As the page posts it: every column position, those without a file column empty.
        auto assignTo = std::make_shared<TStringList>();
        // The count comes from the member "table", not from an argument, so a form for products
        // needs it switched first.
        const int positions = static_cast<int>(Db.GetFieldNames(table).size()) - 1;
        for (int position = 0; position < positions; ++position) assignTo->Add(std::to_string(position) + "=");
        for (const auto& [position, column] : assignments) {
            // A given position replaces its empty entry, so {kBuyerName, "0"} turns "1=" into
            // "1=0" and no position occurs twice. A position beyond the prepared ones, such as
            // 999, is appended, which lets a test post an entry the table has no column for.
            const int at = assignTo->IndexOfName(std::to_string(position));
            if (at >= 0)
                (*assignTo)[at] = std::to_string(position) + "=" + column;
            else
                assignTo->Add(std::to_string(position) + "=" + column);
        }
        // ReadAssignments looks the nested list up under the name "assignTo[]"; under another name
        // it would find no assignments, and the import would stop for want of a name column.
        form.AddNested("assignTo[]=assignTo[]", assignTo);
        return form;
    }
    // Switches "table" only while Form counts the columns, then sets it back, so a test can build
    // product and buyer forms in turn.
    TStringList ProductForm(const std::string& file, std::vector<std::pair<int, std::string>> assignments,
                            const std::string& separator = ";") {
        table = "Products";
        TStringList form = Form(file, std::move(assignments), separator);
        table = "Buyers";
        return form;
    }
    // Decides only whose columns Form counts. Which table is written depends on the import
    // function the test calls.
    std::string table = "Buyers";
    // Takes an SQL expression that yields one text per row and joins the rows with "|" by ID. A
    // NULL inside a || chain makes the whole text NULL, and group_concat leaves such a row out, so
    // columns that may be NULL need ifnull.
    std::string Buyers(const std::string& columns) {
        return Sql("SELECT group_concat(row, '|') FROM (SELECT " + columns + " AS row FROM Buyers ORDER BY ID)");
    }
    std::string Products(const std::string& columns) {
        return Sql("SELECT group_concat(row, '|') FROM (SELECT " + columns + " AS row FROM Products ORDER BY ID)");
    }
};

TEST_F(CsvImport, BuyersWithDefaultsAndSpreadsheetQuoting) {
    // Literals are split after some hex escapes, as in "\x9F" "e", because the escape would
    // otherwise take the following e as another hex digit.
    const std::string file =
        "\xEF\xBB\xBFName;Nr;Ort;Land;Stra\xC3\x9F" "e\r\n"
        "\"M\xC3\xBCller; S\xC3\xB6hne\";;Wien;\xC3\x96sterreich;\"Ring 1\r\nHof\"\r\n"
        "Dupont & Fils;;Paris;Frankreich;\r\n"
        "\"Say \"\"Hi\"\" AG\";K-9;Bern;schweiz\r\n"
        "Kurz\r\n"
        "Fremd;;Lyon;fr;x\r\n";
    std::string message;
    ASSERT_TRUE(ImportBuyersCSV(Form(file, {{kBuyerName, "0"}, {kBuyerId, "1"}, {kBuyerCity, "2"},
                                            {kBuyerCountry, "3"}, {kBuyerStreet, "4"}, {kBuyerEmail, ""}}),
                                message));
    // The count is of records, not of lines: the quoted line break spreads the five buyers and the
    // header over seven lines.
    EXPECT_EQ(message, "Es wurden 5 Kunden importiert.") << message;
    // Two rows without number get consecutive numbers; values are stored as the forms store them.
    EXPECT_EQ(Buyers("BuyerName || ';' || BuyerId || ';' || ifnull(BuyerCity, 'NULL') || ';' || BuyerCountry || ';' || "
                     "ifnull(BuyerStreet, 'NULL')"),
              "M\xC3\xBCller; S\xC3\xB6hne;1;Wien;AT;Ring 1\r\nHof|"
              "Dupont &amp; Fils;2;Paris;FR;NULL|"
              "Say &quot;Hi&quot; AG;K-9;Bern;CH;NULL|"
              "Kurz;4;NULL;DE;NULL|"
              "Fremd;5;Lyon;FR;x");
    // The first 12 characters are the first row and its "|": 1, 0088, FC, 58 and 30 make 11.
    // Including the "|" shows that nothing follows the 30.
    EXPECT_EQ(Buyers("BuyerActive || BuyerLegalOrgtype || BuyerTaxRegtype || BuyerPaymentTypecode || "
                     "BuyerPaymentDueDays")
                  .substr(0, 12),
              "10088FC5830|");
}

// "Neu" finds K-1 and changes row 7, while "Anders" has no number and becomes a new row. It gets
// 10 because 9 is already the number of row 8.
TEST_F(CsvImport, NumbersOfExistingRowsUpdateThemInPlace) {
    // BuyerActive is 0 in row 7 because a new row would get 1: if the update filled in defaults,
    // the 0 would be lost.
    Sql("INSERT INTO Buyers (ID, BuyerName, BuyerId, BuyerCity, BuyerEmailAdd, BuyerActive) VALUES "
        "(7, 'Alt', 'K-1', 'Bonn', 'alt@example.org', 0), (8, 'Zwei', '9', 'Ulm', '', 1)");
    Sql("INSERT INTO Documents (DocumentNumber, DocumentBuyersID) VALUES ('R1', 7)");
    std::string message;
    ASSERT_TRUE(ImportBuyersCSV(Form("Name,Nr,Ort\r\nNeu,K-1,K\xC3\xB6ln\r\nAnders,,Hamm\r\n",
                                     {{kBuyerName, "0"}, {kBuyerId, "1"}, {kBuyerCity, "2"}}, ","),
                                message))
        << message;
    // Updated and inserted rows both count, here one of each.
    EXPECT_EQ(message, "Es wurden 2 Kunden importiert.");
    // Same ID, so the document still points at its buyer; columns the file does not carry stay.
    EXPECT_EQ(Buyers("ID || ';' || BuyerName || ';' || BuyerId || ';' || BuyerCity || ';' || "
                     "ifnull(BuyerEmailAdd, '') || ';' || BuyerActive"),
              "7;Neu;K-1;K\xC3\xB6ln;alt@example.org;0|8;Zwei;9;Ulm;;1|9;Anders;10;Hamm;;1");
    EXPECT_EQ(Sql("SELECT BuyerName FROM Buyers JOIN Documents ON DocumentBuyersID = Buyers.ID"), "Neu");
}

TEST_F(CsvImport, ReimportChangesOnlyTheCellsTheFileFills) {
    // Price, tax and unit all differ from the defaults of a new product, so a default written over
    // a stored value would show.
    Sql("INSERT INTO Products (ID, ProductId, ProductName, ProductPrice, ProductTaxes_Name, ProductUnitCode) "
        "VALUES (3, 'A-1', 'Alt', 24.95, 'VAT7', 'KGM')");
    // The 14 days and AT likewise differ from the buyer defaults 30 and DE.
    Sql("INSERT INTO Buyers (ID, BuyerName, BuyerId, BuyerPaymentDueDays, BuyerinternalCustomerId, BuyerCountry) "
        "VALUES (5, 'Alt', 'K-5', '14', 'INT-77', 'AT')");
    std::string message;
    // The price column is assigned but its cell is empty. CellsOf drops empty cells, so the update
    // carries only the ID, number and name, and 24.95 stays.
    ASSERT_TRUE(ImportProductsCSV(ProductForm("Nr;Name;Preis\r\nA-1;Neu;\r\n", {{kProductId, "0"}, {kProductName, "1"},
                                                                              {kProductPrice, "2"}}),
                                  message))
        << message;
    EXPECT_EQ(Products("ID || ';' || ProductId || ';' || ProductName || ';' || ProductPrice || ';' || "
                       "ProductTaxes_Name || ';' || ProductUnitCode"),
              "3;A-1;Neu;24.95;VAT7;KGM");
    ASSERT_TRUE(ImportBuyersCSV(Form("Nr;Name;Land\r\nK-5;Neu & Co;\r\n", {{kBuyerId, "0"}, {kBuyerName, "1"},
                                                                          {kBuyerCountry, "2"}}),
                                message))
        << message;
    // The name comes back HTML-encoded, as SanitizeRequestValue leaves it, while the empty country
    // cell keeps AT.
    EXPECT_EQ(Buyers("ID || ';' || BuyerName || ';' || BuyerPaymentDueDays || ';' || BuyerinternalCustomerId || ';' || "
                     "BuyerCountry"),
              "5;Neu &amp; Co;14;INT-77;AT");
}

TEST_F(CsvImport, AByteOrderMarkOutranksThePagesEncoding) {
    std::u16string text = u"Name\r\nM\u00FCller\r\nSt\u00F6ber\r\n";
    std::string file = "\xFF\xFE";
    // The low byte goes first, to match the little-endian mark FF FE.
    for (char16_t unit : text) file += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    std::string message;
    // The form says UTF-8 although the file is UTF-16; only the mark can lead to the right
    // reading.
    ASSERT_TRUE(ImportBuyersCSV(Form(file, {{kBuyerName, "0"}}, ";", "DupsImport", "UTF-8"), message));
    EXPECT_EQ(message, "Es wurden 2 Kunden importiert.");
    EXPECT_EQ(Buyers("BuyerName"), "M\xC3\xBCller|St\xC3\xB6" "ber");
}

TEST_F(CsvImport, CountriesByNameOrCodeAndUnknownOnesStopTheImport) {
    std::string message;
    // The rows mix German and English names with two- and three-letter codes in lower case. Row G
    // has no country: NormaliseBuyer returns early and FillBuyerDefaults puts in DE, whereas row H
    // gets DE from its name.
    ASSERT_TRUE(ImportBuyersCSV(Form("Name;Land\r\nA;Frankreich\r\nB;France\r\nC;fra\r\nD;nl\r\nE;"
                                     "Vereinigte Staaten\r\nF;\xC3\x96sterreich\r\nG;\r\nH;Deutschland\r\n",
                                     {{kBuyerName, "0"}, {kBuyerCountry, "1"}}),
                                message))
        << message;
    EXPECT_EQ(Buyers("BuyerCountry"), "FR|FR|FR|NL|US|AT|DE|DE");
    // Empties the table so that the count at the end can be zero only if the failed import left
    // nothing behind.
    Sql("DELETE FROM Buyers");
    EXPECT_FALSE(ImportBuyersCSV(Form("Name;Land\r\nA;Frankreich\r\nB;Atlantis\r\n", {{kBuyerName, "0"}, {kBuyerCountry, "1"}}),
                                 message));
    // Atlantis is in the record with index 2, and ImportRecords passes index + 1, hence "Zeile 3".
    EXPECT_EQ(message, "Der Import der Kunden ist fehlgeschlagen: Zeile 3: das Land \"Atlantis\" ist unbekannt. Geben "
                       "Sie den Namen oder den zweistelligen Code (ISO 3166) an.");
    // Row A was valid and came before the failure; the transaction, left without Commit, takes it
    // back.
    EXPECT_EQ(Count("Buyers"), 0);
}

TEST_F(CsvImport, DuplicateNamesAreSkippedWhenAsked) {
    Sql("INSERT INTO Buyers (BuyerName, BuyerId) VALUES ('Meier', 'K1')");
    std::string message;
    // No number column is assigned, so the name alone decides: Meier is skipped and not counted,
    // Huber is stored.
    ASSERT_TRUE(ImportBuyersCSV(Form("Name\r\nMeier\r\nHuber\r\n", {{kBuyerName, "0"}}, ";", "DupsIgnore"), message));
    EXPECT_EQ(message, "Es wurden 1 Kunden importiert.");
    EXPECT_EQ(Buyers("BuyerName"), "Meier|Huber");
    // With the form's default "DupsImport" the name is not checked, and without a number the row
    // is inserted as a second Meier.
    ASSERT_TRUE(ImportBuyersCSV(Form("Name\r\nMeier\r\n", {{kBuyerName, "0"}}), message));
    EXPECT_EQ(Buyers("BuyerName"), "Meier|Huber|Meier");
}

// Skipping known names keeps a file from adding a second "Meier", and from changing the row of a
// known name through its number: a re-imported file changes nothing of the rows it names.
TEST_F(CsvImport, SkippingKnownNamesLeavesTheirRowsAsTheyAreWhateverTheirNumber) {
    Sql("INSERT INTO Buyers (ID, BuyerName, BuyerId, BuyerCity) VALUES (4, 'Meier', 'K-4', 'Kiel'), (5, 'Huber', 'K-5', 'Ulm')");
    // The byte FC is a Windows-1252 letter, so both imports of this file choose "ansi".
    const std::string file = "Name;Nr;Ort\r\nMeier;K-4;L\xFC" "beck\r\nHuber;K-5;Ulm\r\nMeier;;Hamm\r\nHuber AG;K-5;Bonn\r\n";
    const std::vector<std::pair<int, std::string>> columns = {{kBuyerName, "0"}, {kBuyerId, "1"}, {kBuyerCity, "2"}};
    std::string message;
    ASSERT_TRUE(ImportBuyersCSV(Form(file, columns, ";", "DupsIgnore", "ansi"), message)) << message;
    EXPECT_EQ(message, "Es wurden 1 Kunden importiert.") << "only the new name, which renames K-5";
    // Both Meier lines and the Huber line are skipped by name, so Kiel stays and the line without
    // a number adds no row. "Huber AG" is not in the table yet, passes the check, and its number
    // K-5 then updates row 5.
    EXPECT_EQ(Buyers("ID || ';' || BuyerName || ';' || BuyerId || ';' || BuyerCity"), "4;Meier;K-4;Kiel|5;Huber AG;K-5;Bonn");
    // Without skipping, the numbers name the rows the file changes.
    ASSERT_TRUE(ImportBuyersCSV(Form(file, columns, ";", "DupsImport", "ansi"), message)) << message;
    EXPECT_EQ(Buyers("ID || ';' || BuyerName || ';' || BuyerId || ';' || BuyerCity"),
              "4;Meier;K-4;L\xC3\xBC" "beck|5;Huber AG;K-5;Bonn|6;Meier;6;Hamm");
}

// A UTF-8 file is read as UTF-8 or not at all: a line in another encoding, or a NUL, stops the import
// before anything is stored, and the message names the lines.
TEST_F(CsvImport, LinesThatAreNotUTF8OrHoldANulStopTheImportByNumber) {
    const std::string notUTF8 =
        ": der Text ist kein g\xC3\xBCltiges UTF-8. Speichern Sie die Datei ganz als UTF-8, oder w\xC3\xA4hlen "
        "Sie die Kodierung, in der sie gespeichert ist.";
    struct Case {
        const char* name;
        std::string file;
        const char* encoding;
        std::string message;
    } cases[] = {
        {"one line in Windows-1252", "Name\r\nM\xC3\xBCller\r\nSt\xF6" "ber\r\nSchmidt\r\n", "utf-8",
         "Der Import der Kunden ist fehlgeschlagen: Zeile 3" + notUTF8},
        {"three lines, after a byte-order mark", "\xEF\xBB\xBFName\r\nM\xFCller\r\nK\xC3\xB6ln\r\n\xC4\r\nx\r\n\xE9\r\n", "ansi",
         "Der Import der Kunden ist fehlgeschlagen: Zeilen 2, 4 und 6" + notUTF8},
        {"a NUL in UTF-8", std::string("Name\r\nM\xC3\xBCller\r\nNa\0me\r\n", 22), "utf-8",
         "Der Import der Kunden ist fehlgeschlagen: Zeile 3: ein Nullzeichen (NUL) steht im Text."},
        {"a NUL in Windows-1252", std::string("Name\r\nNa\0me\r\n", 13), "ansi",
         "Der Import der Kunden ist fehlgeschlagen: Zeile 2: ein Nullzeichen (NUL) steht im Text."},
    };
    for (const auto& c : cases) {
        std::string message;
        EXPECT_FALSE(ImportBuyersCSV(Form(c.file, {{kBuyerName, "0"}}, ";", "DupsImport", c.encoding), message)) << c.name;
        EXPECT_EQ(message, c.message) << c.name;
        EXPECT_EQ(Count("Buyers"), 0) << c.name;
    }
    // Of many such lines the message names the first ten and the count: it stays a message to read.
    auto fileWithBadLines = [](int bad) {
        std::string file = "Name\r\nM\xC3\xBCller\r\n";
        for (int i = 0; i < bad; ++i) file += "St\xF6" "ber\r\n";
        return file;
    };
    // Ten bad lines are the most that are all named; from eleven on the rest is counted, as in
    // 200000 - 10 = 199990.
    const std::pair<int, std::string> many[] = {
        {10, "Zeilen 3, 4, 5, 6, 7, 8, 9, 10, 11 und 12"},
        {11, "Zeilen 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 und 1 weitere (insgesamt 11)"},
        {200000, "Zeilen 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 und 199990 weitere (insgesamt 200000)"},
    };
    for (const auto& [bad, lines] : many) {
        std::string message;
        EXPECT_FALSE(ImportBuyersCSV(Form(fileWithBadLines(bad), {{kBuyerName, "0"}}), message)) << bad;
        EXPECT_EQ(message, "Der Import der Kunden ist fehlgeschlagen: " + lines + notUTF8) << bad;
    }
    EXPECT_EQ(Count("Buyers"), 0);
    // A file without any UTF-8 character is a Windows-1252 file, read as one.
    std::string message;
    ASSERT_TRUE(ImportBuyersCSV(Form("Name\r\nSt\xF6" "ber\r\n", {{kBuyerName, "0"}}), message)) << message;
    EXPECT_EQ(Buyers("BuyerName"), "St\xC3\xB6" "ber");
}

TEST_F(CsvImport, ProductsWithUnitsTaxesAndGermanPrices) {
    // Set by hand because ProductForm has no parameter for the encoding, and this file needs
    // "ansi".
    table = "Products";
    const std::string ansiFile = "Nr\tName\tEinheit\tPreis\tSteuer\r\n"
                                 "P1\tSchraube\tSt\xFC" "ck\t12,50\t\r\n"
                                 "\tMutter\tFass\t1.234,50\tVAT7\r\n"
                                 "P3\tScheibe\t\t\t\r\n";
    std::string message;
    // The separator is a backslash and a t, as the page sends it; CsvSeparatorFromParam turns it
    // into a tab.
    ASSERT_TRUE(ImportProductsCSV(Form(ansiFile,
                                       {{kProductId, "0"}, {kProductName, "1"}, {kProductUnit, "2"},
                                        {kProductPrice, "3"}, {kProductTax, "4"}},
                                       "\\t", "DupsImport", "ansi"),
                                  message))
        << message;
    const std::string standardTax = Sql("SELECT TaxName FROM Taxes WHERE TaxCategory='S' ORDER BY ID LIMIT 1");
    // With no tax of category S, FillProductDefaults would fall back to VAT19, and the comparison
    // below would expect an empty name instead.
    ASSERT_FALSE(standardTax.empty());
    // The unit name of P1 is looked up and becomes H87, while "Fass" is not found and stays as
    // written. "1.234,50" is stored as 1234.50 and read back as the number 1234.5; in the same way
    // the default 0.00 reads as 0.0.
    EXPECT_EQ(Products("ProductId || ';' || ProductName || ';' || ProductUnitCode || ';' || ProductPrice || ';' || "
                       "ProductTaxes_Name"),
              "P1;Schraube;H87;12.5;" + standardTax + "|2;Mutter;Fass;1234.5;VAT7|P3;Scheibe;H87;0.0;" + standardTax);
}

TEST_F(CsvImport, FailuresStoreNothing) {
    // The trigger refuses the second of three rows, so one row has already been inserted when the
    // import fails.
    Sql("CREATE TRIGGER refuse BEFORE INSERT ON Buyers WHEN NEW.BuyerName = 'Boom' "
        "BEGIN SELECT RAISE(ABORT, 'Zeile abgelehnt'); END");
    // The message is only the start of the expected text, which leaves the wording of the database
    // error open.
    struct Case {
        const char* name;
        TStringList form;
        const char* message;
    } cases[] = {
        {"database error mid-file", Form("Name\r\nErster\r\nBoom\r\nLetzter\r\n", {{kBuyerName, "0"}}),
         "Der Import der Kunden ist fehlgeschlagen: "},
        {"unclosed quote", Form("Name\r\nErster\r\n\"offen\r\n", {{kBuyerName, "0"}}),
         "Der Import der Kunden ist fehlgeschlagen: Zeile 3"},
        {"no file", TStringList{"CSVSeparator=;"}, "Der Import der Kunden ist fehlgeschlagen: No file content"},
        {"nothing left of damaged Base64", TStringList{"filecontentBASE64=%%%", "CSVSeparator=;"},
         "Der Import der Kunden ist fehlgeschlagen: No file content"},
        {"no column for the name", Form("Name;Ort\r\nA;B\r\n", {{kBuyerCity, "1"}}),
         "Der Import der Kunden ist fehlgeschlagen: Dem Feld BuyerName ist keine Spalte der Datei zugeordnet"},
        {"empty separator", Form("Name\r\nA\r\n", {{kBuyerName, "0"}}, ""),
         "Der Import der Kunden ist fehlgeschlagen: Es ist kein Trennzeichen angegeben"},
    };
    for (auto& c : cases) {
        std::string message;
        EXPECT_FALSE(ImportBuyersCSV(c.form, message)) << c.name;
        // rfind with position 0 can match only at the very start, so this tests for a prefix.
        EXPECT_EQ(message.rfind(c.message, 0), 0u) << c.name << ": " << message;
        EXPECT_EQ(Count("Buyers"), 0) << c.name;
    }
    // The transaction is over: the next import works.
    std::string message;
    // A file with only a header succeeds with 0 rows, since ImportRecords starts at the second
    // record.
    EXPECT_TRUE(ImportBuyersCSV(Form("Name\r\n", {{kBuyerName, "0"}}), message));
    EXPECT_EQ(message, "Es wurden 0 Kunden importiert.");
}

TEST_F(CsvImport, AssignmentsOutsideTheTableOrTheLineAreEmpty) {
    std::string message;
    // Each assignment but the name fails in its own way: file column 5 is beyond the record, "x"
    // and "nil" are no numbers, and position 999 is beyond the table. All are passed over without
    // an error.
    ASSERT_TRUE(ImportBuyersCSV(Form("a;b\r\nName;x\r\n",
                                     {{kBuyerName, "0"}, {kBuyerCity, "5"}, {kBuyerStreet, "x"}, {999, "1"},
                                      {kBuyerActive, "nil"}}),
                                message))
        << message;
    // The city and street stay NULL, and BuyerActive gets its default 1 because "nil" fed it
    // nothing.
    EXPECT_EQ(Buyers("BuyerName || ';' || ifnull(BuyerCity, 'NULL') || ';' || ifnull(BuyerStreet, 'NULL') || ';' || "
                     "BuyerActive"),
              "Name;NULL;NULL;1");
}

}  // namespace
}  // namespace kv::appdata
