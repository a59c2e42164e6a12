// Numbers posted past the pages, by every route that stores one and by the CSV import: a number out
// of its field's bounds is refused with the field's sentence and nothing is stored.
#include "appdata/number_bounds.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

#include "appdata/base64.h"
#include "appdata/document_test_project.h"
#include "appdata/document_values.h"

namespace kv::appdata {
namespace {

using base::SetStringsValue;
using base::TStringList;

// What a request can carry where the page sends a number: an exponent past every double, the text
// NaN, and 400 digits.
const std::string kHostileNumbers[] = {
    "1e400", "-1e400", "NaN", "Infinity", std::string(400, '9'), "1" + std::string(400, '0') + ".5"};

class StoredNumbers : public ::testing::Test {
protected:
    StoredNumbers() {
        project.AddSeller("R[Number]", "0");
        buyer = project.AddBuyer("Anna Berg", "Lindenweg 3", "50667", "Koeln", "14");
        project.AddProduct("P1", "Schraube", "1.5", "USt 19");
    }
    // Every row the routes below may write, to see that a refused post wrote nothing.
    std::string Stored() {
        std::string all;
        for (const char* table :
             {"SellerSettings", "Taxes", "DocumentReminders", "Buyers", "Products", "Documents"})
            all += project.Db->GetAllFromTableAsJSON(table, 0) + "\n";
        return all;
    }
    std::int64_t NewInvoice() {
        project.Post("/new.php",
                     TStringList{"DocumentType=Invoice", "DocumentBuyersID=" + std::to_string(buyer),
                                 "DocumentDate=2025-03-07", "DocumentCurrency=EUR"});
        return project.Db->GetHighestIdFromTable("Documents");
    }
    // The import page's position of a column: its place among the table's columns without ID and
    // iLastUpdate.
    std::string ImportPosition(const std::string& table, const std::string& column) {
        int position = 0;
        for (const std::string& name : project.Db->GetFieldNames(table)) {
            if (name == column) return std::to_string(position);
            if (name != "ID" && name != "iLastUpdate") ++position;
        }
        return "-1";
    }
    TStringList EditForm(std::int64_t id) {
        return test::FormValuesOfPage(project.Get("/documentedit.php?ID=" + std::to_string(id)).Body);
    }
    test::TDocumentTestProject project;
    std::int64_t buyer = 0;
};

// The error pop-up of a page reply, as the page shows it.
std::string ErrorPopup(const std::string& notSaved, const std::string& reason) {
    return "ShowMessagePopup(\"" + notSaved + "\\u003Cbr>" + reason + "\", \"error\")";
}

TEST_F(StoredNumbers, EveryRouteRefusesANumberPastItsFieldAndStoresNothing) {
    const std::int64_t invoice = NewInvoice();
    const TStringList invoiceForm = EditForm(invoice);
    auto positions = [](const std::string& field, const std::string& value) {
        nlohmann::json position = {{"ProductName", "Schraube"},
                                   {"Quantity", "2"},
                                   {"Price", "1.5"},
                                   {"TaxRate", "19"},
                                   {"NetAmount", "3.00"}};
        position[field] = value;
        return Base64EncodeString(nlohmann::json::array({position}).dump());
    };
    const std::string settingsNotSaved = "Die Einstellungen wurden NICHT erfolgreich gespeichert.";
    const std::string documentNotSaved = "Das Dokument wurde NICHT erfolgreich gespeichert.";
    struct TCase {
        std::string path;
        std::function<TStringList(const std::string&)> form;
        std::string notSaved, reason;
    };
    const TStringList seller{"CompanyName=Firma", "CompanyInvoiceNumberFormat=R[Number]"};
    auto settings = [&](const std::vector<std::string>& fields) {
        return [seller, fields](const std::string& value) {
            TStringList form = seller;
            // The last field takes the value; the others are as the page sends them.
            for (const std::string& field : fields) form.Add(field == fields.back() ? field + value : field);
            return form;
        };
    };
    // A line of the tax breakdown as the editor writes it, one member taking the value.
    auto taxLine = [](const std::string& field, const std::string& value) {
        nlohmann::json line = {{"TaxName", "USt 19"},
                               {"TaxCategory", "S"},
                               {"TaxRate", "19"},
                               {"NetAmount", "3.00"},
                               {"TaxAmount", "0.57"}};
        line[field] = value;
        return Base64EncodeString(nlohmann::json::array({line}).dump());
    };
    auto document = [&](const std::string& field) {
        return [invoiceForm, field, positions, taxLine](const std::string& value) {
            TStringList form = invoiceForm;
            if (field == "Quantity" || field == "Price" || field == "TaxRate")
                SetStringsValue(form, "DocumentPositions", positions(field, value));
            else if (field.starts_with("TaxLine."))
                SetStringsValue(form, "DocumentTaxStack", taxLine(field.substr(8), value));
            else if (field == "Percentage")
                SetStringsValue(form, "DocumentAllowanceCharge",
                                Base64EncodeString(nlohmann::json::array({{{"ChargeIndicator", "false"},
                                                                           {"Reason", "Rabatt"},
                                                                           {"Percentage", value},
                                                                           {"Amount", "1.00"}}})
                                                       .dump()));
            else
                SetStringsValue(form, field, value);
            return form;
        };
    };
    // A buyer or a product of the edit page, one field taking the value.
    auto record = [](TStringList form, const std::string& field) {
        return [form, field](const std::string& value) {
            TStringList posted = form;
            SetStringsValue(posted, field, value);
            return posted;
        };
    };
    const TStringList buyerForm{"editing=1", "ID=", "BuyerName=Bernd", "BuyerId=K-2", "BuyerActive=on"};
    const TStringList productForm{"editing=1", "ID=", "ProductName=Mutter", "ProductId=P2"};
    const std::string buyerNotSaved = "Der Kunde wurde NICHT erfolgreich gespeichert.";
    const std::string rowIdRefusal =
        "Die Datensatznummer ist keine ganze Zahl von 0 bis 999.999.999.999.999.";
    const std::vector<TCase> cases = {
        {"/settings.php", settings({"CompanyFirstInvoiceNumber="}), settingsNotSaved,
         "Die Nummer vor der ersten Rechnung in Kalvora ist keine ganze Zahl von 0 bis 999.999.999."},
        {"/settings.php", settings({"CompanyFirstOfferNumber="}), settingsNotSaved,
         "Die Nummer vor dem ersten Angebot in Kalvora ist keine ganze Zahl von 0 bis 999.999.999."},
        {"/settings.php", settings({"CompanyFirstCreditNoteNumber="}), settingsNotSaved,
         "Die Nummer vor der ersten Gutschrift in Kalvora ist keine ganze Zahl von 0 bis 999.999.999."},
        {"/settings.php", settings({"TaxName[]=USt", "TaxCategory[]=S", "TaxRate[]="}), settingsNotSaved,
         "Ein Steuersatz ist keine Zahl mit höchstens 9 Stellen vor und 6 Stellen nach dem Komma."},
        {"/settings.php",
         settings(
             {"ReminderActive[]=1", "ReminderLevel[]=Reminder", "ReminderCharge[]=0", "ReminderDays[]="}),
         settingsNotSaved, "Die Tage einer Mahnstufe sind keine ganze Zahl von 0 bis 999."},
        {"/buyeredit.php",
         [](const std::string& value) {
             return TStringList{"editing=1", "ID=", "BuyerName=Bernd", "BuyerId=K-2",
                                "BuyerPaymentDueDays=" + value};
         },
         "Der Kunde wurde NICHT erfolgreich gespeichert.",
         "Das Zahlungsziel ist keine ganze Zahl von 0 bis 999 Tagen."},
        {"/productedit.php",
         [](const std::string& value) {
             return TStringList{"editing=1", "ID=", "ProductName=Mutter", "ProductId=P2",
                                "ProductPrice=" + value};
         },
         "Der Artikel wurde NICHT erfolgreich gespeichert.",
         "Der Preis ist kein Betrag mit höchstens 9 Stellen vor und 6 Stellen nach dem Komma."},
        {"/documentedit.php", document("Quantity"), documentNotSaved,
         "Die Menge einer Position ist keine Zahl mit höchstens 9 Stellen vor und 6 Stellen nach dem Komma."},
        {"/documentedit.php", document("Price"), documentNotSaved,
         "Der Einzelpreis einer Position ist kein Betrag mit höchstens 9 Stellen vor und 6 Stellen nach dem "
         "Komma."},
        {"/documentedit.php", document("TaxRate"), documentNotSaved,
         "Der Steuersatz einer Position ist keine Zahl mit höchstens 9 Stellen vor und 6 Stellen nach dem "
         "Komma."},
        {"/documentedit.php", document("Percentage"), documentNotSaved,
         "Der Prozentsatz eines Rabatts, Zuschlags oder Versands ist keine Zahl mit höchstens 9 Stellen vor "
         "und 6 "
         "Stellen nach dem Komma."},
        {"/documentedit.php", document("DocumentTotalAmount"), documentNotSaved,
         "Ein Betrag des Dokuments hat mehr als 15 Stellen vor dem Komma oder ist keine Zahl."},
        {"/documentedit.php", document("TaxLine.TaxRate"), documentNotSaved,
         "Der Steuersatz der Umsatzsteueraufstellung ist keine Zahl mit höchstens 9 Stellen vor und 6 "
         "Stellen nach dem Komma."},
        {"/documentedit.php", document("TaxLine.TaxAmount"), documentNotSaved,
         "Ein Betrag der Umsatzsteueraufstellung hat mehr als 15 Stellen vor dem Komma oder ist keine Zahl."},
        {"/documentedit.php", document("TaxLine.NetAmount"), documentNotSaved,
         "Ein Betrag der Umsatzsteueraufstellung hat mehr als 15 Stellen vor dem Komma oder ist keine Zahl."},
        {"/documentedit.php", document("DocumentSeen"), documentNotSaved,
         "Die Angabe, ob das Dokument angesehen wurde, ist weder 0 (nein) noch 1 (ja)."},
        {"/documentedit.php", document("DocumentBuyersID"), documentNotSaved,
         "Die Datensatznummer des Kunden im Dokument ist keine ganze Zahl von 0 bis 999.999.999.999.999."},
        {"/buyeredit.php", record(buyerForm, "BuyerActive"), buyerNotSaved,
         "Das Feld „aktiv“ des Kunden ist weder 0 (nein) noch 1 (ja)."},
        {"/buyeredit.php", record(buyerForm, "BuyerContactNewsletter"), buyerNotSaved,
         "Das Feld „erhält den Newsletter“ des Kunden ist weder 0 (nein) noch 1 (ja)."},
        {"/buyeredit.php", record(buyerForm, "ID"), buyerNotSaved, rowIdRefusal},
        {"/productedit.php", record(productForm, "ID"), "Der Artikel wurde NICHT erfolgreich gespeichert.",
         rowIdRefusal},
        {"/settings.php",
         settings(
             {"ReminderLevel[]=Reminder", "ReminderCharge[]=0", "ReminderDays[]=10", "ReminderActive[]="}),
         settingsNotSaved, "Das Feld „Aktiv“ einer Mahnstufe ist weder 0 (nein) noch 1 (ja)."},
    };
    // Past the page also comes a number followed by a NUL: its digits keep every bound, the NUL none.
    std::vector<std::string> values(std::begin(kHostileNumbers), std::end(kHostileNumbers));
    values.push_back(std::string("1\0", 2));
    const std::string before = Stored();
    for (const TCase& c : cases)
        for (const std::string& value : values) {
            SCOPED_TRACE(c.path + " " + c.reason.substr(0, 30) + " " + value.substr(0, 12));
            const std::string reply = project.Post(c.path, c.form(value)).Body;
            EXPECT_NE(reply.find(ErrorPopup(c.notSaved, c.reason)), std::string::npos)
                << reply.substr(0, 3000);
            EXPECT_EQ(Stored(), before);
        }
}

// A document's list of positions, discounts and surcharges, shipping or tax lines that no reader can
// take as a list (no JSON, a bare number past every double, no list of objects) is refused with
// the column's sentence, for a draft's save and for its finalisation alike: nothing is stored, the
// draft stays a draft.
TEST_F(StoredNumbers, AListOfEntriesThatCannotBeReadIsRefused) {
    const std::int64_t invoice = NewInvoice();
    const TStringList invoiceForm = EditForm(invoice);
    const std::string digits400 = "1" + std::string(399, '0');
    struct TCase {
        std::string column, member, refusal;
    };
    const std::vector<TCase> cases = {
        {"DocumentPositions", "Quantity",
         "Die Positionen des Dokuments sind keine lesbare Liste oder enthalten eine zu große Zahl."},
        {"DocumentAllowanceCharge", "Amount",
         "Die Rabatte und Zuschläge des Dokuments sind keine lesbare Liste oder enthalten eine zu große "
         "Zahl."},
        {"DocumentLogisticsServiceCharge", "Amount",
         "Die Versandkosten des Dokuments sind keine lesbare Liste oder enthalten eine zu große Zahl."},
        {"DocumentTaxStack", "TaxAmount",
         "Die Umsatzsteueraufstellung des Dokuments ist keine lesbare Liste oder enthält eine zu große "
         "Zahl."},
    };
    const std::string before = Stored();
    for (const TCase& c : cases)
        for (const std::string& json :
             {"[{\"" + c.member + "\":1e400}]", "[{\"" + c.member + "\":" + digits400 + "}]",
              "[{\"" + c.member + "\":-" + digits400 + ".5}]", std::string("keine Liste"),
              std::string("[{\"ProductName\":\"Schraube\""), "{\"" + c.member + "\":\"1\"}",
              std::string("[1]"), std::string("[null]"), std::string("\"1\"")})
            for (const bool finish : {false, true}) {
                SCOPED_TRACE(c.column + " " + json.substr(0, 30) + (finish ? " finished" : ""));
                TStringList form = invoiceForm;
                SetStringsValue(form, c.column, Base64EncodeString(json));
                if (finish) SetStringsValue(form, "ChangeDocumentState", "Open");
                const std::string reply = project.Post("/documentedit.php", form).Body;
                EXPECT_NE(
                    reply.find(ErrorPopup("Das Dokument wurde NICHT erfolgreich gespeichert.", c.refusal)),
                    std::string::npos)
                    << reply.substr(0, 3000);
                EXPECT_EQ(Stored(), before);
            }
    // An empty column is no entries, and a number the JSON holds as a number is read as written.
    TStringList form = invoiceForm;
    SetStringsValue(
        form, "DocumentPositions",
        Base64EncodeString(R"([{"ProductName":"Schraube","Quantity":2,"Price":1.5,"TaxRate":19}])"));
    SetStringsValue(form, "DocumentAllowanceCharge", "");
    SetStringsValue(form, "DocumentTaxStack", " ");
    const std::string reply = project.Post("/documentedit.php", form).Body;
    EXPECT_EQ(reply.find("NICHT erfolgreich"), std::string::npos) << reply.substr(0, 3000);
    EXPECT_EQ(test::DecodedJSON(project.Document(invoice)->Values("DocumentPositions"))[0]["Quantity"], 2);
}

// The state route stores every Documents column it is given: a yes/no flag or a buyer's row id past
// its bound is refused with the error status, in every kind of change, and nothing is stored.
TEST_F(StoredNumbers, TheStateRouteRefusesAFlagOrIdPastItsBound) {
    const std::int64_t invoice = NewInvoice();
    project.Exec("UPDATE Documents SET DocumentState='Open', DocumentNumber='R1'");
    std::vector<std::string> values(std::begin(kHostileNumbers), std::end(kHostileNumbers));
    values.push_back(std::string("1\0", 2));
    values.push_back("2");
    const std::string before = Stored();
    for (const char* state : {"DONTCHANGE", "Paid", "Reminder1", "Draft"})
        for (const char* field : {"DocumentSeen", "DocumentBuyersID"})
            for (const std::string& value : values) {
                if (std::string(field) == "DocumentBuyersID" && value == "2") continue;  // a row id
                SCOPED_TRACE(std::string(state) + " " + field + " " + value.substr(0, 12));
                const std::string reply =
                    project
                        .Get("/ajaxchangedocumentstate.php?ID=" + std::to_string(invoice) +
                             "&DocumentState=" + state + "&" + field + "=" + base::URLEncodeText(value))
                        .Body;
                EXPECT_EQ(reply, "{\"Status\": \"ERROR\"}");
                EXPECT_EQ(Stored(), before);
            }
    // Within their bounds they are stored.
    EXPECT_EQ(project
                  .Get("/ajaxchangedocumentstate.php?ID=" + std::to_string(invoice) +
                       "&DocumentState=DONTCHANGE&DocumentSeen=1&DocumentBuyersID=" + std::to_string(buyer))
                  .Body,
              "{\"Status\": \"OK\"}");
    EXPECT_EQ(project.Document(invoice)->Values("DocumentSeen"), "1");
}

// A posted row id is either the id of a row, within the bound, or refused: a row stored with the
// file's largest id would leave every later new document, buyer and product without an id. A
// project in which an older version let that happen still offers a number for a new buyer, never a
// negative one.
TEST_F(StoredNumbers, APostedRowIdLeavesRoomForNewRows) {
    const std::string before = Stored();
    for (const char* id : {"9223372036854775807", "9223372036854775808", "1000000000000000", "-1"}) {
        SCOPED_TRACE(id);
        const std::string reply =
            project
                .Post("/buyeredit.php", TStringList{"editing=1", std::string("ID=") + id, "BuyerName=Bernd",
                                                    "BuyerId=K-2", "BuyerActive=on"})
                .Body;
        EXPECT_NE(
            reply.find(ErrorPopup("Der Kunde wurde NICHT erfolgreich gespeichert.",
                                  "Die Datensatznummer ist keine ganze Zahl von 0 bis 999.999.999.999.999.")),
            std::string::npos)
            << reply.substr(0, 3000);
        EXPECT_EQ(Stored(), before);
    }
    // The largest id the bound takes, and new rows after it.
    project.Post("/productedit.php",
                 TStringList{"editing=1", "ID=999999999999999", "ProductName=Mutter", "ProductId=P2"});
    EXPECT_EQ(project.Db->FindValueInTable("Products", "ProductId", "ID", "P2"), "999999999999999");
    EXPECT_EQ(test::FormValuesOfPage(project.Get("/productedit.php").Body).Values("ProductId"),
              "1000000000000000");
    project.Post("/productedit.php", TStringList{"editing=1", "ID=", "ProductName=Scheibe", "ProductId=P3"});
    EXPECT_EQ(project.Db->FindValueInTable("Products", "ProductId", "ID", "P3"), "1000000000000000");
    EXPECT_EQ(project.Document(NewInvoice())->Values("DocumentBuyersID"), std::to_string(buyer));

    project.Exec("INSERT INTO Buyers (ID, BuyerId, BuyerName) VALUES (9223372036854775807, 'K-9', 'Alt')");
    EXPECT_EQ(test::FormValuesOfPage(project.Get("/buyeredit.php").Body).Values("BuyerId"),
              "9223372036854775808");
}

// The first number is the number before the type's first document in this project: after two final
// invoices, 0 there gives the third invoice R3 and 2 gives it R5, whatever invoices went out before.
TEST_F(StoredNumbers, TheFirstNumberCountsBeforeTheProjectsFirstDocument) {
    project.Exec(
        "INSERT INTO Documents (DocumentType, DocumentState, DocumentNumber, DocumentDate) VALUES "
        "('Invoice', 'Open', 'R1', '2025-03-01'), ('Invoice', 'Paid', 'R2', '2025-03-02')");
    for (const auto& [first, next] : {std::pair{"0", "Draft_R3"}, std::pair{"2", "Draft_R5"}}) {
        SCOPED_TRACE(first);
        const std::string reply =
            project
                .Post("/settings.php",
                      TStringList{"CompanyName=Firma", std::string("CompanyFirstInvoiceNumber=") + first,
                                  "CompanyInvoiceNumberFormat=R[Number]"})
                .Body;
        EXPECT_NE(reply.find("Die Einstellungen wurden erfolgreich gespeichert."), std::string::npos);
        EXPECT_EQ(project.Document(NewInvoice())->Values("DocumentNumber"), next);
        project.Exec("DELETE FROM Documents WHERE DocumentState = 'Draft'");
    }
}

// The largest numbers the pages take are stored as they are.
TEST_F(StoredNumbers, TheLargestNumbersThePagesTakeAreStored) {
    project.Post("/settings.php",
                 TStringList{"CompanyName=Firma", "CompanyFirstInvoiceNumber=999999999", "TaxName[]=USt",
                             "TaxCategory[]=S", "TaxRate[]=-999999999.999999", "ReminderActive[]=1",
                             "ReminderLevel[]=Reminder", "ReminderCharge[]=0", "ReminderDays[]=999"});
    EXPECT_EQ(project.Db->GetSellerSetting("CompanyFirstInvoiceNumber"), "999999999");
    EXPECT_EQ(project.Db->GetAllFromTableAsJSON("Taxes", 0, "TaxRate"), "[{\"TaxRate\":-999999999.999999}]");
    EXPECT_EQ(project.Db->GetAllFromTableAsJSON("DocumentReminders", 0, "ReminderDays"),
              "[{\"ReminderDays\":999}]");
    project.Post("/productedit.php", TStringList{"editing=1", "ID=", "ProductName=Mutter", "ProductId=P2",
                                                 "ProductPrice=999999999.999999"});
    EXPECT_EQ(project.Db->GetAllFromTableAsJSON("Products", 0, "ProductPrice", "ProductId='P2'"),
              "[{\"ProductPrice\":999999999.999999}]");
}

// The CSV import refuses a file with such a number in any row, and keeps every row of it out.
TEST_F(StoredNumbers, TheImportRefusesAFileWithANumberPastItsField) {
    struct TCase {
        std::string path, table, numberColumn, nameColumn, column, failure;
    };
    const std::vector<TCase> cases = {
        {"/products_import.php", "Products", "ProductId", "ProductName", "ProductPrice",
         "Der Import der Artikel ist fehlgeschlagen: Zeile 3: Der Preis ist kein Betrag mit höchstens 9 "
         "Stellen vor "
         "und 6 Stellen nach dem Komma."},
        {"/buyers_import.php", "Buyers", "BuyerId", "BuyerName", "BuyerPaymentDueDays",
         "Der Import der Kunden ist fehlgeschlagen: Zeile 3: Das Zahlungsziel ist keine ganze Zahl von 0 bis "
         "999 "
         "Tagen."},
    };
    const std::string before = Stored();
    for (const TCase& c : cases)
        for (const std::string& value : kHostileNumbers) {
            SCOPED_TRACE(c.path + " " + value.substr(0, 12));
            const std::string file = "Nr;Name;Zahl\r\nN6;Scheibe;2\r\nN7;Mutter;" + value + "\r\n";
            const TStringList form{"filecontentBASE64=" + Base64EncodeString(file),
                                   "CSVEncoding=utf-8",
                                   "CSVSeparator=;",
                                   "assignTo[" + ImportPosition(c.table, c.numberColumn) + "]=0",
                                   "assignTo[" + ImportPosition(c.table, c.nameColumn) + "]=1",
                                   "assignTo[" + ImportPosition(c.table, c.column) + "]=2"};
            const std::string reply = project.Post(c.path, form).Body;
            EXPECT_NE(reply.find(c.failure), std::string::npos) << reply.substr(0, 3000);
            EXPECT_EQ(Stored(), before);
        }
}

// A project whose first number an older version stored as an infinite real still gives its seller
// data as JSON that every reader takes: the value goes out as null.
TEST_F(StoredNumbers, AnInfiniteNumberOfAnOlderProjectLeavesTheJsonReadable) {
    project.Exec("UPDATE SellerSettings SET CompanyFirstInvoiceNumber=9e999, CompanyFirstOfferNumber=-9e999");
    const nlohmann::json rows = nlohmann::json::parse(project.Db->GetAllFromTableAsJSON("SellerSettings", 0));
    EXPECT_TRUE(rows.at(0).at("CompanyFirstInvoiceNumber").is_null());
    EXPECT_TRUE(rows.at(0).at("CompanyFirstOfferNumber").is_null());
    EXPECT_EQ(rows.at(0).at("CompanyFirstCreditNoteNumber"), 0);
}

}  // namespace
}  // namespace kv::appdata
