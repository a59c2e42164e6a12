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

}  // namespace
}  // namespace kv::appdata
