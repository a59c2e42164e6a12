// Tests of the next free document number of a type, counted on from the seller's first number.
#include "appdata/document_numbering.h"

#include "appdata/test_project.h"

namespace kv::appdata {
namespace {

using base::TStringList;

class DocumentNumbering : public test::TProjectTest {
protected:
    void SetUp() override {
        Open();
        Sql("INSERT INTO SellerSettings (CompanyName, CompanyFirstInvoiceNumber, "
            "CompanyInvoiceNumberFormat, "
            "CompanyFirstOfferNumber, CompanyOfferNumberFormat, "
            "CompanyFirstCreditNoteNumber) "
            "VALUES ('Meine Firma', 1000, 'RE-[Year]-[Number]', 0, "
            "'AN[Number]-[internalbuyernumber]', 5)");
        Sql("INSERT INTO Buyers (ID, BuyerName, BuyerinternalCustomerId) VALUES "
            "(3, 'Kunde', 'K3')");
    }
    // Stores a document with the number the numbering gives it.
    std::string Issue(const std::string& type, const std::string& date, const std::string& state) {
        std::string number = NextDocumentNumber(type, "3", date, state);
        TStringList row{"ID=0", "DocumentType=" + type, "DocumentState=" + state, "DocumentDate=" + date,
                        "DocumentNumber=" + number};
        Db.SaveSettings(row, "Documents");
        return number;
    }
};

TEST_F(DocumentNumbering, CountsOnPastFinalDocumentsAcrossAYearChange) {
    EXPECT_EQ(Issue("Invoice", "2025-03-07", "Draft"), "Draft_RE-2025-1001");
    EXPECT_EQ(Issue("Invoice", "2025-03-07", "Open"), "RE-2025-1001");
    EXPECT_EQ(Issue("Invoice", "2025-12-31", "Open"), "RE-2025-1002");
    // Drafts are not counted, and the running number goes on in the new year.
    EXPECT_EQ(Issue("Invoice", "2026-01-02", "Draft"), "Draft_RE-2026-1003");
    EXPECT_EQ(Issue("Invoice", "2026-01-02", "Open"), "RE-2026-1003");
    EXPECT_EQ(Issue("Invoice", "2026-01-02", "Draft"), "Draft_RE-2026-1004");
}

TEST_F(DocumentNumbering, TypesAndFormats) {
    // Offers count every offer, drafts included, and never get the draft prefix.
    EXPECT_EQ(Issue("Offer", "2025-03-07", "Draft"), "AN1-K3");
    EXPECT_EQ(Issue("Offer", "2025-03-07", "Draft"), "AN2-K3");
    // An empty format gives the bare running number.
    EXPECT_EQ(Issue("CreditNote", "2025-03-07", "Open"), "6");
    // A taken number is skipped.
    Sql("INSERT INTO Documents (DocumentType, DocumentState, DocumentNumber) "
        "VALUES ('Invoice', 'Draft', 'RE-2025-1001')");
    EXPECT_EQ(NextDocumentNumber("Invoice", "3", "2025-03-07", "Open"), "RE-2025-1002");
}

// A first number stored outside 0 to 999.999.999 counts as 0, as an empty one does: a project of an
// older version may hold an infinite number or the 20 digits that were typed.
TEST_F(DocumentNumbering, AFirstNumberOutsideItsBoundsCountsAsZero) {
    struct TCase {
        std::string stored;  // as an SQL value
        std::string type;    // of the value SQLite keeps
        std::string invoice, offer, creditNote;
    };
    const std::vector<TCase> cases = {
        {"9e999", "real", "RE-2025-1", "AN1-K3", "1"},
        {"-9e999", "real", "RE-2025-1", "AN1-K3", "1"},
        {"1e20", "real", "RE-2025-1", "AN1-K3", "1"},
        {"'NaN'", "text", "RE-2025-1", "AN1-K3", "1"},
        {"'12345678901234567890'", "real", "RE-2025-1", "AN1-K3", "1"},
        {"9223372036854775807", "integer", "RE-2025-1", "AN1-K3", "1"},
        {"-9223372036854775808", "integer", "RE-2025-1", "AN1-K3", "1"},
        {"1000000000", "integer", "RE-2025-1", "AN1-K3", "1"},
        {"-1", "integer", "RE-2025-1", "AN1-K3", "1"},
        {"NULL", "null", "RE-2025-1", "AN1-K3", "1"},
        // The bounds themselves count.
        {"999999999", "integer", "RE-2025-1000000000", "AN1000000000-K3", "1000000000"},
        {"0", "integer", "RE-2025-1", "AN1-K3", "1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.stored);
        Sql("UPDATE SellerSettings SET CompanyFirstInvoiceNumber=" + c.stored + ", CompanyFirstOfferNumber=" +
            c.stored + ", CompanyFirstCreditNoteNumber=" + c.stored);
        EXPECT_EQ(Sql("SELECT typeof(CompanyFirstInvoiceNumber) FROM SellerSettings"), c.type);
        EXPECT_EQ(NextDocumentNumber("Invoice", "3", "2025-03-07", "Open"), c.invoice);
        EXPECT_EQ(NextDocumentNumber("Invoice", "3", "2025-03-07", "Draft"), "Draft_" + c.invoice);
        EXPECT_EQ(NextDocumentNumber("Offer", "3", "2025-03-07", "Draft"), c.offer);
        EXPECT_EQ(NextDocumentNumber("CreditNote", "3", "2025-03-07", "Open"), c.creditNote);
    }
}

TEST_F(DocumentNumbering, Failures) {
    Sql("UPDATE SellerSettings SET CompanyInvoiceNumberFormat='FIX'");
    EXPECT_EQ(Issue("Invoice", "2025-03-07", "Open"), "FIX");
    try {
        NextDocumentNumber("Invoice", "3", "2025-03-07", "Open");
        FAIL() << "a constant format gave a second number";
    } catch (const base::Exception& error) {
        EXPECT_NE(std::string(error.what()).find("\"Meine Firma\""), std::string::npos);
    }
    EXPECT_THROW(NextDocumentNumber("Invoice", "", "2025-03-07", "Open"), base::EConvertError);
    EXPECT_THROW(NextDocumentNumber("Invoice", "3x", "2025-03-07", "Open"), base::EConvertError);
}

}  // namespace
}  // namespace kv::appdata
