// Tests of "/settings.php": the seller's own data with the taxes, units and reminder levels of the same form.
#include "appdata/seller_settings_page.h"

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

// A reminder fee below 0 or no number at all, sent by a request whatever the page checked: nothing
// of the form is saved, and the page says why. Fees of 0 or more are saved.
TEST_F(SellerSettingsPage, AFeeBelowZeroOrNoNumberSavesNothing) {
    const std::string reminders = "SELECT group_concat(ReminderLevel || '=' || ReminderCharge, ' ') FROM DocumentReminders";
    const std::string before = Sql(reminders);
    auto form = [](const std::string& secondFee) {
        return "CompanyName=Neue+Firma&ReminderActive%5B%5D=1&ReminderLevel%5B%5D=Reminder&ReminderCharge%5B%5D=0&"
               "ReminderDays%5B%5D=7&ReminderActive%5B%5D=1&ReminderLevel%5B%5D=Reminder1&ReminderCharge%5B%5D=" +
               secondFee + "&ReminderDays%5B%5D=14";
    };
    for (const char* fee : {"-5", "-0.01", "-5.00", "zehn", "2%2C50", "1e3", "%2B", ""}) {
        SCOPED_TRACE(fee);
        const std::string reply = Post("/settings.php", form(fee));
        EXPECT_TRUE(Has(reply, "ShowMessagePopup(\"Die Einstellungen wurden NICHT erfolgreich gespeichert.\\u003Cbr>Eine Mahngebühr "
                               "ist kleiner als 0 oder keine Zahl. Bitte einen Betrag von 0 oder mehr eingeben, z. B. 2,50.\", \"error\")"))
            << reply;
        EXPECT_EQ(Sql(reminders), before);
        EXPECT_EQ(Count("SellerSettings"), 0);
    }
    for (const auto& [fee, stored] : {std::pair{"2.50", "Reminder=0.0 Reminder1=2.5"}, std::pair{"0", "Reminder=0.0 Reminder1=0.0"},
                                      std::pair{"%2B.5", "Reminder=0.0 Reminder1=0.5"}}) {
        SCOPED_TRACE(fee);
        const std::string reply = Post("/settings.php", form(fee));
        EXPECT_TRUE(Has(reply, "Die Einstellungen wurden erfolgreich gespeichert.")) << reply;
        EXPECT_EQ(Sql(reminders), stored);
    }
}

}  // namespace
}  // namespace kv::appdata
