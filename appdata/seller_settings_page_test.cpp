// Tests of "/settings.php": the seller's own data with the taxes, units and reminder levels of the same form.
#include "appdata/seller_settings_page.h"

#include <string>
#include <vector>

#include "appdata/base64.h"
#include "appdata/test_pages.h"

namespace kv::appdata {
namespace {

class SellerSettingsPage : public test::TPagesTest {};

TEST_F(SellerSettingsPage, EmptyTableShowsTheDefaults) {
    const std::string page = Get("/settings.php");
    EXPECT_TRUE(Has(page, "<title>settings.html</title>")) << page;
    for (const auto& [name, value] : {std::pair{"CompanyFirstInvoiceNumber", "0"},
                                      {"CompanyInvoiceNumberFormat", "R[Number]"},
                                      {"CompanyOfferNumberFormat", "A[Number]"},
                                      {"CompanyCreditNoteNumberFormat", "G[Number]"}})
        EXPECT_TRUE(Has(page, FieldRestore(name, value))) << name;
    EXPECT_EQ(Base64DecodeString(DefaultCompanyDocumentTemplate()),
              "<html><document_generator></document_generator><p>T</p></html>");
}

TEST_F(SellerSettingsPage, BlankFormatsCountAsEmpty) {
    Sql("INSERT INTO SellerSettings (CompanyName, CompanyOfferNumberFormat) VALUES ('Firma', '   ')");
    const std::string page = Get("/settings.php");
    EXPECT_TRUE(Has(page, FieldRestore("CompanyName", "Firma")));
    EXPECT_TRUE(Has(page, FieldRestore("CompanyOfferNumberFormat", "A[Number]")));
}

TEST_F(SellerSettingsPage, SaveReplacesTheRowAndTheArrayTables) {
    const std::string taxesBefore = Sql("SELECT group_concat(TaxName, ',') FROM Taxes");
    std::string reply = Post("/settings.php", "CompanyName=Neue+Firma&CompanyInvoiceNumberFormat=&CompanyOfferNumberFormat=");
    EXPECT_TRUE(Has(reply, "Die Einstellungen wurden erfolgreich gespeichert.")) << reply;
    EXPECT_TRUE(Has(reply, FieldRestore("CompanyName", "Neue Firma")));
    EXPECT_EQ(Sql("SELECT CompanyName || '|' || CompanyInvoiceNumberFormat || '|' || ifnull(CompanyOfferNumberFormat, "
                  "'NULL') || '|' || CompanyFirstInvoiceNumber FROM SellerSettings"),
              "Neue Firma|R[Number]|NULL|0");
    EXPECT_EQ(Base64DecodeString(Sql("SELECT CompanyDocumentTemplate FROM SellerSettings")),
              "<html><document_generator></document_generator><p>T</p></html>");
    EXPECT_EQ(Sql("SELECT group_concat(TaxName, ',') FROM Taxes"), taxesBefore);  // no tax arrays: untouched

    // Arrays in another order than the table's columns still land in their columns.
    Post("/settings.php",
         "CompanyName=F&TaxRate%5B%5D=19&TaxName%5B%5D=USt+19&TaxCategory%5B%5D=S&TaxRate%5B%5D=7&"
         "TaxName%5B%5D=USt+7&TaxCategory%5B%5D=S&UnitCodeName%5B%5D=Stunde&UnitCode%5B%5D=HUR");
    EXPECT_EQ(Sql("SELECT group_concat(TaxName || '=' || TaxRate || '/' || TaxCategory, ',') FROM Taxes"),
              "USt 19=19.0/S,USt 7=7.0/S");
    EXPECT_EQ(Sql("SELECT group_concat(UnitCodeName || '=' || UnitCode, ',') FROM Units"), "Stunde=HUR");
    EXPECT_EQ(Count("SellerSettings"), 1);
}

// A reminder fee below 0, beyond 999999999999.99, finer than a cent or no number at all, sent by a
// request whatever the page checked: nothing of the form is saved, and the page says why. The
// longest fees are what the page once posted for 1e400 and 1e40000 written out; a check that
// recursed per character ended the program on them. Fees in bounds are saved.
TEST_F(SellerSettingsPage, AFeeBelowZeroOrNoNumberSavesNothing) {
    const std::string reminders = "SELECT group_concat(ReminderLevel || '=' || ReminderCharge, ' ') FROM DocumentReminders";
    const std::string before = Sql(reminders);
    auto form = [](const std::string& secondFee) {
        return "CompanyName=Neue+Firma&ReminderActive%5B%5D=1&ReminderLevel%5B%5D=Reminder&ReminderCharge%5B%5D=0&"
               "ReminderDays%5B%5D=7&ReminderActive%5B%5D=1&ReminderLevel%5B%5D=Reminder1&ReminderCharge%5B%5D=" +
               secondFee + "&ReminderDays%5B%5D=14";
    };
    const std::string refused[] = {"-5", "-0.01", "-5.00", "zehn", "2%2C50", "1e3", "%2B", "", "1e400", "1e40000",
                                   "1" + std::string(400, '0'), "1" + std::string(40000, '0'), std::string(100000, '9'),
                                   "1000000000000", "2.505", "1.2.3", "0x10"};
    for (const std::string& fee : refused) {
        SCOPED_TRACE(fee.substr(0, 20) + " (" + std::to_string(fee.size()) + " characters)");
        const std::string reply = Post("/settings.php", form(fee));
        EXPECT_TRUE(Has(reply, "ShowMessagePopup(\"Die Einstellungen wurden NICHT erfolgreich gespeichert.\\u003Cbr>Eine Mahngebühr "
                               "ist kleiner als 0, zu groß, hat mehr als 2 Stellen nach dem Komma oder ist keine Zahl. Bitte "
                               "einen Betrag von 0 bis 999.999.999.999,99 eingeben, z. B. 2,50.\", \"error\")"))
            << reply.substr(0, 2000);
        EXPECT_EQ(Sql(reminders), before);
        EXPECT_EQ(Count("SellerSettings"), 0);
    }
    for (const auto& [fee, stored] : {std::pair{"2.50", "Reminder=0.0 Reminder1=2.5"}, std::pair{"0", "Reminder=0.0 Reminder1=0.0"},
                                      std::pair{"%2B.5", "Reminder=0.0 Reminder1=0.5"},
                                      std::pair{"999999999999.99", "Reminder=0.0 Reminder1=999999999999.99"},
                                      std::pair{"7.", "Reminder=0.0 Reminder1=7.0"}}) {
        SCOPED_TRACE(fee);
        const std::string reply = Post("/settings.php", form(fee));
        EXPECT_TRUE(Has(reply, "Die Einstellungen wurden erfolgreich gespeichert.")) << reply;
        EXPECT_EQ(Sql(reminders), stored);
    }
}

// Each row of the taxes, units and reminder levels is posted as the page posts it, every field of a
// row in turn. A value the user may give, "nil" in any case (also the unit code NIL) or an empty
// description, stays in its own row: no row is lost and none takes its neighbour's values.
TEST_F(SellerSettingsPage, EveryPostedRowKeepsItsOwnValues) {
    using TRows = std::vector<std::vector<std::string>>;
    auto rows = [](const std::vector<std::string>& fields, const TRows& values) {
        std::string form;
        for (const auto& row : values)
            for (std::size_t i = 0; i < fields.size(); ++i) form += "&" + fields[i] + "%5B%5D=" + row[i];
        return form;
    };
    const std::vector<std::string> taxFields{"TaxName", "TaxRate", "TaxCategory", "TaxExemptionReason"};
    const std::vector<std::string> unitFields{"UnitCodeName", "UnitCode"};
    const std::vector<std::string> reminderFields{"ReminderActive", "ReminderDescription", "ReminderLevel",
                                                  "ReminderCharge", "ReminderDays"};
    struct Case {
        TRows Taxes, Units, Reminders;
        const char *StoredTaxes, *StoredUnits, *StoredReminders;
    } cases[] = {
        {{{"USt+19", "19", "S", ""}, {"Befreit", "0", "E", "nil"}, {"Export", "0", "G", "Ausfuhr"}},
         {{"Null", "NIL"}, {"St%C3%BCck", "H87"}, {"Stunde", "HUR"}},
         {{"1", "Nil", "Reminder", "0", "7"}, {"1", "", "Reminder1", "2.50", "14"}, {"0", "M2", "Reminder2", "5", "21"}},
         "USt 19|19.0|S|;Befreit|0.0|E|nil;Export|0.0|G|Ausfuhr",
         "Null|NIL;Stück|H87;Stunde|HUR",
         "1|Nil|Reminder|0.0|7;1||Reminder1|2.5|14;0|M2|Reminder2|5.0|21"},
        {{{"NIL", "7", "S", "NiL"}, {"USt+19", "19", "S", ""}},
         {{"St%C3%BCck", "H87"}, {"nil", "nil"}},
         {{"1", "", "Reminder", "0", "7"}, {"1", "nil", "Reminder1", "0", "10"}},
         "NIL|7.0|S|NiL;USt 19|19.0|S|",
         "Stück|H87;nil|nil",
         "1||Reminder|0.0|7;1|nil|Reminder1|0.0|10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.StoredTaxes);
        const std::string reply = Post("/settings.php", "CompanyName=F" + rows(taxFields, c.Taxes) + rows(unitFields, c.Units) +
                                                            rows(reminderFields, c.Reminders));
        EXPECT_TRUE(Has(reply, "Die Einstellungen wurden erfolgreich gespeichert.")) << reply;
        EXPECT_EQ(Sql("SELECT group_concat(TaxName || '|' || TaxRate || '|' || TaxCategory || '|' || "
                      "ifnull(TaxExemptionReason, ''), ';') FROM (SELECT * FROM Taxes ORDER BY ID)"),
                  c.StoredTaxes);
        EXPECT_EQ(Sql("SELECT group_concat(UnitCodeName || '|' || UnitCode, ';') FROM (SELECT * FROM Units ORDER BY ID)"),
                  c.StoredUnits);
        EXPECT_EQ(Sql("SELECT group_concat(ReminderActive || '|' || ifnull(ReminderDescription, '') || '|' || ReminderLevel "
                      "|| '|' || ReminderCharge || '|' || ReminderDays, ';') FROM (SELECT * FROM DocumentReminders ORDER BY ID)"),
                  c.StoredReminders);
    }
}

}  // namespace
}  // namespace kv::appdata
