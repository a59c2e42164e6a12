// Tests of the application database of one project file: opening, creating its tables and filling lookups.
#include "appdata/db_handler.h"

#include <nlohmann/json.hpp>

#include "appdata/base64.h"
#include "appdata/test_project.h"
#include "base/message_box.h"

namespace kv::appdata {
namespace {

using base::TStringList;

// Checks the application database by letting the handler work on a project file and then reading
// the stored rows back with plain SQL. Db is the handler under test, while Sql and Count look at
// the file itself, so a wrong return value and a wrong row show up separately. Open creates
// missing tables and fills empty lookups; tests about files with earlier contents therefore run
// their SQL before Open or between Close and Open. Rows are passed as lists of Name=Value entries,
// where ID=0 asks for a new row.
class DbHandler : public test::TProjectTest {};

TEST_F(DbHandler, NewProjectGetsSchemaTriggersAndDefaultRows) {
    Open();
    // Sorting sqlite_master by rowid gives the order of creation, so this list must follow the
    // order of ProjectTables. SQLite adds sqlite_sequence itself for AUTOINCREMENT, hence the
    // filter.
    EXPECT_EQ(Sql("SELECT group_concat(name, ',') FROM (SELECT name FROM "
                  "sqlite_master WHERE type='table' AND name<>"
                  "'sqlite_sequence' ORDER BY rowid)"),
              "Dashboards,Units,Taxes,SellerSettings,Buyers,Products,Documents,"
              "MailTemplates,DocumentsTemplates,"
              "DocumentReminders");
    // One trigger for each name in LastUpdateTables; the other tables have no iLastUpdate column
    // to guard.
    EXPECT_EQ(Sql("SELECT group_concat(name, ',') FROM (SELECT name FROM "
                  "sqlite_master WHERE type='trigger' ORDER BY name)"),
              "Buyers__iLastUpdateTrigger,Documents__iLastUpdateTrigger,Products_"
              "_iLastUpdateTrigger,"
              "SellerSettings__iLastUpdateTrigger");
    // Ten tables with one ordinary index each, plus the unique indexes of Buyers, Products and
    // Documents, make 13.
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND "
                  "name NOT LIKE 'sqlite_autoindex%'"),
              "13");
    // "CREATE " is seven characters long, so UNIQUE at offset 7 proves the kind of index and not
    // just a name containing the word.
    EXPECT_EQ(Sql("SELECT sql FROM sqlite_master WHERE name='BuyersBuyerIdindex'").find("UNIQUE"), 7u);
    EXPECT_EQ(Count("Taxes"), 5);
    EXPECT_EQ(Count("Units"), 12);
    EXPECT_EQ(Count("DocumentReminders"), 7);
    EXPECT_EQ(Sql("SELECT UnitCodeName FROM Units WHERE UnitCode='H87'"), "Stück");
    // Sql yields the first row only, so descending order picks the tax inserted last.
    EXPECT_EQ(Sql("SELECT TaxName || '|' || TaxCategory || '|' || TaxRate FROM "
                  "Taxes ORDER BY ID DESC"),
              "Reverse Charge|AE|0.0");
    // The default rows give only level and description; active 1, charge 0.0 and 10 days come from
    // the column defaults.
    EXPECT_EQ(Sql("SELECT ReminderLevel || '|' || ReminderDescription || '|' || "
                  "ReminderActive || '|' || ReminderCharge "
                  "|| '|' || ReminderDays FROM DocumentReminders WHERE "
                  "ReminderLevel='Reminder1'"),
              "Reminder1|Mahnstufe 1|1|0.0|10");

    // Mail templates: one row per valid Type_State.txt, sorted by name; BOM
    // dropped; 1252 bytes read.
    EXPECT_EQ(Count("MailTemplates"), 2);
    // Invoice sorts before Offer, so it must have the lowest ID.
    EXPECT_EQ(Sql("SELECT DocumentType || '_' || DocumentState FROM "
                  "MailTemplates ORDER BY ID"),
              "Invoice_Open");
    // The template column holds Base64 text around a JSON object, so two decodings are needed
    // before the body can be compared.
    auto body = nlohmann::json::parse(
        Base64DecodeString(Sql("SELECT DocumentTemplate FROM MailTemplates ORDER BY ID")));
    EXPECT_EQ(body["Mailbody"], "Sehr geehrte Damen und Herren,\r\nGrüße");
    body =
        nlohmann::json::parse(Base64DecodeString(Sql("SELECT DocumentTemplate FROM MailTemplates WHERE "
                                                     "DocumentType='Offer'")));
    EXPECT_EQ(body["Mailbody"], "Angebot ü");
}

TEST_F(DbHandler, ReopeningKeepsRowsAndRefillsOnlyEmptyTables) {
    Open();
    Close();
    Sql("DELETE FROM Units");
    // One row is left on purpose: a table counts as filled as soon as it has any row, so the other
    // four default taxes must not return.
    Sql("DELETE FROM Taxes WHERE TaxName<>'VAT19'");
    Sql("INSERT INTO Buyers (BuyerName) VALUES ('Kunde')");
    Open();
    EXPECT_EQ(Count("Units"), 12);
    EXPECT_EQ(Count("Taxes"), 1);
    EXPECT_EQ(Count("DocumentReminders"), 7);
    EXPECT_EQ(Count("MailTemplates"), 2);
    EXPECT_EQ(Count("Buyers"), 1);
}

TEST_F(DbHandler, OlderProjectFileKeepsItsRowsAndGetsWhatIsMissing) {
    // A file of an older version: only some tables, some of them with fewer
    // columns.
    Sql("CREATE TABLE Buyers (ID INTEGER PRIMARY KEY AUTOINCREMENT, iLastUpdate "
        "DATETIME DEFAULT CURRENT_TIMESTAMP, "
        "BuyerName TEXT COLLATE NOCASE, BuyerId TEXT COLLATE NOCASE)");
    Sql("INSERT INTO Buyers (BuyerName, BuyerId) VALUES ('Alte Kundin', 'K1'), "
        "('Alter Kunde', 'K2')");
    Sql("CREATE TABLE Taxes (ID INTEGER PRIMARY KEY AUTOINCREMENT, TaxName TEXT, "
        "TaxCategory TEXT, TaxRate REAL)");
    Sql("INSERT INTO Taxes (TaxName, TaxCategory, TaxRate) VALUES ('Eigene', "
        "'S', 16.0)");
    // Buyers and Taxes exist by now, so this Open has to add the eight other tables and leave the
    // rows of these two alone.
    Open();
    EXPECT_EQ(Sql("SELECT group_concat(BuyerName || '/' || BuyerId, ';') FROM Buyers"),
              "Alte Kundin/K1;Alter Kunde/K2");
    EXPECT_EQ(Count("Taxes"), 1);
    EXPECT_EQ(Count("Units"), 12);
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND "
                  "name<>'sqlite_sequence'"),
              "10");
    // The Buyers trigger is among the four, so triggers are also added to tables that were there
    // before.
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM sqlite_master WHERE type='trigger'"), "4");
    // The older Buyers table does not get the newer columns, and GetFieldNames leaves out
    // iLastUpdate although the table has it.
    EXPECT_EQ(Db.GetFieldNames("Buyers"), (TStringArray{"ID", "BuyerName", "BuyerId"}));
    // The taxes' exemption reason came later than any project: an older table gets it.
    EXPECT_EQ(Db.GetFieldNames("Taxes"),
              (TStringArray{"ID", "TaxName", "TaxCategory", "TaxRate", "TaxExemptionReason"}));
    // The added column is NULL in the old row, and NULL would turn the whole concatenation into
    // NULL without ifnull.
    EXPECT_EQ(Sql("SELECT TaxName || '|' || ifnull(TaxExemptionReason, '') FROM Taxes"), "Eigene|");
    // BuyerStreet has no column in this older table; the save must drop the entry instead of
    // failing.
    TStringList row{"ID=0", "BuyerName=Neu", "BuyerStreet=ignored"};
    // IDs 1 and 2 are taken and AUTOINCREMENT does not hand them out again, so the new row lies
    // above 2.
    EXPECT_GT(Db.SaveSettings(row, "Buyers"), 2);
    EXPECT_EQ(Count("Buyers"), 3);
}

TEST_F(DbHandler, ATableThatCannotBeCreatedIsReportedAndTheOpenGoesOn) {
    // An index of another table already carries the name of the Dashboards index.
    Sql("CREATE TABLE Other (x TEXT)");
    // Index names are unique across a whole SQLite database, so the statement that creates the
    // Dashboards index must fail.
    Sql("CREATE INDEX Dashboardsdashboardindex ON Other (x)");
    std::vector<std::string> boxes;
    // Collects the message boxes instead of showing them. The lambda holds a reference to the
    // local vector, so the presenter has to be reset before the test ends.
    base::SetMsgBoxPresenter([&boxes](const base::TMsgBoxRequest& request) {
        boxes.push_back(request.Caption + ": " + request.PlainText);
        return base::idOK;
    });
    Open();
    base::SetMsgBoxPresenter(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].starts_with("Kalvora: ")) << boxes[0];
    // The suffix is the one given with the table in its definition; Dashboards has " INIT 1".
    EXPECT_TRUE(boxes[0].ends_with(" INIT 1")) << boxes[0];
    // Only the index failed, yet the table is absent as well: table and indexes are created
    // together or not at all.
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM sqlite_master WHERE name='Dashboards'"), "0");
    EXPECT_EQ(Count("Units"), 12);
    // Nine project tables and Other make ten.
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM sqlite_master WHERE type='table' AND name<>'sqlite_sequence'"), "10");
}

TEST_F(DbHandler, TriggerRenewsOnlyBackwardTimeStamps) {
    Open();
    Sql("INSERT INTO Buyers (ID, iLastUpdate, BuyerName) VALUES (1, '2020-01-01 "
        "10:00:00', 'A')");
    // This update leaves iLastUpdate alone, so the new stamp equals the old one and the trigger
    // condition is false.
    Sql("UPDATE Buyers SET BuyerName='B' WHERE ID=1");
    EXPECT_EQ(Sql("SELECT iLastUpdate FROM Buyers WHERE ID=1"), "2020-01-01 10:00:00");
    // 2019 lies before the stored 2020, so the trigger overwrites the value with the current time.
    Sql("UPDATE Buyers SET iLastUpdate='2019-01-01 00:00:00' WHERE ID=1");
    // Stamps compare as text: year first, so any later moment sorts after "2025".
    EXPECT_GT(Sql("SELECT iLastUpdate FROM Buyers WHERE ID=1"), "2025");
}

TEST_F(DbHandler, ATakenUniqueNumberIsRefusedNeverReplaced) {
    Open();
    TStringList a{"ID=0", "ProductId=P1", "ProductName=Erstes"},
        b{"ID=0", "ProductId=P1", "ProductName=Zweites"};
    Db.SaveSettings(a, "Products");
    EXPECT_ANY_THROW(Db.SaveSettings(b, "Products"));
    TStringList other{"ID=0", "ProductId=P2", "ProductName=Anderes"};
    const std::int64_t otherID = Db.SaveSettings(other, "Products");
    // The ID is known, so this save is a change of the second product; moving it to the number of
    // the first must fail too.
    TStringList renumbered{"ID=" + std::to_string(otherID), "ProductId=P1"};
    EXPECT_ANY_THROW(Db.SaveSettings(renumbered, "Products"));
    // Both rows must come out of the refused saves unchanged, neither replaced nor renumbered.
    EXPECT_EQ(Sql("SELECT group_concat(ProductName || ProductId) FROM Products"), "ErstesP1,AnderesP2");
    // One buyer has no number and the other an empty one; the unique index on BuyerId must let
    // both in.
    TStringList c{"ID=0", "BuyerName=X"}, d{"ID=0", "BuyerName=Y", "BuyerId="};
    Db.SaveSettings(c, "Buyers");
    Db.SaveSettings(d, "Buyers");
    EXPECT_EQ(Count("Buyers"), 2);
}

TEST_F(DbHandler, SaveSettingsCases) {
    Open();
    // The name carries both kinds of quotes and SQL text, which must be stored as plain
    // characters. The iLastUpdate entry must not be taken over, and Unknown has no column.
    TStringList fresh{"ID=0", "BuyerName=O'Brien \"; DROP TABLE Buyers; --", "iLastUpdate=1999-01-01",
                      "Unknown=x"};
    fresh.AddNested("Nested[]=Nested[]", std::make_shared<TStringList>());
    std::int64_t id = Db.SaveSettings(fresh, "Buyers");
    EXPECT_GT(id, 0);
    // SaveSettings writes the new ID back into the list, so saving the same list again addresses
    // the same row.
    EXPECT_EQ(fresh.Values("ID"), std::to_string(id));
    EXPECT_EQ(Sql("SELECT BuyerName FROM Buyers WHERE ID=" + std::to_string(id)),
              "O'Brien \"; DROP TABLE Buyers; --");
    EXPECT_GT(Sql("SELECT iLastUpdate FROM Buyers"), "2025");

    // The key is matched without regard to case, and an ID not yet in the table is used for the
    // new row instead of being counted as a failed update.
    TStringList seven{"id=7", "BuyerName=Sieben", "BuyerId=K7"};
    EXPECT_EQ(Db.SaveSettings(seven, "Buyers"), 7);
    EXPECT_EQ(Sql("SELECT BuyerName FROM Buyers WHERE ID=7"), "Sieben");

    TStringList clash{"ID=0", "BuyerName=Doppelt", "BuyerId=K7"};
    // The last argument names a column whose value must not be taken yet. K7 belongs to row 7, so
    // the result is -1 and nothing is written.
    EXPECT_EQ(Db.SaveSettings(clash, "Buyers", false, "BuyerId"), -1);
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM Buyers WHERE BuyerName='Doppelt'"), "0");

    // The table name becomes part of the SQL text and cannot be bound as a value, so blanks and
    // semicolons in it are refused with an exception.
    EXPECT_THROW(Db.SaveSettings(seven, "Buyers; DROP TABLE Buyers"), EDbHandlerError);
}

TEST_F(DbHandler, SavingAKnownRowChangesItInPlace) {
    Open();
    Sql("INSERT INTO Products (ID, ProductId, ProductName, ProductPrice, ProductTaxes_Name, iLastUpdate) "
        "VALUES (4, 'P4', 'Alt', 24.95, 'VAT7', '2020-01-01 00:00:00')");
    // Only the name is given. Number, price and tax must survive, which a delete and insert under
    // the same ID would not ensure.
    TStringList form{"ID=4", "ProductName=Neu"};
    EXPECT_EQ(Db.SaveSettings(form, "Products"), 4);
    EXPECT_EQ(Sql("SELECT ProductId || ProductName || ProductPrice || ProductTaxes_Name FROM Products"),
              "P4Neu24.95VAT7");
    // The trigger stays quiet when the stamp is not set back, so the save itself has to write the
    // new time.
    EXPECT_GT(Sql("SELECT iLastUpdate FROM Products"), "2025");
    TStringList given{"ID=9", "ProductId=P9"};
    EXPECT_EQ(Db.SaveSettings(given, "Products"), 9);
    EXPECT_EQ(Count("Products"), 2);
}

TEST_F(DbHandler, ValuesWithNulBytesAreStoredAndFoundWhole) {
    Open();
    // The explicit length keeps the text after the NUL, where a plain C string would end at K. The
    // fourteenth byte is the closing NUL of the literal, so the value also ends in one.
    const std::string number("K\0' OR 1=1 --", 14);
    TStringList buyer{"ID=0", "BuyerName=Nul", "BuyerId=" + number};
    const std::int64_t id = Db.SaveSettings(buyer, "Buyers", false, "BuyerId");
    EXPECT_GT(id, 0);
    // A value cut at its first NUL would be looked up as K and not be found.
    EXPECT_EQ(Db.CountInTable("Buyers", "BuyerId", number), 1);
    EXPECT_EQ(Db.FindValueInTable("Buyers", "BuyerId", "BuyerName", number), "Nul");
    EXPECT_TRUE(Db.ValueInTableExists("Buyers", "BuyerId", number, "ID", "0"));
    // The list carries the ID of its own row by now, but the check on BuyerId still counts the
    // number as taken and answers -1.
    EXPECT_EQ(Db.SaveSettings(buyer, "Buyers", false, "BuyerId"), -1);
    EXPECT_TRUE(Db.SaveDocumentTemplate(number, "Invoice", "x"));
    // Name and type together identify a template, so the second save changes the row instead of
    // adding one.
    EXPECT_TRUE(Db.SaveDocumentTemplate(number, "Invoice", "y"));
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM DocumentsTemplates"), "1");
}

TEST_F(DbHandler, UpdateAndDuplicateReportOnlyTheirOwnRows) {
    Open();
    TStringList doc{"ID=0", "DocumentNumber=RE-1", "DocumentState=Open", "DocumentAsXML=eA=="};
    std::int64_t id = Db.SaveSettings(doc, "Documents");
    // Leaves a last inserted ID behind that the updates without a matching row must not return in
    // place of 0.
    TStringList other{"ID=0", "BuyerName=Later insert"};
    Db.SaveSettings(other, "Buyers");

    // Bogus has no column and is skipped; the known column is written and the ID comes back as the
    // sign of success.
    EXPECT_EQ(
        Db.UpdateSettings(TStringList{"ID=" + std::to_string(id), "DocumentSeen=1", "Bogus=1"}, "Documents"),
        id);
    EXPECT_EQ(Sql("SELECT DocumentSeen || DocumentState FROM Documents WHERE ID=" + std::to_string(id)),
              "1Open");
    EXPECT_EQ(Db.UpdateSettings(TStringList{"ID=999", "DocumentSeen=1"}, "Documents"), 0);
    EXPECT_EQ(Db.UpdateSettings(TStringList{"ID=abc", "DocumentSeen=1"}, "Documents"), 0);
    // With the unknown entry dropped nothing is left to set, which counts as no row changed.
    EXPECT_EQ(Db.UpdateSettings(TStringList{"ID=" + std::to_string(id), "Bogus=1"}, "Documents"), 0);

    std::int64_t copy = Db.DuplicateDocument(id, "Draft_RE-2");
    EXPECT_GT(copy, id);
    // The copy takes over state and XML; only the number is the one passed in.
    EXPECT_EQ(Sql("SELECT DocumentNumber || DocumentState || DocumentAsXML FROM "
                  "Documents WHERE ID=" +
                  std::to_string(copy)),
              "Draft_RE-2OpeneA==");
    EXPECT_EQ(Db.DuplicateDocument(999, "Draft_RE-3"), 0);

    // Blanks around the number are trimmed before the check, so " RE-1 " meets the RE-1 of the
    // first document and is refused.
    EXPECT_FALSE(Db.UpdateDocumentNumber(copy, " RE-1 "));
    EXPECT_TRUE(Db.UpdateDocumentNumber(copy, " RE-3 "));
    // A successful change of number also empties the stored XML.
    EXPECT_EQ(Sql("SELECT DocumentNumber || '|' || DocumentAsXML FROM Documents "
                  "WHERE ID=" +
                  std::to_string(copy)),
              "RE-3|");
}

TEST_F(DbHandler, RemovalConditionCannotWidenTheDelete) {
    Open();
    Sql("INSERT INTO Documents (ID, DocumentType, DocumentState, DocumentNumber) "
        "VALUES (1, 'Offer', 'Open', 'A-1'), "
        "(2, 'Offer', 'Open', 'A-2'), (3, 'Invoice', 'Open', 'R-1'), (4, "
        "'Invoice', 'Draft', 'Draft_R-2')");
    // The OR at the top level is the point here: appended without brackets to "ID=3 AND", it would
    // match both offers whatever ID was asked for.
    const std::string deletable =
        "DocumentType IN ('Invoice','CreditNote') AND "
        "DocumentState='Draft' OR DocumentType='Offer'";
    EXPECT_FALSE(Db.RemoveFromTable("Documents", 3, deletable));
    EXPECT_EQ(Count("Documents"), 4);
    EXPECT_TRUE(Db.RemoveFromTable("Documents", 4, deletable));
    // Offer 1 meets the condition and goes; offer 2 meets it as well but has another ID and stays.
    EXPECT_TRUE(Db.RemoveFromTable("Documents", 1, deletable));
    EXPECT_EQ(Sql("SELECT group_concat(ID) FROM Documents"), "2,3");
}

TEST_F(DbHandler, TransactionBracket) {
    Open();
    db::TDatabaseFromPoolClass* connection = nullptr;
    // Until Commit or Rollback the table routines share this connection, which is why both saves
    // below fall under the one rollback.
    Db.BeginTransaction(connection);
    TStringList a{"ID=0", "BuyerName=A"}, b{"ID=0", "BuyerName=B"};
    Db.SaveSettings(a, "Buyers");
    Db.SaveSettings(b, "Buyers");
    EXPECT_TRUE(Db.HasLockedDatabase());
    Db.Rollback(connection);
    EXPECT_FALSE(Db.HasLockedDatabase());
    // Rollback clears the caller's pointer, so the same variable can open the next bracket.
    EXPECT_EQ(connection, nullptr);
    EXPECT_EQ(Count("Buyers"), 0);

    Db.BeginTransaction(connection);
    // The list still carries the ID from the save that was rolled back; the row is inserted under
    // it, as with any ID the table does not know.
    Db.SaveSettings(a, "Buyers");
    Db.Commit(connection);
    EXPECT_EQ(Count("Buyers"), 1);
}

TEST_F(DbHandler, SaveSettingsArrayReplacesTheTable) {
    Open();
    TStringList form;
    // Builds the form as parallel arrays: one nested list per column, where entries at the same
    // position belong to the same row.
    for (const char* name : {"TaxName[]", "TaxRate[]", "TaxCategory[]"}) {
        auto values = std::make_shared<TStringList>();
        // A rate is a number, as every stored rate must be.
        const std::string prefix = std::string(name) == "TaxRate[]" ? "" : name;
        // The first entry has an empty index, giving "=TaxName[]0"; the following ones read
        // "1=TaxName[]1" and so on.
        for (int i = 0; i < 4; ++i)
            values->Add((i ? std::to_string(i) : std::string()) + "=" + prefix + std::to_string(i));
        form.AddNested(std::string(name) + "=" + name, values);
    }
    EXPECT_EQ(Db.SaveSettingsArray(form, "Taxes", true, {"TaxName[]", "TaxRate[]", "TaxCategory[]"}), 1);
    // The five default taxes are gone and the four rows of the form have taken their place.
    EXPECT_EQ(Count("Taxes"), 4);
    EXPECT_EQ(Sql("SELECT TaxName || TaxCategory FROM Taxes WHERE "
                  "TaxName='TaxName[]2'"),
              "TaxName[]2TaxCategory[]2");
}

TEST_F(DbHandler, RowsAsJson) {
    Open();
    EXPECT_EQ(Db.GetAllFromTableAsJSON("Documents", 0), "[]");
    // Quotes, a closing script tag and an umlaut are characters that could break JSON or a page it
    // is embedded in.
    TStringList doc{"ID=0", "DocumentNumber=RE-\"1\" </script> ä",
                    "DocumentAsXML=" + Base64EncodeString("<x>ü</x>")};
    std::int64_t id = Db.SaveSettings(doc, "Documents");
    // Nonsense is no column of the table and is left out, so each object has two members.
    std::string json = Db.GetAllFromTableAsJSON("Documents", id, "DocumentNumber,DocumentAsXML,Nonsense");
    // Umlauts must arrive as escapes: the text is pure ASCII without control characters. The cast
    // matters because char may be signed.
    for (char c : json) EXPECT_TRUE(static_cast<unsigned char>(c) < 128 && c >= ' ');
    auto rows = nlohmann::json::parse(json);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].size(), 2u);
    EXPECT_EQ(rows[0]["DocumentNumber"], "RE-\"1\" </script> ä");
    // The XML is stored as Base64 but handed out decoded.
    EXPECT_EQ(rows[0]["DocumentAsXML"], "<x>ü</x>");
    // ID 0 selects all rows, here the five default taxes.
    EXPECT_EQ(nlohmann::json::parse(Db.GetAllFromTableAsJSON("Taxes", 0)).size(), 5u);
}

TEST_F(DbHandler, LookupsAndCounts) {
    Open();
    Sql("INSERT INTO Buyers (ID, BuyerName, BuyerId) VALUES (5, 'A''s', 'K5')");
    Sql("INSERT INTO Dashboards (dashboard, settings) VALUES ('main', ''), "
        "('other', '{}')");
    EXPECT_EQ(Db.GetBuyerSetting("BuyerName", 5), "A's");
    EXPECT_EQ(Db.GetBuyerSetting("BuyerName", 6), "");
    EXPECT_EQ(Db.CountInTable("Buyers", "BuyerName", "A's"), 1);
    EXPECT_EQ(Db.CountInTable("Buyers", "BuyerId", TStringArray{"K5", "x') OR ('1'='1"}), 1);
    EXPECT_EQ(Db.GetHighestIdFromTable("Buyers"), 5);
    EXPECT_EQ(Db.FindValueInTable("Buyers", "BuyerId", "BuyerName", "K5"), "A's");
    // The last two arguments exclude one row, so a record can be checked against others: K5 in row
    // 5 counts when 6 is excluded, but not when 5 is.
    EXPECT_TRUE(Db.ValueInTableExists("Buyers", "BuyerId", "K5", "ID", "6"));
    EXPECT_FALSE(Db.ValueInTableExists("Buyers", "BuyerId", "K5", "ID", "5"));
    EXPECT_EQ(Db.GetReminderLevelCharge("Reminder9"), "0");
    Sql("UPDATE DocumentReminders SET ReminderCharge=10.5 WHERE "
        "ReminderLevel='Reminder2'");
    EXPECT_EQ(Db.GetReminderLevelCharge("Reminder2"), "10.50");
    // The days as the settings page stored them, typed with blanks or not at all.
    EXPECT_EQ(Db.GetReminderLevelDays("Reminder9"), "");
    EXPECT_EQ(Db.GetReminderLevelDays("Reminder1"), "10");
    // Pairs of the SQL literal stored and the text expected. Blanks are trimmed and 0 is a valid
    // number of days, while NULL, empty text, words and negative numbers give an empty result.
    for (const auto& [stored, days] : {std::pair{"' 14 '", "14"}, std::pair{"0", "0"}, std::pair{"NULL", ""},
                                       std::pair{"''", ""}, std::pair{"'zehn'", ""}, std::pair{"-3", ""}}) {
        Sql(std::string("UPDATE DocumentReminders SET ReminderDays=") + stored + " WHERE ReminderLevel='Reminder3'");
        EXPECT_EQ(Db.GetReminderLevelDays("Reminder3"), days) << stored;
    }
    std::string settings = "kept";
    // A dashboard with empty settings counts as found, but the caller's string keeps its earlier
    // value.
    EXPECT_TRUE(Db.LoadDashboard("main", settings));
    EXPECT_EQ(settings, "kept");
    EXPECT_TRUE(Db.LoadDashboard("other", settings));
    EXPECT_EQ(settings, "{}");
    EXPECT_FALSE(Db.LoadDashboard("none", settings));
    EXPECT_TRUE(Db.SaveDashboard("main", "{\"a\":1}"));
    EXPECT_EQ(Sql("SELECT COUNT(*) FROM Dashboards WHERE dashboard='main'"), "1");
    EXPECT_TRUE(Db.SaveDocumentTemplate("T", "Invoice", "abc"));
    EXPECT_TRUE(Db.SaveDocumentTemplate("T", "Invoice", "def"));
    EXPECT_EQ(nlohmann::json::parse(Db.GetDocumentTemplates("Invoice"))["data"].size(), 1u);
    EXPECT_EQ(Db.GetMailTemplateSetting("DocumentType", TStringArray{"DocumentType", "DocumentState"},
                                        TStringArray{"Offer", "Open"}),
              "Offer");
    Sql("INSERT INTO SellerSettings (CompanyName) VALUES ('M&amp;M &lt;GmbH&gt; &#228;')");
    // Passing true decodes the HTML entities of the stored values; false returns them as stored.
    EXPECT_EQ(Db.GetSellerSettings(true)->Values("CompanyName"), "M&M <GmbH> ä");
    EXPECT_EQ(Db.GetSellerSettings(false)->Values("CompanyName"), "M&amp;M &lt;GmbH&gt; &#228;");
    EXPECT_EQ(Db.GetSellerSetting("CompanyName"), "M&amp;M &lt;GmbH&gt; &#228;");
    EXPECT_TRUE(Db.DeleteRecord("Dashboards", "dashboard", "other"));
    // The result tells whether a row was really deleted, so the second call is false.
    EXPECT_FALSE(Db.DeleteRecord("Dashboards", "dashboard", "other"));
}

TEST_F(DbHandler, DateFunctionsInSql) {
    Open();
    db::TDatabaseFromPoolClass* connection = Db.GetDatabaseFromPool();
    // Day numbers count from 30.12.1899, which makes 45000 the 15.03.2023 and the half day noon.
    // Text that is no date gives 0.
    auto table = connection->Database()->GetTable(
        "SELECT DATETIMETOSTR('45000.5'), STRTODATE('15.03.2023'), "
        "STRTODATE('x'), DATETOSTR(STRTODATE('1.2.2024'))");
    EXPECT_EQ(table->FieldAsWideString(0), "15.03.2023 12:00:00");
    EXPECT_EQ(table->FieldAsInt64(1), 45000);
    EXPECT_EQ(table->FieldAsInt64(2), 0);
    EXPECT_EQ(table->FieldAsWideString(3), "01.02.2024");
    // Numbers that name no day of the years 1 to 9999 give NULL.
    auto outOfRange = connection->Database()->GetTable(
        "SELECT DATETOSTR('99999999999999999999'), TIMETOSTR('-9999999999999'), DATETIMETOSTR('-99999999999999999999.5'), "
        "DATETOSTR('" + std::string(400, '9') + "'), DATETOSTR(2958466), DATETOSTR(-693594), DATETOSTR(-693593)");
    // The first six values lie outside the range, including 2958466, the day after 31.12.9999, and
    // -693594, the day before 01.01.0001. The seventh is the first valid day.
    for (std::uint32_t i = 0; i < 6; ++i) EXPECT_TRUE(outOfRange->FieldIsNull(i)) << i;
    EXPECT_EQ(outOfRange->FieldAsWideString(6), "01.01.0001");
    Db.ReleaseDatabaseToPool(connection);
}

}  // namespace
}  // namespace kv::appdata
