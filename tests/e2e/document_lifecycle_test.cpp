// One document's life through the request handler, as the pages drive it: an offer for a buyer with
// three products, converted into an invoice, sent through the reminder levels, paid, and refunded
// with a credit note. Amounts, taxes, numbers and dates are checked after every step.

#include <gtest/gtest.h>

#include "appdata/document_test_project.h"
#include "appdata/document_values.h"
#include "base/date_time.h"
#include "base/sql_date.h"

namespace kv::appdata {
namespace {

using base::SetStringsValue;
using base::TStringList;

struct TProductLine {
    std::string productId, name, price, tax;
    std::string quantity;
    // What the product search must answer for it.
    std::string searchedPrice, searchedRate;
};

// Holds the project and the fixed figures that the steps share. The totals are written out by
// hand, so a change to lines also needs new values in kTaxStack, FillPositions and ExpectAmounts.
class DocumentLifeCycle : public ::testing::Test {
protected:
    std::string DaysFromToday(int days) { return base::DateTimeToSQLText(base::Date() + days, true); }

    // The editor's form after its scripts filled the positions and totals.
    void FillPositions(TStringList& form) {
        // The ordered kind of JSON keeps the keys in the order they are inserted.
        nlohmann::ordered_json positions = nlohmann::ordered_json::array();
        for (const auto& line : lines) {
            // productIDs must be filled before this runs, because at() throws for a product number
            // it does not hold.
            auto reply = project.Get("/ajaxsearchproduct.php?ID=find&term=" + productIDs.at(line.productId));
            const nlohmann::json parsed = nlohmann::json::parse(reply.Body);
            const auto& product = parsed.at("data").at(0);
            EXPECT_EQ(product.at("ProductPrice"), line.searchedPrice) << line.name;
            EXPECT_EQ(product.at("TaxRate"), line.searchedRate) << line.name;
            EXPECT_EQ(product.at("TaxCategory"), "S");
            // The values come from the search reply, as the editor would take them, and only the
            // quantity comes from lines. The stored price is therefore the searched text, 12.5 and
            // not 12.50.
            positions.push_back({{"ProductsID", product.at("id")},
                                 {"ProductName", product.at("text")},
                                 {"Quantity", line.quantity},
                                 {"UnitCode", product.at("ProductUnitCode")},
                                 {"Price", product.at("ProductPrice")},
                                 {"TaxName", product.at("TaxName")},
                                 {"TaxCategory", product.at("TaxCategory")},
                                 {"TaxRate", product.at("TaxRate")}});
        }
        // 3 x 12.50 + 1 x 99.99 at 19 %: 137.49 net, 26.12 tax; 2 x 8.90 at 7 %: 17.80 net, 1.25 tax.
        SetStringsValue(form, "DocumentPositions", Base64EncodeString(positions.dump()));
        SetStringsValue(form, "DocumentTaxStack", Base64EncodeString(kTaxStack));
        // Net is 137.49 + 17.80 = 155.29 and tax is 26.12 + 1.25 = 27.37, which together give
        // 182.66.
        SetStringsValue(form, "DocumentNetTotalAmount", "155.29");
        SetStringsValue(form, "DocumentTaxTotalAmount", "27.37");
        SetStringsValue(form, "DocumentTotalAmount", "182.66");
    }

    // The form is taken by value, so the caller's copy keeps its own ChangeDocumentState. An empty
    // change saves without asking for another state.
    test::TReply Save(TStringList form, const std::string& change) {
        SetStringsValue(form, "ChangeDocumentState", change);
        return project.Post("/documentedit.php", form);
    }
    // Loads the editor page again and returns its form values, so that a following Save posts what
    // the program itself offers. The extra text goes onto the query and must begin with &.
    TStringList EditForm(std::int64_t id, const std::string& extra = "") {
        return test::FormValuesOfPage(project.Get("/documentedit.php?ID=" + std::to_string(id) + extra).Body);
    }

    // The amounts every document of this life carries.
    void ExpectAmounts(const TStringList& row, const std::string& what) {
        // Names the step in each failure message, since the same checks run after many steps.
        SCOPED_TRACE(what);
        EXPECT_EQ(row.Values("DocumentNetTotalAmount"), "155.29");
        EXPECT_EQ(row.Values("DocumentTaxTotalAmount"), "27.37");
        EXPECT_EQ(row.Values("DocumentTotalAmount"), "182.66");
        // The tax stack is compared as text, so even another key order or number format would
        // fail.
        EXPECT_EQ(Base64DecodeString(row.Values("DocumentTaxStack")), kTaxStack);
        auto positions = test::DecodedJSON(row.Values("DocumentPositions"));
        // Stops before the loop indexes positions that are not there. In a helper, ASSERT leaves
        // only this function and the test goes on.
        ASSERT_EQ(positions.size(), 3u);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(positions[i].at("ProductName"), lines[i].name);
            EXPECT_EQ(positions[i].at("Quantity"), lines[i].quantity);
            EXPECT_EQ(positions[i].at("Price"), lines[i].searchedPrice);
        }
    }

    // Asks for a state change with rest as further query parameters, and returns the JSON reply as
    // plain text. Callers compare it whole, spaces included.
    std::string ChangeState(std::int64_t id, const std::string& rest) {
        return project.Get("/ajaxchangedocumentstate.php?ID=" + std::to_string(id) + "&" + rest).Body;
    }

    const std::string kTaxStack =
        "[{\"TaxName\":\"VAT19\",\"TaxCategory\":\"S\",\"TaxRate\":\"19\",\"NetAmount\":\"137.49\","
        "\"TaxAmount\":\"26.12\"},{\"TaxName\":\"VAT7\",\"TaxCategory\":\"S\",\"TaxRate\":\"7\","
        "\"NetAmount\":\"17.80\",\"TaxAmount\":\"1.25\"}]";
    // The values follow the field order of TProductLine: the first product costs 12.50 at VAT19,
    // is sold 3 times, and is found with price 12.5 and rate 19.
    const std::vector<TProductLine> lines = {{"P-100", "Schrauben", "12.50", "VAT19", "3", "12.5", "19"},
                                             {"P-200", "Papier", "8.90", "VAT7", "2", "8.9", "7"},
                                             {"P-300", "Montage", "99.99", "VAT19", "1", "99.99", "19"}};
    // Maps a product number such as P-100 to its record id as text; the test fills it once the
    // products are added.
    std::map<std::string, std::string> productIDs;
    test::TDocumentTestProject project;
};

// Each step builds on the record the step before left, so the order matters. The offer and the
// invoice are one record, while the credit note and its draft copy are records of their own.
TEST_F(DocumentLifeCycle, OfferInvoiceRemindersPaymentCreditNote) {
    // The year is cut from the date text because the invoice numbers contain it.
    const std::string today = TodayText(), year = today.substr(0, 4);
    project.AddSeller();
    project.AddBuyer("Anna Berg", "Lindenweg 3", "50667", "K\xC3\xB6ln", "14");
    for (const auto& line : lines)
        productIDs[line.productId] =
            std::to_string(project.AddProduct(line.productId, line.name, line.price, line.tax));

    // --- The offer: chosen buyer, drafted, filled, opened ---
    const nlohmann::json buyers = nlohmann::json::parse(project.Get("/ajaxsearchbuyer.php?term=Berg").Body);
    // The next line reads the first hit, so the test must stop here if the search found none.
    ASSERT_EQ(buyers.at("data").size(), 1u);
    const std::string buyerID = buyers["data"][0].at("id");
    TStringList newForm = test::FormValuesOfPage(project.Get("/new.php?showDocumentType=Offer").Body);
    EXPECT_EQ(newForm.Values("DocumentType"), "Offer");
    EXPECT_EQ(newForm.Values("DocumentDate"), today);
    SetStringsValue(newForm, "DocumentBuyersID", buyerID);
    SetStringsValue(newForm, "DocumentCurrency", "EUR");
    // Posting the new form answers with the editor page of the created document, which is where
    // its ID is read from.
    TStringList form = test::FormValuesOfPage(project.Post("/new.php", newForm).Body);
    const std::int64_t offer = RecordNumberOf(form.Values("ID"));
    // Every later step addresses the document by this number, so nothing after it makes sense
    // without one.
    ASSERT_GT(offer, 0);
    // An offer has its final number already as a draft and keeps it when opened, unlike the
    // invoice below, which starts with Draft_.
    EXPECT_EQ(form.Values("DocumentNumber"), "AN-501");
    EXPECT_EQ(form.Values("DocumentBuyersVisibleName"), "Anna Berg,Lindenweg 3,50667,K\xC3\xB6ln");

    FillPositions(form);
    EXPECT_NE(Save(form, "").Body.find("Das Dokument wurde gespeichert."), std::string::npos);
    // The editor is loaded afresh, so opening works on what the first save stored and not on the
    // form still held here.
    Save(EditForm(offer), "Open");
    auto row = project.Document(offer);
    EXPECT_EQ(row->Values("DocumentType"), "Offer");
    EXPECT_EQ(row->Values("DocumentState"), "Open");
    EXPECT_EQ(row->Values("DocumentNumber"), "AN-501");
    EXPECT_EQ(row->Values("DocumentDueDate"), DaysFromToday(14));
    ExpectAmounts(*row, "open offer");

    // --- The invoice: the offer itself, converted, saved as draft, then opened ---
    form = EditForm(offer, "&changeToInvoice=1");
    // The number is still marked as a draft; opening the invoice later removes Draft_ and leaves
    // RE-, the year and 1001.
    EXPECT_EQ(form.Values("DocumentNumber"), "Draft_RE-" + year + "-1001");
    // The form above only proposes the conversion, and this save writes it to the record.
    Save(form, "");
    row = project.Document(offer);
    EXPECT_EQ(row->Values("DocumentType"), "Invoice");
    EXPECT_EQ(row->Values("DocumentState"), "Draft");
    ExpectAmounts(*row, "invoice draft");
    Save(EditForm(offer), "Open");
    // Only the name changes: the conversion keeps the record, which the document count of 1 below
    // confirms.
    const std::int64_t invoice = offer;
    row = project.Document(invoice);
    EXPECT_EQ(row->Values("DocumentState"), "Open");
    EXPECT_EQ(row->Values("DocumentNumber"), "RE-" + year + "-1001");
    EXPECT_EQ(row->Values("DocumentDate"), today);
    EXPECT_EQ(row->Values("DocumentDueDate"), DaysFromToday(14));
    // The last reminder's due date starts out equal to the invoice's own, before any reminder is
    // sent.
    EXPECT_EQ(row->Values("DocumentDueDateLastReminder"), DaysFromToday(14));
    EXPECT_EQ(project.DocumentCount(), 1);
    ExpectAmounts(*row, "open invoice");

    // A final invoice keeps its content whatever the form says.
    form = EditForm(invoice);
    SetStringsValue(form, "DocumentTotalAmount", "1.00");
    SetStringsValue(form, "DocumentNumber", "RE-X");
    // The text is split because c is a hex digit: written in one piece, the escape would run on
    // into the following letter.
    SetStringsValue(form, "internDocumentNote",
                    "Kunde ruft zur\xC3\xBC"
                    "ck");
    Save(form, "");
    row = project.Document(invoice);
    // The changed note shows that the save was accepted, so the unchanged number and total below
    // are not merely the result of a refused request.
    EXPECT_EQ(row->Values("internDocumentNote"),
              "Kunde ruft zur\xC3\xBC"
              "ck");
    EXPECT_EQ(row->Values("DocumentNumber"), "RE-" + year + "-1001");
    ExpectAmounts(*row, "after note");

    // --- Reminders ---
    project.Exec("UPDATE DocumentReminders SET ReminderCharge=5.00 WHERE ReminderLevel='Reminder2'");
    // The levels are climbed in order and the last one stays set, so the mail page below is the
    // one for Reminder2, with the charge of 5.00 just stored for it.
    for (const std::string level : {"Reminder", "Reminder1", "Reminder2"}) {
        EXPECT_EQ(ChangeState(invoice, "DocumentState=" + level + "&DocumentDueDateLastReminder=" + today),
                  "{\"Status\": \"OK\"}");
        EXPECT_EQ(project.Document(invoice)->Values("DocumentState"), level);
    }
    std::string mailPage = project.Get("/mailsend.php?ID=" + std::to_string(invoice)).Body;
    EXPECT_NE(mailPage.find("Rechnung RE-" + year + "-1001 (Mahnstufe 2) senden"), std::string::npos);
    TStringList mail = test::FormValuesOfPage(mailPage);
    EXPECT_EQ(mail.Values("ReminderLevelCharge"), "5.00");
    // The reminder charge travels in its own field and is not added to the total.
    EXPECT_EQ(mail.Values("DocumentTotalAmount"), "182.66");
    EXPECT_NE(
        test::DecodedJSON(mail.Values("DocumentTemplate")).at("Mailbody").get<std::string>().find("trotz unserer Mahnung"),
        std::string::npos);

    // --- The printed invoice and its delivery note ---
    std::string printed = project.Get("/showdocument.php?ID=" + std::to_string(invoice) + "&type=PDF").Body;
    TStringList shown = test::FormValuesOfPage(printed);
    EXPECT_EQ(shown.Values("DocumentNumber"), "RE-" + year + "-1001");
    EXPECT_EQ(shown.Values("DocumentTotalAmount"), "182.66");
    EXPECT_EQ(shown.Values("DocumentType"), "Invoice");
    // This hidden field is expected in the page when it is requested with type=PDF.
    EXPECT_NE(printed.find("name=\"CreatePDF\" value=\"1\""), std::string::npos);
    EXPECT_EQ(test::DecodedJSON(shown.Values("DocumentSellersData"))[0].at("CompanyCity"), "Hamburg");
    // The conversion reset the seen mark; printing does not set it, viewing does.
    EXPECT_EQ(project.Document(invoice)->Values("DocumentSeen"), "");
    shown = test::FormValuesOfPage(
        project.Get("/showdocument.php?ID=" + std::to_string(invoice) + "&type=view&DeliveryNote=create")
            .Body);
    // The delivery note is only a way of showing the invoice; the record's own type is still
    // Invoice when it is checked after the credit note.
    EXPECT_EQ(shown.Values("DocumentType"), "DeliveryNote");
    EXPECT_EQ(project.Document(invoice)->Values("DocumentSeen"), "1");

    // --- Payment ---
    EXPECT_EQ(ChangeState(invoice,
                          "DocumentState=Paid&DocumentPaidDate=" + today + "&DocumentTotalAmountPaid=182.66"),
              "{\"Status\": \"OK\"}");
    row = project.Document(invoice);
    EXPECT_EQ(row->Values("DocumentState"), "Paid");
    EXPECT_EQ(row->Values("DocumentPaidDate"), today);
    EXPECT_EQ(row->Values("DocumentTotalAmountPaid"), "182.66");
    ExpectAmounts(*row, "paid invoice");

    // --- The credit note refunding it: a document of its own ---
    form = EditForm(invoice, "&changeToCreditNode=1");
    // Without an ID in the form, saving creates a new record and does not overwrite the paid
    // invoice.
    EXPECT_EQ(form.IndexOfName("ID"), -1);
    EXPECT_EQ(form.Values("DocumentNumber"), "Draft_GS-1");
    // Saved straight to Open, so Draft_GS-1 becomes GS-1 in a single step.
    Save(form, "Open");
    ASSERT_EQ(project.DocumentCount(), 2);
    // The credit note was the last record added, so it has the highest id. The count checked just
    // before makes sure that it exists.
    const std::int64_t creditNote = project.Db->GetHighestIdFromTable("Documents");
    row = project.Document(creditNote);
    EXPECT_EQ(row->Values("DocumentType"), "CreditNote");
    EXPECT_EQ(row->Values("DocumentState"), "Open");
    EXPECT_EQ(row->Values("DocumentNumber"), "GS-1");
    // These two fields tie the credit note to the invoice it refunds, by number and by date.
    EXPECT_EQ(row->Values("DocumentBT25"), "RE-" + year + "-1001");
    EXPECT_EQ(row->Values("DocumentBT26"), today);
    // The payment is not carried over: the invoice has 182.66 paid, the credit note starts at 0.
    EXPECT_EQ(row->Values("DocumentTotalAmountPaid"), "0");
    EXPECT_EQ(row->Values("DocumentBuyersID"), buyerID);
    ExpectAmounts(*row, "credit note");
    // Read again to show that refunding left the invoice itself paid and of the same type.
    row = project.Document(invoice);
    EXPECT_EQ(row->Values("DocumentState"), "Paid");
    EXPECT_EQ(row->Values("DocumentType"), "Invoice");

    // --- The credit note is taken back into a draft copy; the cancelled one stays on file ---
    std::string reply = ChangeState(creditNote, "DocumentState=Draft");
    const std::int64_t copy = project.Db->GetHighestIdFromTable("Documents");
    // Unlike the reminder and payment changes, this reply also names a record, the copy that was
    // just made.
    EXPECT_EQ(reply, "{\"Status\": \"OK\", \"ID\": " + std::to_string(copy) + "}");
    EXPECT_EQ(project.Document(creditNote)->Values("DocumentState"), "Canceled");
    row = project.Document(copy);
    EXPECT_EQ(row->Values("DocumentState"), "Draft");
    // The copy takes the next number, since GS-1 stays with the cancelled credit note.
    EXPECT_EQ(row->Values("DocumentNumber"), "Draft_GS-2");
    ExpectAmounts(*row, "draft copy");
}

}  // namespace
}  // namespace kv::appdata
