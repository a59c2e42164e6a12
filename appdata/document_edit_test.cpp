// Tests of the document editor's routes: showing, saving, converting and numbering a document.
#include <gtest/gtest.h>

#include "appdata/document_test_project.h"
#include "appdata/document_values.h"

namespace kv::appdata {
namespace {

using base::SetStringsValue;
using base::TStringList;

// Drives the editor's routes the way a browser does: a document is created through /new.php, its
// edit page is fetched and parsed back into a form, and the changed form is posted to
// /documentedit.php. The tests then compare the stored row, the document count and the reply with
// what is expected. Steps the editor does not make itself, such as marking a document paid, are
// written straight into the table. The moment a form is fetched matters, because it carries the
// state and number the document had then, and several tests post a form that has since gone stale.
class DocumentEdit : public ::testing::Test {
protected:
    // The seller must exist before a document is made, since /new.php otherwise redirects to the
    // settings page and stores nothing.
    DocumentEdit() {
        project.AddSeller();
        buyer = project.AddBuyer("Anna Berg", "Lindenweg 3", "50667", "Koeln", "14");
        year = TodayText().substr(0, 4);
    }
    // Returns the highest record number in the table, which is the new document only if the post
    // succeeded; after a refused post it would be that of an earlier document.
    std::int64_t NewDocument(const std::string& type) {
        // The fixed date makes the expected numbers independent of the day the tests run: an
        // invoice dated 2025-03-07 gets Draft_RE-2025-1001.
        project.Post("/new.php",
                     TStringList{"DocumentType=" + type, "DocumentBuyersID=" + std::to_string(buyer),
                                 "DocumentDate=2025-03-07", "DocumentCurrency=EUR"});
        return project.Db->GetHighestIdFromTable("Documents");
    }
    // The editor's form of a document as the browser would post it back.
    TStringList EditForm(std::int64_t id, const std::string& extraQuery = "") {
        // Reading the fields from the served page means a save posts what the page really holds,
        // hidden fields included. The extra query is appended as it stands, so it has to begin
        // with "&".
        return test::FormValuesOfPage(
            project.Get("/documentedit.php?ID=" + std::to_string(id) + extraQuery).Body);
    }
    // The form is taken by value, so the caller's copy keeps its own ChangeDocumentState and can
    // be posted again with another change. An empty change asks for a plain save.
    test::TReply Save(TStringList form, const std::string& change) {
        SetStringsValue(form, "ChangeDocumentState", change);
        return project.Post("/documentedit.php", form);
    }

    test::TDocumentTestProject project;
    std::int64_t buyer = 0;
    // Needed where a conversion dates the new document today, so that its number carries the
    // current year instead of 2025.
    std::string year;
};

TEST_F(DocumentEdit, SaveFollowsTheDocumentLifeCycle) {
    struct TCase {
        bool final;          // the document is opened before the save under test
        std::string change;  // ChangeDocumentState of the save
        std::string state, number, note, internNote;
    };
    // Opening a draft only drops the prefix here: Draft_RE-2025-1001 becomes RE-2025-1001.
    const std::string draftNumber = "Draft_RE-2025-1001";
    const std::string finalNumber = "RE-2025-1001";
    // For a final document the expected number is the same in all three rows, even when it is set
    // back to Draft: the prefix does not return.
    const std::vector<TCase> cases = {
        {false, "", "Draft", draftNumber, "neu", "intern neu"},
        {false, "Draft", "Draft", draftNumber, "neu", "intern neu"},
        {false, "Open", "Open", finalNumber, "neu", "intern neu"},
        // A final document keeps its content; only its internal note and a state change are written.
        {true, "", "Open", finalNumber, "alt", "intern neu"},
        {true, "Draft", "Draft", finalNumber, "alt", "intern neu"},
        {true, "Open", "Open", finalNumber, "alt", "intern neu"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.final ? "final" : "draft") + " + '" + c.change + "'");
        // Emptying the table lets the numbering start at 1001 again and keeps the count at one, so
        // the same expected numbers hold for every case.
        project.Exec("DELETE FROM Documents");
        const std::int64_t id = NewDocument("Invoice");
        TStringList form = EditForm(id);
        SetStringsValue(form, "DocumentNote", "alt");
        // The note "alt" reaches the table only in this branch. For a draft it stays in the form
        // and is overwritten with "neu" before the one save.
        if (c.final) {
            Save(form, "Open");
            // The form has to be fetched again after opening, because the earlier one still
            // describes a draft and would be refused as outdated.
            form = EditForm(id);
        }
        SetStringsValue(form, "DocumentNote", "neu");
        SetStringsValue(form, "internDocumentNote", "intern neu");
        // For a final document this foreign number is really posted, and the stored RE-2025-1001
        // must survive it.
        SetStringsValue(form, "DocumentNumber", "manipuliert");
        // A draft's number can be edited through the form, so the proper one is put back for
        // drafts; otherwise the save would carry the foreign one.
        if (!c.final) SetStringsValue(form, "DocumentNumber", draftNumber);
        auto reply = Save(form, c.change);

        EXPECT_NE(reply.Body.find("Das Dokument wurde gespeichert."), std::string::npos);
        // Still one document: the save updates the record named by ID and does not add a second.
        EXPECT_EQ(project.DocumentCount(), 1);
        auto row = project.Document(id);
        EXPECT_EQ(row->Values("DocumentState"), c.state);
        EXPECT_EQ(row->Values("DocumentNumber"), c.number);
        EXPECT_EQ(row->Values("DocumentNote"), c.note);
        EXPECT_EQ(row->Values("internDocumentNote"), c.internNote);
        EXPECT_EQ(row->Values("DocumentBuyersID"), std::to_string(buyer));
        // A new invoice starts with an empty last reminder date; opening it fills in the due date,
        // from which this check takes its value.
        if (c.change == "Open" && !c.final) {
            EXPECT_EQ(row->Values("DocumentDueDateLastReminder"), row->Values("DocumentDueDate"));
        }
    }
}

// Tries to open a settled document both from a freshly fetched form and from one fetched while it
// was still open, so the refusal has to rest on the stored state and not on the posted one.
TEST_F(DocumentEdit, PaidOrCancelledDocumentsAreNotOpenedAgain) {
    for (const std::string settled : {"Paid", "Canceled"}) {
        SCOPED_TRACE(settled);
        project.Exec("DELETE FROM Documents");
        const std::int64_t id = NewDocument("Invoice");
        Save(EditForm(id), "Open");
        const TStringList openForm = EditForm(id);  // a second window still shows it open
        // Written directly to the table so that openForm knows nothing of the payment, and with a
        // paid date whose survival can be checked afterwards.
        project.Exec("UPDATE Documents SET DocumentState='" + settled +
                     "', DocumentPaidDate='2025-04-10', DocumentTotalAmountPaid=119 WHERE ID=" + std::to_string(id));
        // Both forms are built before the first save of the loop, so the second pass does not see
        // a form refreshed after the first refusal.
        for (const TStringList& form : {EditForm(id), openForm}) {
            auto reply = Save(form, "Open");
            EXPECT_NE(reply.Body.find("Das Dokument ist bereits bezahlt oder storniert und kann nicht erneut "
                                      "abgeschlossen werden."),
                      std::string::npos);
            // The row is read again after each attempt: the state alone would not show whether the
            // paid date had been cleared.
            auto row = project.Document(id);
            EXPECT_EQ(row->Values("DocumentState"), settled);
            EXPECT_EQ(row->Values("DocumentPaidDate"), "2025-04-10");
        }
        // The internal note of a settled document can still be saved.
        TStringList form = EditForm(id);
        // With no state change asked for, the save goes through, and the document must remain in
        // its settled state.
        SetStringsValue(form, "internDocumentNote", "bezahlt per Karte");
        EXPECT_NE(Save(form, "").Body.find("Das Dokument wurde gespeichert."), std::string::npos);
        EXPECT_EQ(project.Document(id)->Values("internDocumentNote"), "bezahlt per Karte");
        EXPECT_EQ(project.Document(id)->Values("DocumentState"), settled);
    }
}

// The message the page shows when it is ready, as the user reads it.
std::string ShownMessage(const std::string& page) {
    // The opening quote belongs to the search text, so the message starts right behind it. Only
    // the first such call on the page is read.
    const std::string call = "ShowMessagePopup(\"";
    const std::size_t start = page.find(call);
    // A page without a message gives an empty text, which fails a comparison with any expected
    // message instead of reading from a wrong place.
    if (start == std::string::npos) return {};
    // The scan steps over a backslash together with the character after it, so an escaped quote
    // does not end the message: in a\"b" it passes a, jumps over \" and b, and stops at the last
    // quote.
    std::size_t end = start + call.size();
    while (end < page.size() && page[end] != '"') end += page[end] == '\\' ? 2 : 1;
    // The length leaves out the 18 characters of the call: with the call at 100 and the closing
    // quote at 130, the text starts at 118 and has 12 characters.
    return test::UnescapeScriptLiteral(page.substr(start + call.size(), end - start - call.size()));
}

// A draft's form built before the draft was issued elsewhere (in another window of the program, or
// by another program on the same project) is refused with nothing changed, whatever state it asks
// for: the issued invoice keeps its number and content, and that number is never given again.
TEST_F(DocumentEdit, ADraftsFormSavedAfterTheDraftWasIssuedChangesNothing) {
    // Two drafts are made so that the second can later show which number comes after the refused
    // saves.
    const std::int64_t id = NewDocument("Invoice");
    const std::int64_t next = NewDocument("Invoice");
    // Must be taken before the document is opened in the next step; it is the outdated form that
    // the cases below build on.
    const TStringList formBefore = EditForm(id);
    Save(EditForm(id), "Open");
    // An ASSERT, because the rest of the test means nothing if the invoice was not issued under
    // this number.
    ASSERT_EQ(project.Document(id)->Values("DocumentNumber"), "RE-2025-1001");

    const std::string refusal =
        "Das Dokument wurde NICHT erfolgreich gespeichert.<br>Das Dokument ist inzwischen kein Entwurf mehr "
        "und kann nicht als Entwurf gespeichert werden. Öffnen Sie es erneut aus der Dokumentenliste.";
    const std::string idText = std::to_string(id);
    struct TCase {
        std::string name;
        TStringList form;
        std::string change;
    };
    // Note and amount differ from the stored row, so a save that got through even in part would
    // show in the comparison.
    TStringList changedForm = formBefore;
    SetStringsValue(changedForm, "DocumentNote", "Menge 3");
    SetStringsValue(changedForm, "DocumentTotalAmount", "35.70");
    // An empty number makes a draft's save draw a new one, so this case checks that an issued
    // invoice is not renumbered that way.
    TStringList emptiedNumber = changedForm;
    SetStringsValue(emptiedNumber, "DocumentNumber", "");
    // The last two cases post a few bare fields that claim to be a draft, without the rest of the
    // editor's form, so the refusal cannot depend on fields only the page would send.
    const std::vector<TCase> cases = {
        {"the editor's Speichern", changedForm, ""},
        {"the editor's Abschließen", changedForm, "Open"},
        {"a draft asked for", changedForm, "Draft"},
        {"its number emptied", emptiedNumber, ""},
        {"posted past the page", TStringList{"ID=" + idText, "DocumentNumber=", "DocumentState=Draft"}, ""},
        {"posted past the page with a buyer",
         TStringList{"ID=" + idText, "DocumentNumber=", "DocumentState=Draft",
                     "DocumentBuyersID=" + std::to_string(buyer)},
         ""},
    };
    // A paid invoice is tried as well as an open one, and both must give the same refusal.
    for (const std::string stored : {"Open", "Paid"}) {
        project.Exec("UPDATE Documents SET DocumentState='" + stored + "' WHERE ID=" + idText);
        // Taken after the state was set by hand, and as the text of the whole row, so that a
        // change in any column it holds is noticed.
        const std::string issued = project.Document(id)->Text();
        for (const TCase& c : cases) {
            SCOPED_TRACE(stored + ", " + c.name);
            auto reply = Save(c.form, c.change);
            EXPECT_EQ(ShownMessage(reply.Body), refusal);
            EXPECT_EQ(project.Document(id)->Text(), issued);
            EXPECT_EQ(project.DocumentCount(), 2);
        }
    }
    // The next invoice issued gets the next number.
    Save(EditForm(next), "Open");
    // The number follows directly on 1001: the twelve refused saves, six per state, used up none.
    EXPECT_EQ(project.Document(next)->Values("DocumentNumber"), "RE-2025-1002");
    EXPECT_EQ(project.Document(id)->Values("DocumentNumber"), "RE-2025-1001");

    // An issued offer turned into an invoice is a new draft under the offer's record number, and saves.
    const std::int64_t offer = NewDocument("Offer");
    // The stored offer is now open while the converted form calls itself a draft, which is the
    // pattern refused above; here the change of type makes it a legitimate save.
    Save(EditForm(offer), "Open");
    auto converted = Save(EditForm(offer, "&changeToInvoice=1"), "");
    EXPECT_EQ(ShownMessage(converted.Body), "Das Dokument wurde gespeichert.");
    EXPECT_EQ(project.Document(offer)->Values("DocumentType"), "Invoice");
    EXPECT_EQ(project.Document(offer)->Values("DocumentState"), "Draft");
}

TEST_F(DocumentEdit, SavedDocumentOpensTheListWithItsNumberAsSearchWord) {
    const std::int64_t id = NewDocument("Offer");
    auto reply = Save(EditForm(id), "");
    EXPECT_NE(reply.Body.find("<title>Dokumente</title>"), std::string::npos);
    // The search word is the record number, not the DocumentNumber text.
    EXPECT_NE(reply.Body.find("SearchWord=\"" + std::to_string(id) + "\";"), std::string::npos);
    EXPECT_NE(reply.Body.find("var showDocumentType=\"Offer\";"), std::string::npos);
}

TEST_F(DocumentEdit, EditPageReplacesPlaceholdersAndListsTheColumns) {
    const std::int64_t id = NewDocument("Invoice");
    auto page = project.Get("/documentedit.php?ID=" + std::to_string(id) + "&referer=list").Body;
    EXPECT_NE(page.find("<h1>Rechnung Draft_RE-2025-1001</h1>"), std::string::npos);
    TStringList form = test::FormValuesOfPage(page);
    EXPECT_EQ(form.Values("referer"), "list");
    // 28 characters reach just short of the end of the third name, which fixes the order of the
    // first three columns and leaves the rest of the list open.
    EXPECT_EQ(form.Values("ignoreToSaveFields").substr(0, 28), "ID;DocumentState;DocumentTyp");
    // The column iLastUpdate must not be in the list of ignored fields.
    EXPECT_EQ(form.Values("ignoreToSaveFields").find("iLastUpdate"), std::string::npos);
}

TEST_F(DocumentEdit, OfferBecomesAnInvoiceDraftUnderItsOwnRecordNumber) {
    const std::int64_t offer = NewDocument("Offer");
    // Fetching this page only prepares the form; the conversion is stored by the save further
    // down.
    auto page = project.Get("/documentedit.php?ID=" + std::to_string(offer) + "&changeToInvoice=1").Body;
    TStringList form = test::FormValuesOfPage(page);
    EXPECT_EQ(form.Values("ID"), std::to_string(offer));
    EXPECT_EQ(form.Values("DocumentType"), "Invoice");
    EXPECT_EQ(form.Values("DocumentState"), "Draft");
    // The invoice is dated today and not with the offer's 2025-03-07, which is why the number
    // below is built from the current year.
    EXPECT_EQ(form.Values("DocumentDate"), TodayText());
    EXPECT_EQ(form.Values("DocumentNumber"), "Draft_RE-" + year + "-1001");
    EXPECT_EQ(form.Values("DocumentDueDateLastReminder"), form.Values("DocumentDueDate"));
    EXPECT_NE(page.find("ShowMessagePopup(\"Prüfen Sie Fälligkeitsdatum (BT-9)"), std::string::npos);
    EXPECT_NE(page.find("\"info\");"), std::string::npos);
    // Nothing is stored until the converted form is saved.
    EXPECT_EQ(project.Document(offer)->Values("DocumentType"), "Offer");
    Save(form, "");
    EXPECT_EQ(project.Document(offer)->Values("DocumentType"), "Invoice");
    // The offer's record was overwritten, so no offer remains beside the invoice.
    EXPECT_EQ(project.DocumentCount(), 1);
}

TEST_F(DocumentEdit, InvoiceGivesAnUnsavedCreditNote) {
    const std::int64_t invoice = NewDocument("Invoice");
    Save(EditForm(invoice), "Open");
    TStringList form = EditForm(invoice, "&changeToCreditNode=1");
    // Without an ID the save adds a new record, where the offer's conversion keeps its ID and
    // replaces the old one.
    EXPECT_EQ(form.IndexOfName("ID"), -1);
    EXPECT_EQ(form.Values("DocumentType"), "CreditNote");
    EXPECT_EQ(form.Values("DocumentNumber"), "Draft_GS-1");
    // The credit note points back to the invoice by its final number, which is why the invoice is
    // opened first, and by its date.
    EXPECT_EQ(form.Values("DocumentBT25"), "RE-2025-1001");
    EXPECT_EQ(form.Values("DocumentRefundDocumentBT25"), "RE-2025-1001");
    EXPECT_EQ(form.Values("DocumentBT26"), "2025-03-07");
    EXPECT_EQ(form.Values("DocumentTotalAmountPaid"), "0.0");
    Save(form, "");
    // The invoice and the credit note now stand side by side.
    EXPECT_EQ(project.DocumentCount(), 2);
    EXPECT_EQ(project.Document(invoice)->Values("DocumentType"), "Invoice");
}

TEST_F(DocumentEdit, ConversionsOfTheWrongTypeAnswerNothing) {
    const std::int64_t invoice = NewDocument("Invoice");
    const std::int64_t offer = NewDocument("Offer");
    struct TCase {
        std::int64_t id;
        std::string query, script;
    };
    const std::vector<TCase> cases = {
        {invoice, "&changeToInvoice=1",
         "ShowMessagePopup(\"Nur Angebote können in eine Rechnung umgewandelt werden.\", \"error\");"},
        {offer, "&changeToCreditNode=1",
         "ShowMessagePopup(\"Nur Rechnungen können mit einer Gutschrift rückerstattet werden.\", "
         "\"error\");"},
    };
    for (const auto& c : cases) {
        // The scripts pile up in the shared project, so they are cleared to let each case see just
        // its own.
        project.Services.Scripts.clear();
        auto reply = project.Get("/documentedit.php?ID=" + std::to_string(c.id) + c.query);
        EXPECT_EQ(reply.Body, "");
        // Comparing the whole list also proves that no second script was sent.
        EXPECT_EQ(project.Services.Scripts, std::vector<std::string>{c.script});
    }
}

TEST_F(DocumentEdit, DraftNumberMustBeUnique) {
    const std::int64_t first = NewDocument("Invoice");
    const std::int64_t second = NewDocument("Invoice");
    const std::string taken = project.Document(first)->Values("DocumentNumber");
    TStringList form = EditForm(second);
    // The blanks around the number must not make it count as a different one; the message below
    // quotes it without them.
    SetStringsValue(form, "DocumentNumber", "  " + taken + " ");
    SetStringsValue(form, "DocumentNote", "verloren?");
    auto reply = Save(form, "");
    EXPECT_NE(
        reply.Body.find("NICHT erfolgreich gespeichert.\\u003Cbr>Ein Dokument mit der Dokumentennummer " +
                        taken + " existiert bereits."),
        std::string::npos);
    // The form comes back with what was entered.
    EXPECT_EQ(test::FormValuesOfPage(reply.Body).Values("DocumentNote"), "verloren?");
    EXPECT_EQ(project.Document(second)->Values("DocumentNote"), "");
    EXPECT_EQ(project.DocumentCount(), 2);

    // An emptied number is drawn anew, past the one the document still holds.
    SetStringsValue(form, "DocumentNumber", "");
    Save(form, "");
    // The first document holds 1001 and the second still holds 1002, so the new number is 1003.
    EXPECT_EQ(project.Document(second)->Values("DocumentNumber"), "Draft_RE-2025-1003");
    EXPECT_EQ(project.Document(second)->Values("DocumentNote"), "verloren?");
}

TEST_F(DocumentEdit, EmptySaveIsRefused) {
    NewDocument("Invoice");
    // None of these forms has a column to write: one is empty, one names only the record, one only
    // the page to return to.
    for (const TStringList& form : {TStringList{}, TStringList{"ID=1"}, TStringList{"referer=list"}}) {
        auto reply = project.Post("/documentedit.php", form);
        EXPECT_NE(reply.Body.find("NICHT erfolgreich gespeichert."), std::string::npos);
        EXPECT_EQ(project.DocumentCount(), 1);
    }
    // In a new project the first document gets record number 1, the one the ID=1 form names, and
    // it must be unchanged.
    EXPECT_EQ(project.Document(1)->Values("DocumentType"), "Invoice");
}

}  // namespace
}  // namespace kv::appdata
