// The number range on "Meine Firma": each first number is labelled as the number before the type's
// first document in the program, and the page takes only a whole number below one billion for it,
// refusing more digits beside the field with nothing saved. Mouse and keyboard only; the project
// file is checked.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/ui_pages/page_session.h"

namespace kv::test {
namespace {

using nlohmann::json;

void AddSellerWithTwoFinalInvoices(TPageSession& session) {
    session.ExecSql(
        "INSERT INTO SellerSettings (CompanyName, CompanyCountry, CompanyFirstInvoiceNumber, "
        "CompanyInvoiceNumberFormat) "
        "VALUES ('Werkstatt Sommer GmbH', 'DE', 0, 'R[Number]');"
        "INSERT INTO Documents (DocumentType, DocumentState, DocumentNumber, DocumentDate) VALUES "
        "('Invoice', 'Open', 'R1', '2026-03-02'), ('Invoice', 'Paid', 'R2', '2026-03-03')");
}

// The label of a field without the field itself.
std::string LabelOf(TPageSession& session, const std::string& id) {
    return session.Eval("$('#" + id +
                        "').closest('label').contents().filter((i, n) => n.nodeType === 3).text()");
}

TEST(NumberRange, EachFirstNumberSaysWhatItIsAndTakesOnlyAWholeNumberBelowOneBillion) {
    TPageSession session;
    AddSellerWithTwoFinalInvoices(session);
    ASSERT_TRUE(session.Open("/settings.php"));
    session.WaitFor("$('#reminders tbody tr').length === 7");
    EXPECT_EQ(LabelOf(session, "CompanyFirstInvoiceNumber"),
              "Rechnungen: Nummer vor der ersten Rechnung in Kalvora");
    EXPECT_EQ(LabelOf(session, "CompanyFirstOfferNumber"),
              "Angebote: Nummer vor dem ersten Angebot in Kalvora");
    EXPECT_EQ(LabelOf(session, "CompanyFirstCreditNoteNumber"),
              "Gutschriften: Nummer vor der ersten Gutschrift in Kalvora");
    // Two invoices went out and the field still reads 0: it is not the last number given.
    EXPECT_EQ(session.Eval("$('#CompanyFirstInvoiceNumber').val()"), "0");
    session.Eval("document.getElementById('CompanyFirstInvoiceNumber').scrollIntoView({block: 'center'})");
    session.Screenshot("number-range-labels");

    struct TTyped {
        std::string Field, Text;
        bool Pasted;  // too long to type key by key
    } refused[] = {{"CompanyFirstInvoiceNumber", std::string(20, '9'), false},
                   {"CompanyFirstInvoiceNumber", std::string(400, '9'), true},
                   {"CompanyFirstInvoiceNumber", "1000000000", false},
                   {"CompanyFirstInvoiceNumber", "1e400", false},
                   {"CompanyFirstInvoiceNumber", "-1", false},
                   {"CompanyFirstOfferNumber", "2,5", false},
                   {"CompanyFirstCreditNoteNumber", std::string(400, '9'), true}};
    const std::string stored =
        "SELECT CompanyFirstInvoiceNumber || '|' || ifnull(CompanyFirstOfferNumber, '') || '|' || "
        "ifnull(CompanyFirstCreditNoteNumber, '') FROM SellerSettings";
    for (const TTyped& typed : refused) {
        SCOPED_TRACE(typed.Field + " " + typed.Text.substr(0, 20) + " (" + std::to_string(typed.Text.size()) +
                     ")");
        const std::string field = "#" + typed.Field;
        if (typed.Pasted)
            session.Paste(field, typed.Text);
        else
            session.Fill(field, typed.Text);
        session.Click("#save");
        EXPECT_TRUE(session.WaitFor("$('.messagepopup.alert').length > 0", "the alert"));
        EXPECT_EQ(session.Eval("$('" + field + "').closest('label').find('.fieldmessage').text()"),
                  "Bitte eine ganze Zahl von 0 bis 999.999.999 eingeben, z. B. 1000.");
        EXPECT_TRUE(session.Eval("$('" + field + "').val() === " + json(typed.Text).dump()) == "true");
        EXPECT_EQ(session.Sql(stored), "0||");
        session.Fill(field, typed.Field == "CompanyFirstInvoiceNumber" ? "0" : "");
    }
    session.Fill("#CompanyFirstInvoiceNumber", std::string(20, '9'));
    session.Click("#save");
    session.Screenshot("number-range-refused");

    session.Fill("#CompanyFirstInvoiceNumber", "2");
    session.Fill("#CompanyFirstOfferNumber", "999999999");
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#save"); }));
    session.WaitFor("$('#reminders tbody tr').length === 7");
    EXPECT_EQ(session.Sql(stored), "2|999999999|");
    EXPECT_EQ(session.Eval("$('.fieldmessage').text()"), "");
}

}  // namespace
}  // namespace kv::test
