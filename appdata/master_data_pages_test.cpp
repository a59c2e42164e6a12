// Tests of "/buyeredit.php" and "/productedit.php": the edit page of one buyer or product and its save.
#include "appdata/master_data_pages.h"

#include "appdata/base64.h"
#include "appdata/test_pages.h"
#include "base/url_encoding.h"

namespace kv::appdata {
namespace {

using test::TPagesTest;

// Drives the edit, save and import routes through whole requests and checks both the reply and the
// rows left in the project database. The constructor seeds two buyers and one product before each
// test, so the first record a test adds is expected to get ID 3 or 2. Replies are searched for the
// title of the page reached, restored fields, messages or the script sent to the host window; Sql
// then reads back what was stored. Within a test the saves build on each other, so their order
// matters.
class MasterDataPages : public TPagesTest {
protected:
    MasterDataPages() {
        Sql("INSERT INTO Buyers (ID, BuyerName, BuyerId, BuyerActive, BuyerContactNewsletter) VALUES "
            "(1, 'Meier', 'K1', 1, 0), (2, 'Huber', 'K2', 0, 1)");
        Sql("INSERT INTO Products (ID, ProductName, ProductId) VALUES (1, 'Schraube', 'P1')");
    }
    // "editing=1" is what makes the route save; a form without that field only opens the record
    // named by its ID.
    std::string SaveBuyer(const std::string& fields) { return Post("/buyeredit.php", "editing=1&" + fields); }
};

TEST_F(MasterDataPages, ShowsBuyersAndNewBuyers) {
    std::string page = Get("/buyeredit.php?ID=2&referer=list");
    EXPECT_TRUE(Has(page, "<title>buyeredit.html</title>")) << page;
    EXPECT_TRUE(Has(page, FieldRestore("BuyerName", "Huber")));
    EXPECT_TRUE(Has(page, CheckBoxTicked("BuyerContactNewsletter")));
    EXPECT_FALSE(Has(page, CheckBoxTicked("BuyerActive")));
    EXPECT_TRUE(Has(page, FieldRestore("referer", "list")));

    // Without an ID and without a form the route offers a new record: the defaults tick
    // BuyerActive and set 30 days, and the proposed number is 3 beside the two seeded buyers.
    page = Get("/buyeredit.php?referer=_fromNew");
    EXPECT_TRUE(Has(page, CheckBoxTicked("BuyerActive")));
    EXPECT_TRUE(Has(page, FieldRestore("BuyerPaymentDueDays", "30")));
    EXPECT_TRUE(Has(page, FieldRestore("BuyerId", "3")));
    EXPECT_TRUE(Has(page, FieldRestore("referer", "_fromNew")));

    // The name is taken over only when the referer is the document editor; the same parameter with
    // "list" must leave the field alone.
    page = Get("/productedit.php?referer=_fromDocumentEdit&ProductName=Fl%C3%BCgel");
    EXPECT_TRUE(Has(page, FieldRestore("ProductId", "2")));
    EXPECT_TRUE(Has(page, FieldRestore("ProductName", "Fl\xC3\xBCgel")));
    EXPECT_FALSE(Has(Get("/productedit.php?referer=list&ProductName=X"), FieldRestore("ProductName", "X")));
}

TEST_F(MasterDataPages, SaveAnswersByReferer) {
    // The cases run in order on the same rows. The empty ID in the second one inserts buyer 3, and
    // the third may keep K2 because the number check leaves out the record's own row.
    struct Case {
        const char* form;
        const char* expected;  // part of the reply
    } cases[] = {
        {"referer=list&ID=1&BuyerName=Meier+%26+Co&BuyerId=K1", "<title>buyerslist.html</title>"},
        {"referer=_fromNew&ID=&BuyerName=Neu&BuyerId=N1",
         "<script>window.chrome.webview.postMessage(\"_fromNewBuyer:3\");</script>"},
        {"referer=_fromDocumentEdit&ID=2&BuyerName=Huber&BuyerId=K2",
         "<script>window.chrome.webview.postMessage(\"_fromDocumentEdit:2\");</script>"},
        {"referer=&ID=2&BuyerName=Huber&BuyerId=K2", "<title>buyeredit.html</title>"},
    };
    for (const auto& c : cases) {
        std::string reply = SaveBuyer(c.form);
        EXPECT_TRUE(Has(reply, c.expected)) << c.form << "\n" << reply;
    }
    // The list opens with the saved buyer as search word and the success pop-up.
    std::string list = SaveBuyer("referer=list&ID=1&BuyerName=Meier&BuyerId=K1");
    EXPECT_TRUE(Has(list, "Der Kunde wurde erfolgreich gespeichert.")) << list;
    EXPECT_TRUE(Has(list, "Meier"));
    // A direct save shows the edit page of the saved buyer again.
    std::string direct = SaveBuyer("referer=&ID=2&BuyerName=Huber+neu&BuyerId=K2");
    EXPECT_TRUE(Has(direct, FieldRestore("BuyerName", "Huber neu"))) << direct;
    // The inner SELECT sorts the rows before group_concat joins them. Buyer 1 is "Meier" again
    // because the later list save replaced the "Meier & Co" of the first case.
    EXPECT_EQ(Sql("SELECT group_concat(ID || ':' || BuyerName || ':' || BuyerId, ',') FROM (SELECT * FROM Buyers ORDER BY ID)"),
              "1:Meier:K1,2:Huber neu:K2,3:Neu:N1");
}

TEST_F(MasterDataPages, CheckBoxesAndNumberRules) {
    // An unticked box is absent from a form, so the save must write "0" for it. Buyer 1 starts
    // with 1 and 0; with BuyerActive missing and the newsletter "on" the row becomes 0 and 1.
    SaveBuyer("ID=1&BuyerName=Meier&BuyerId=K1&BuyerContactNewsletter=on");
    EXPECT_EQ(Sql("SELECT BuyerActive || BuyerContactNewsletter FROM Buyers WHERE ID=1"), "01");

    // Two encoded spaces are trimmed to nothing and count as a missing number. K2 belongs to
    // another row than ID 1. With an empty ID every row counts, and as no ProposedNumber is sent,
    // the taken K1 is refused instead of being replaced by a free number.
    struct Case {
        const char* form;
        const char* message;
    } cases[] = {
        {"ID=1&BuyerName=Meier&BuyerId=%20%20",
         "Vergeben Sie eine eindeutige Kundennummer (BT-46), dies ist ein Pflichtfeld."},
        {"ID=1&BuyerName=Meier&BuyerId=K2",
         "Ein Kunde mit der Kundenummer K2 existiert bereits. Vergeben Sie eine eindeutige Kundenummer (BT-46)."},
        {"ID=&BuyerName=Neu&BuyerId=K1",
         "Ein Kunde mit der Kundenummer K1 existiert bereits. Vergeben Sie eine eindeutige Kundenummer (BT-46)."},
        // A number holding "%s" is shown as typed.
        {"ID=&BuyerName=Neu&BuyerId=K%25s1&referer=list", nullptr},
    };
    for (const auto& c : cases) {
        std::string reply = SaveBuyer(c.form);
        // A null message marks the case that succeeds; its effect shows only in the final query,
        // as the row "3:K%s1".
        if (!c.message) continue;
        // The pop-up script writes "<" as \u003C.
        EXPECT_TRUE(Has(reply, "Der Kunde wurde NICHT erfolgreich gespeichert.\\u003Cbr>" + std::string(c.message)))
            << c.form << "\n" << reply;
        EXPECT_TRUE(Has(reply, "<title>buyeredit.html</title>"));
    }
    EXPECT_EQ(Sql("SELECT group_concat(ID || ':' || BuyerId, ',') FROM (SELECT * FROM Buyers ORDER BY ID)"), "1:K1,2:K2,3:K%s1");

    // In a pop-up the host gets the error to show.
    std::string popUp = SaveBuyer("referer=_fromDocumentEdit&ID=&BuyerName=X&BuyerId=K2");
    // For a pop-up referer a failed save answers with a script instead of the edit page.
    EXPECT_TRUE(Has(popUp, "postMessage(\"ClosenewWindowAndShowErrorMessage: Ein Kunde mit der Kundenummer K2"))
        << popUp;
}

TEST_F(MasterDataPages, ValuesAreBoundAndFailuresNameNoStatement) {
    // A NUL byte and quotes in values reach the file whole; none of them changes a statement.
    std::string reply = SaveBuyer("referer=list&ID=&BuyerName=Null%00Byte%27%22&BuyerId=K%00%27");
    EXPECT_TRUE(Has(reply, "Der Kunde wurde erfolgreich gespeichert.")) << reply;
    // SQLite's length() of a text stops at the first NUL, hence the cast to BLOB, which counts
    // every byte. In the hex form 4B is "K", 00 the NUL and 27 the single quote.
    EXPECT_EQ(Sql("SELECT length(CAST(BuyerName AS BLOB)) || ':' || hex(BuyerId) FROM Buyers WHERE ID=3"), "16:4B0027");
    // Saving the same number again must find the stored row, so the lookup has to match a value
    // with a NUL inside. The expected text ends just before that NUL.
    EXPECT_TRUE(Has(SaveBuyer("referer=list&ID=&BuyerName=Zweiter&BuyerId=K%00%27"),
                    "Ein Kunde mit der Kundenummer K"));

    // What the engine refuses is named; the statement and the project file's path stay out of the page.
    Sql("CREATE TRIGGER refuse BEFORE INSERT ON Buyers WHEN NEW.BuyerName = 'Boom' "
        "BEGIN SELECT RAISE(ABORT, 'abgelehnt'); END");
    // The empty ID leads to an INSERT, which fires the trigger. Its own text is just "abgelehnt";
    // the sentence around it has to come from the program's wording of the error.
    reply = SaveBuyer("referer=list&ID=&BuyerName=Boom&BuyerId=K77");
    EXPECT_TRUE(Has(reply, "Der Kunde wurde NICHT erfolgreich gespeichert.\\u003Cbr>Die Projektdatei hat die "
                           "\xC3\x84nderung abgelehnt")) << reply;
    EXPECT_FALSE(Has(reply, "INSERT")) << reply;
    EXPECT_FALSE(Has(reply, ".kv")) << reply;
}

TEST_F(MasterDataPages, ProductsSaveLikeBuyers) {
    // The referer is the same as for buyers, but the message to the host has a name of its own,
    // which tells it that a product was saved.
    std::string reply = Post("/productedit.php", "editing=1&referer=_fromDocumentEdit&ID=&ProductName=Mutter&ProductId=P2");
    EXPECT_TRUE(Has(reply, "postMessage(\"_fromDocumentProductEdit:2\")")) << reply;
    // Products have no pop-up of their own: "_fromNew" shows the edit page.
    reply = Post("/productedit.php", "editing=1&referer=_fromNew&ID=&ProductName=Scheibe&ProductId=P3");
    EXPECT_TRUE(Has(reply, "<title>productedit.html</title>")) << reply;
    EXPECT_TRUE(Has(reply, "Der Artikel wurde erfolgreich gespeichert."));
    // The refused duplicate adds no row, so the query below still finds just P1, P2 and P3.
    reply = Post("/productedit.php", "editing=1&referer=list&ID=&ProductName=Doppelt&ProductId=P1");
    EXPECT_TRUE(Has(reply, "Ein Artikel mit der Artikelnummer P1 existiert bereits.")) << reply;
    EXPECT_EQ(Sql("SELECT group_concat(ProductId, ',') FROM (SELECT * FROM Products ORDER BY ID)"), "P1,P2,P3");
}

TEST_F(MasterDataPages, ImportPages) {
    std::string page = Get("/buyers_import.php");
    EXPECT_TRUE(Has(page, "<title>buyers_import.html</title>"));
    EXPECT_TRUE(Has(page, "Es sind keine Daten f\xC3\xBCr den Import verf\xC3\xBCgbar oder die Parameter sind unvollst\xC3\xA4ndig."));

    // Base64 may contain "+", "/" and "=", which have their own meaning in a form body, so the
    // text is URL-encoded as well. The header line is not a buyer: the two lines give one import.
    const std::string file = base::URLEncodeText(Base64EncodeString("Name;Nr\r\nNeu;K9\r\n"));
    std::string list = Post("/buyers_import.php", "filecontentBASE64=" + file +
                                                      "&CSVEncoding=utf-8&CSVSeparator=%3B&assignTo%5B1%5D=0&assignTo%5B3%5D=1");
    EXPECT_TRUE(Has(list, "<title>buyerslist.html</title>")) << list;
    EXPECT_TRUE(Has(list, "Es wurden 1 Kunden importiert."));
    EXPECT_EQ(Sql("SELECT BuyerName FROM Buyers WHERE BuyerId='K9'"), "Neu");

    // One field is enough to get past the check for an empty form, so here the import itself fails
    // and its reason is shown on the list page, not on the import page.
    list = Post("/products_import.php", "CSVSeparator=%3B");
    EXPECT_TRUE(Has(list, "<title>productslist.html</title>")) << list;
    EXPECT_TRUE(Has(list, "Der Import der Artikel ist fehlgeschlagen: No file content"));
}

}  // namespace
}  // namespace kv::appdata
