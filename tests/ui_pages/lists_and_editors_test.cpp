// The lists and editors as a bookkeeper meets them: a list that opens filtered says so and drops the
// filter in one click, an editor with changes asks before it is left, a question and a row's action
// menu take no stray click (the menu stays inside the window), a paid mark or reminder level set by
// mistake is taken back from it, a state change a read-only project cannot store says why, a
// message that stays closes with Escape, and the lists fit small windows without breaking names or
// dates.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/base64.h"
#include "tests/support/page_question.h"
#include "tests/support/sqlite_file.h"
#include "tests/ui_pages/page_session.h"

namespace kv::test {
namespace {

using nlohmann::json;

// Buyers, products and invoices with long names, as the lists of a real business hold them.
void AddBusinessRecords(TPageSession& session) {
    session.ExecSql("INSERT INTO SellerSettings (CompanyName) VALUES ('Werkstatt Sommer GmbH')");
    session.ExecSql("INSERT INTO Products (ProductId, ProductName, ProductPrice, ProductTaxes_Name) VALUES "
                    "('P-1', 'Wartung', 80, 'VAT19'), ('P-2', 'Heizungsinstallation', 1250, 'VAT19'), "
                    "('P-3', 'Versandkarton', 0.3, 'VAT7')");
    session.ExecSql("INSERT INTO Buyers (BuyerName, BuyerId, BuyerStreet, BuyerPostcode, BuyerCity, BuyerCountry, BuyerPaymentDueDays) VALUES "
                    "('Stadtwerke Musterstadt GmbH', 'K-10023', 'Industriestra&szlig;e 144', '44135', 'Dortmund', 'DE', 14), "
                    "('B&auml;ckerei Sonnenschein GmbH &amp; Co. KG', 'K-10024', 'Lindenallee 5', '22159', 'Hamburg', 'DE', 14), "
                    "('Ingenieurb&uuml;ro Dr. Lichtenberg', 'K-10025', 'Am Kr&ouml;pcke 1', '30159', 'Hannover', 'DE', 30)");
    const char* states[] = {"Open", "Reminder1", "Paid", "Draft"};
    for (int i = 0; i < 4; ++i) {
        const std::string buyer = base::Base64Encode(
            json::array({{{"BuyerName", i % 2 ? "Ingenieurbüro Dr. Lichtenberg" : "Stadtwerke Musterstadt GmbH"},
                          {"BuyerId", "K-1002" + std::to_string(3 + i % 2 * 2)}}})
                .dump());
        session.ExecSql("INSERT INTO Documents (DocumentType, DocumentState, DocumentNumber, DocumentDate, DocumentDueDate, "
                        "DocumentDueDateLastReminder, DocumentBuyersID, DocumentBuyersData, DocumentTotalAmount, "
                        "DocumentTotalAmountPaid, DocumentCurrency) VALUES ('Invoice', '" + std::string(states[i]) +
                        "', 'RE-2026-1000" + std::to_string(i) + "', '2026-12-1" + std::to_string(i) + "', '2027-01-1" +
                        std::to_string(i) + "', " + (i == 1 ? "'2026-12-14'" : "''") + ", 1, '" + buyer +
                        "', '11112.07', '" + (i == 2 ? "11112.07" : "0") + "', 'EUR')");
    }
}

// The words of the table's cells that the layout broke over two lines.
std::string BrokenWords(TPageSession& session, const std::string& table) {
    return session.Eval(
        "(function(){ var broken = []; document.querySelectorAll(" + json(table + " tbody td").dump() + ").forEach(function(td) {"
        " var walker = document.createTreeWalker(td, NodeFilter.SHOW_TEXT), node;"
        " while ((node = walker.nextNode())) { var words = /\\S+/g, m; while ((m = words.exec(node.data))) {"
        "  var range = document.createRange(); range.setStart(node, m.index); range.setEnd(node, m.index + m[0].length);"
        "  var lines = new Set(Array.from(range.getClientRects()).map(function(r) { return Math.round(r.top); }));"
        "  if (lines.size > 1) broken.push(m[0]); } } }); return broken.join(' | '); })()");
}

// True when nothing of the page reaches past the window's right edge.
std::string NoSidewaysScrolling() {
    return "document.documentElement.scrollWidth <= window.innerWidth && "
           "Array.from(document.querySelectorAll('table')).every(t => t.getBoundingClientRect().right <= window.innerWidth)";
}

// Where the open row menu lies, against the page's visible area (the window without its scroll bars).
std::string MenuInsideWindow() {
    return "(function(){ var m = document.querySelector('.rowmenu'); if (!m) return false; var r = m.getBoundingClientRect();"
           " var v = document.documentElement;"
           " return r.left >= 0 && r.top >= 0 && r.right <= v.clientWidth && r.bottom <= v.clientHeight &&"
           " m.scrollWidth <= m.clientWidth; })()";
}

TEST(ListsAndEditors, AListOpenedFilteredAfterASaveShowsTheFilterAndDropsItInOneClick) {
    TPageSession session;
    AddBusinessRecords(session);
    ASSERT_TRUE(session.Open("/productedit.php?referer=list"));
    session.Fill("#ProductName", "Kundendienst");
    session.Fill("#ProductId", "P-4");
    session.Fill("#price", "95");
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#save"); }));
    // The saved product alone, and a marked bar saying that the list is filtered.
    session.WaitFor("$('#products tbody tr[id]').length === 1 && $('.filtermarker:visible').length === 1");
    EXPECT_EQ(session.Eval("$('.filtermarker .text').text()"),
              "Gefiltert nach \u201E" + session.Eval("$('#products').DataTable().search()") +
                  "\u201C: 1 von 4 Einträgen werden angezeigt.");
    EXPECT_EQ(session.Eval("String($('.dt-search input').hasClass('filtered'))"), "true");
    session.Screenshot("productslist-filtered");
    session.Click(".filtermarker button.removefilter");
    session.WaitFor("$('#products tbody tr[id]').length === 4 && $('.filtermarker:visible').length === 0 && jQuery.active === 0");
    EXPECT_EQ(session.Eval("$('.dt-search input').val()"), "");

    // The same after a buyer is saved.
    ASSERT_TRUE(session.Open("/buyeredit.php?referer=list&ID=2"));
    session.Fill("[name=BuyerCity]", "Hamburg-Altona");
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#save"); }));
    session.WaitFor("$('#buyers tbody tr[id]').length === 1 && $('.filtermarker:visible').length === 1");
    session.Screenshot("buyerslist-filtered");
    session.Click(".filtermarker button.removefilter");
    session.WaitFor("$('#buyers tbody tr[id]').length === 3 && $('.filtermarker:visible').length === 0");
}

// After every save of a document the list opens searched for the saved record's number; it shows
// that document, whatever its columns hold: a new offer, the offer turned into an invoice, that
// invoice finished, and a credit note for it.
TEST(ListsAndEditors, EverySavedDocumentShowsInTheListThatOpensAfterTheSave) {
    TPageSession session;
    AddBusinessRecords(session);
    // Record numbers that no column of the saved documents holds: a match can only be the number.
    session.ExecSql("INSERT INTO Documents (ID, DocumentType, DocumentDate) VALUES (7776, 'Invoice', '2001-01-01')");
    auto listShows = [&](const std::string& id, const std::string& type, int total) {
        SCOPED_TRACE(type + " " + id);
        EXPECT_EQ(session.Eval("location.pathname"), "/documentedit.php") << "the save's reply is the list page";
        ASSERT_TRUE(session.WaitFor("typeof showDocumentType !== 'undefined' && $('#documents').length === 1 && "
                                    "jQuery.active === 0 && $('.filtermarker:visible').length === 1",
                                    "list after the save"));
        EXPECT_EQ(session.Eval("showDocumentType"), type);
        ASSERT_EQ(session.Eval("$('#documents tbody tr[id]').map((i, r) => r.id).get().join(',')"), id);
        EXPECT_EQ(session.Eval("$('.filtermarker .text').text()"),
                  "Gefiltert nach \u201E" + id + "\u201C: 1 von " + std::to_string(total) +
                      " Einträgen werden angezeigt.");
    };
    auto openRowAction = [&](const std::string& id, const std::string& action) {
        session.Click("#documents tbody tr[id='" + id + "'] button.actionmenu");
        session.WaitFor("$('.rowmenu button[data-action=" + action + "]:not([aria-disabled])').length === 1", "row menu");
        ASSERT_TRUE(session.WaitForNavigation([&] { session.Click(".rowmenu button[data-action=" + action + "]"); }));
    };

    // A new offer with one position, saved as a draft.
    ASSERT_TRUE(session.Open("/new.php?showDocumentType=Offer"));
    session.Pick("DocumentBuyersID", "Stadtwerke", "Stadtwerke Musterstadt");
    session.WaitFor("$('#DocumentBuyersID').val()", "buyer chosen");
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#create"); }));
    session.Pick("productPicker", "Wart", "Wartung");
    session.WaitFor("$('#positions td.quantity input').length === 1 && document.activeElement === $('#positions td.quantity input')[0]");
    session.Type("1");
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#save"); }));
    ASSERT_EQ(session.Sql("SELECT ID || '|' || DocumentType FROM Documents WHERE ID > 7776"), "7777|Offer");
    ASSERT_NO_FATAL_FAILURE(listShows("7777", "Offer", 1));
    session.Screenshot("list-after-saving-an-offer");

    // The offer turned into an invoice keeps its record number.
    ASSERT_NO_FATAL_FAILURE(openRowAction("7777", "toinvoice"));
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#save"); }));
    ASSERT_EQ(session.Sql("SELECT DocumentType || '|' || DocumentState FROM Documents WHERE ID = 7777"), "Invoice|Draft");
    ASSERT_NO_FATAL_FAILURE(listShows("7777", "Invoice", 5));

    // Finished, it is updated in place (the save's other road).
    ASSERT_TRUE(session.Open("/documentedit.php?referer=list&showDocumentType=Invoice&ID=7777"));
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#finish"); }));
    ASSERT_EQ(session.Sql("SELECT DocumentState FROM Documents WHERE ID = 7777"), "Open");
    ASSERT_NO_FATAL_FAILURE(listShows("7777", "Invoice", 5));

    // A credit note for it is a new record.
    ASSERT_NO_FATAL_FAILURE(openRowAction("7777", "creditnote"));
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#save"); }));
    ASSERT_EQ(session.Sql("SELECT ID || '|' || DocumentType FROM Documents WHERE ID > 7777"), "7778|CreditNote");
    ASSERT_NO_FATAL_FAILURE(listShows("7778", "CreditNote", 1));
    session.Screenshot("list-after-saving-a-credit-note");
}

TEST(ListsAndEditors, LeavingAnEditorWithChangesAsksFirst) {
    TPageSession session;
    AddBusinessRecords(session);
    // Unchanged, "Zur Liste" leaves at once.
    ASSERT_TRUE(session.Open("/productedit.php?referer=list&ID=1"));
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("main .toolbar a.button"); }));
    EXPECT_EQ(session.Eval("location.pathname"), "/productslist.php");

    ASSERT_TRUE(session.Open("/productedit.php?referer=list&ID=1"));
    session.Fill("#price", "85,50");
    session.Click("main .toolbar a.button");
    session.WaitFor(kQuestionTakesInput, "question before leaving");
    EXPECT_EQ(session.Eval(kQuestionShown), kLeaveQuestionShown);
    session.Screenshot("productedit-leave-question");
    session.Click(".leavedialog .stay");
    session.WaitFor("$('.leavedialog').length === 0");
    EXPECT_EQ(session.Eval("location.pathname"), "/productedit.php");
    EXPECT_EQ(session.Eval("$('#price').val()"), "85,50");
    // The sidebar asks too; discarding leaves and stores nothing.
    session.Click("nav.sidebar a[href='buyerslist.php']");
    session.WaitFor(kQuestionTakesInput, "question before leaving by the sidebar");
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click(".leavedialog .discard"); }));
    EXPECT_EQ(session.Eval("location.pathname"), "/buyerslist.php");
    EXPECT_EQ(session.Sql("SELECT ProductPrice FROM Products WHERE ID = 1"), "80.0");

    // Saving leaves without a question.
    ASSERT_TRUE(session.Open("/buyeredit.php?referer=list&ID=1"));
    session.Fill("[name=BuyerCity]", "Dortmund-Hörde");
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#save"); }));
    EXPECT_EQ(session.Eval("String($('#buyers').length)"), "1") << "the buyers list follows the save";
    EXPECT_EQ(session.Sql("SELECT BuyerCity FROM Buyers WHERE ID = 1"), "Dortmund-Hörde");

    // An offer turned into an invoice exists only on the page until it is saved.
    session.ExecSql("INSERT INTO Documents (DocumentType, DocumentState, DocumentNumber, DocumentDate, DocumentBuyersID, "
                    "DocumentTotalAmount, DocumentCurrency) VALUES ('Offer', 'Open', 'AN-2026-1', '2026-12-01', 1, '95.20', 'EUR')");
    const std::string offer = session.Sql("SELECT ID FROM Documents WHERE DocumentType = 'Offer'");
    ASSERT_TRUE(session.Open("/documentedit.php?referer=list&changeToInvoice=1&ID=" + offer));
    session.Click("nav.sidebar a[href='list.php?showDocumentType=Offer']");
    session.WaitFor(kQuestionTakesInput, "question before leaving a conversion");
    session.Screenshot("documentedit-leave-question");
    session.Click(".leavedialog .stay");
    EXPECT_EQ(session.Eval("location.pathname"), "/documentedit.php");
}

// A question just shown takes no click and no key: the second of two quick clicks, or a key pressed
// at once, cannot answer it. Once it takes input, Return gives the focused harmless answer, and a
// click on the other answer carries it out.
TEST(ListsAndEditors, AQuestionTakesNoClickOrKeyInItsFirstMoments) {
    TPageSession session;
    AddBusinessRecords(session);
    const std::string stored = "SELECT COUNT(*) FROM Products WHERE ID = 1";
    ASSERT_TRUE(session.Open("/productedit.php?referer=list&ID=1"));
    // When each click and key reached the page, by the page's clock.
    session.Eval("window.kvInput = []; ['click', 'keydown'].forEach(function(type) {"
                 " document.addEventListener(type, function(e) { kvInput.push(e.timeStamp); }, true); }); 1");
    // The answer's click and Escape follow the click that asks at once; on a very busy machine they
    // may still come late, so the case is tried until both came early.
    bool early = false;
    for (int attempt = 0; attempt < 5 && !early; ++attempt) {
        session.Eval("kvInput = []; 1");
        session.Click("#delete");
        session.Click(".question .proceed");
        session.Press("Escape");
        const std::string delay = session.Eval("String(kvInput.length >= 3 ? kvInput[kvInput.length - 1] - kvInput[0] : -1)");
        ASSERT_NE(delay, "-1") << "the clicks and the key reached the page";
        early = std::stod(delay) < 400;
        if (early) {
            EXPECT_EQ(session.Eval("String(" + std::string(kQuestionHoldsInput) + ")"), "true") << "the question stands";
            EXPECT_EQ(session.Eval("String(jQuery.active)"), "0") << "nothing was asked of the program";
            EXPECT_EQ(session.Sql(stored), "1");
        }
        session.WaitFor(kQuestionTakesInput, "the question takes input");
        session.Press("Escape");
        session.WaitFor("$('.question').length === 0", "question closed by Escape");
    }
    EXPECT_TRUE(early) << "no click and key came within 400 ms of the question";

    session.Click("#delete");
    session.WaitFor(kQuestionTakesInput, "the question takes input");
    EXPECT_EQ(session.Eval(kQuestionShown), "Dieses Produkt l\u00f6schen? | [Abbrechen] | L\u00f6schen");
    session.Screenshot("productedit-delete-question");
    session.Press("Enter");
    session.WaitFor("$('.question').length === 0", "question answered by Return");
    EXPECT_EQ(session.Eval("String(jQuery.active)"), "0");
    EXPECT_EQ(session.Sql(stored), "1") << "Return gives the focused answer, Abbrechen";

    session.Click("#delete");
    session.WaitFor(kQuestionTakesInput, "the question takes input");
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click(".question .proceed"); }));
    EXPECT_EQ(session.Eval("location.pathname"), "/productslist.php");
    EXPECT_EQ(session.Sql(stored), "0");
}

TEST(ListsAndEditors, TheRowMenuOpensInsideTheWindow) {
    TPageSession session;
    AddBusinessRecords(session);
    for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{1024, 768}, std::pair{804, 480}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        session.SetWindowSize(width, height);
        ASSERT_TRUE(session.Open("/list.php?showDocumentType=Invoice"));
        session.WaitFor("$('#documents tbody tr[id]').length === 4");
        // The last row's menu, the one nearest to the window's lower right corner.
        session.Click("#documents tbody tr[id]:last-child button.actionmenu");
        session.WaitFor("$('.rowmenu button').length > 0", "row menu");
        EXPECT_EQ(session.Eval("String(" + MenuInsideWindow() + ")"), "true");
        session.Screenshot("list-rowmenu-" + std::to_string(width));
        session.Press("Escape");
        session.WaitFor("$('.rowmenu').length === 0");
        // An open invoice's full menu; its mark-as-paid action works from it.
        session.Click("#documents tbody tr[id='1'] button.actionmenu");
        session.WaitFor("$('.rowmenu button[data-action=paid]:not([aria-disabled])').length === 1", "row menu of an open invoice");
        EXPECT_EQ(session.Eval("String(" + MenuInsideWindow() + ")"), "true");
        session.Click(".rowmenu button[data-action=zugferd]");
        EXPECT_EQ(session.WaitForMessage("CreatePDFZUGFeRD: "), "CreatePDFZUGFeRD: 1;Invoice;RE-2026-10000");
        session.Messages.clear();
    }
}

// The documents' states and the columns a state change writes, by record number.
std::string StoredStates(TPageSession& session) {
    return session.Sql("SELECT group_concat(ID || ':' || DocumentState || ':' || DocumentTotalAmountPaid || ':' || "
                       "ifnull(DocumentPaidDate, '') || ':' || ifnull(DocumentDueDateLastReminder, ''), ' ') FROM "
                       "(SELECT * FROM Documents ORDER BY ID)");
}

// True while the open row menu lies over the middle of the element (where the pointer clicked it).
std::string MenuOver(const std::string& selector) {
    return "(function(){ var e = document.querySelector(" + json(selector).dump() + "), r = e.getBoundingClientRect();"
           " var hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);"
           " return !!hit && !!hit.closest('.rowmenu'); })()";
}

const char* kMenuTakesClicks = "$('.rowmenu button').length > 0 && $('.rowmenu button[aria-disabled]').length === 0";

TEST(ListsAndEditors, ADoubleClickOnARowsMenuButtonOpensTheMenuAndChangesNothing) {
    TPageSession session;
    AddBusinessRecords(session);
    const std::string before = StoredStates(session);
    for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{1024, 768}, std::pair{804, 480}}) {
        session.SetWindowSize(width, height);
        ASSERT_TRUE(session.Open("/list.php?showDocumentType=Invoice"));
        session.WaitFor("$('#documents tbody tr[id]').length === 4");
        // The open invoice's and the reminded one's menus hold the reminder levels and the paid mark.
        for (const std::string id : {"1", "2"}) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " row " + id);
            const std::string button = "#documents tbody tr[id='" + id + "'] button.actionmenu";
            session.DoubleClick(button);
            session.WaitFor(kMenuTakesClicks, "row menu");
            EXPECT_EQ(session.Eval("String(" + MenuOver(button) + ")"), "false") << "the menu lies under the pointer";
            EXPECT_EQ(session.Eval("String(jQuery.active)"), "0");
            EXPECT_EQ(StoredStates(session), before);
            session.Screenshot("list-rowmenu-doubleclick-" + std::to_string(width) + "-" + id);
            session.Press("Escape");
            session.WaitFor("$('.rowmenu').length === 0", "menu closed");
        }
    }
}

TEST(ListsAndEditors, AClickRightAfterTheRowMenuOpensTakesNoItem) {
    TPageSession session;
    AddBusinessRecords(session);
    ASSERT_TRUE(session.Open("/list.php?showDocumentType=Invoice"));
    session.WaitFor("$('#documents tbody tr[id]').length === 4");
    // When each click reached the page, by the page's clock.
    session.Eval("window.kvClicks = []; document.addEventListener('click', function(e) {"
                 " kvClicks.push({item: !!e.target.closest('.rowmenu'), at: e.timeStamp}); }, true); 1");
    const std::string button = "#documents tbody tr[id='1'] button.actionmenu", paid = ".rowmenu button[data-action=paid]";
    const std::string before = StoredStates(session);
    // The item click follows the opening click at once; on a very busy machine it may still come
    // late, so the case is tried until one click came early.
    bool early = false;
    for (int attempt = 0; attempt < 5 && !early; ++attempt) {
        session.Eval("kvClicks = []; 1");
        session.Click(button);
        session.Click(paid);
        const std::string delay = session.Eval("String(kvClicks.length === 2 && kvClicks[1].item ? kvClicks[1].at - kvClicks[0].at : -1)");
        ASSERT_NE(delay, "-1") << "both clicks reached the page";
        early = std::stod(delay) < 400;
        if (early) {
            EXPECT_EQ(session.Eval("String(jQuery.active === 0 && $('.rowmenu').length === 1)"), "true");
            EXPECT_EQ(StoredStates(session), before);
        }
        session.Press("Escape");
        session.WaitFor("$('.rowmenu').length === 0 && jQuery.active === 0", "menu closed");
    }
    EXPECT_TRUE(early) << "no click came within 400 ms of the menu's opening";
    // A moment later the same item works.
    session.Click(button);
    session.WaitFor(kMenuTakesClicks, "row menu");
    session.Click(paid);
    session.WaitFor("$('#documents tbody tr[id=1]').text().includes('bezahlt')", "invoice shown as paid");
    EXPECT_EQ(session.Sql("SELECT DocumentState FROM Documents WHERE ID=1"), "Paid");
}

TEST(ListsAndEditors, APaidMarkOrAReminderLevelIsTakenBackToOpen) {
    TPageSession session;
    AddBusinessRecords(session);
    struct TCase {
        const char* Id;
        const char* Stored;  // id:state:paid:paid date:last reminder
    };
    // The paid invoice becomes unpaid; the reminded one drops its reminder date for its due date,
    // as an invoice has when it is opened.
    const TCase cases[] = {{"3", "3:Open:0.0::"}, {"2", "2:Open:0.0::2027-01-11"}};
    for (const TCase& item : cases) {
        SCOPED_TRACE(item.Id);
        ASSERT_TRUE(session.Open("/list.php?showDocumentType=Invoice"));
        session.WaitFor("$('#documents tbody tr[id]').length === 4");
        const std::string row = "#documents tbody tr[id='" + std::string(item.Id) + "']";
        session.Click(row + " button.actionmenu");
        session.WaitFor(kMenuTakesClicks, "row menu");
        EXPECT_EQ(session.Eval("$('.rowmenu button[data-action=open]').text()"), "Als offen markieren");
        session.Click(".rowmenu button[data-action=open]");
        session.WaitFor("jQuery.active === 0 && $(" + json(row + " td:eq(8)").dump() + ").text() === 'offen'", "shown as open");
        EXPECT_EQ(session.Eval("$(" + json(row + " td:eq(7)").dump() + ").text()"), "") << "no last reminder shown";
        EXPECT_EQ(session.Sql("SELECT ID || ':' || DocumentState || ':' || DocumentTotalAmountPaid || ':' || "
                              "ifnull(DocumentPaidDate, '') || ':' || ifnull(DocumentDueDateLastReminder, '') FROM Documents WHERE ID=" +
                              std::string(item.Id)),
                  item.Stored);
        // An open invoice offers no way back, only the way forward.
        session.Click(row + " button.actionmenu");
        session.WaitFor(kMenuTakesClicks, "row menu");
        EXPECT_EQ(session.Eval("$('.rowmenu button[data-action=open]').length + '|' + $('.rowmenu button[data-action=paid]').length"), "0|1");
        session.Press("Escape");
    }
}

// A state change the project cannot store (a file on a read-only medium) shows the reason on the
// page, as an error that stays, and changes nothing.
TEST(ListsAndEditors, AStateChangeAReadOnlyProjectCannotStoreShowsWhy) {
    TPageSession session;
    AddBusinessRecords(session);
    session.DbHandler().CloseDatabase();
    MakeReadOnlyForTheEngine(session.ProjectFile());
    session.DbHandler().OpenDatabase();
    ASSERT_TRUE(session.Open("/list.php?showDocumentType=Invoice"));
    ASSERT_TRUE(session.WaitFor("$('#documents tbody tr[id]').length === 4"));
    const std::string before = StoredStates(session);
    session.Click("#documents tbody tr[id='1'] button.actionmenu");
    ASSERT_TRUE(session.WaitFor(kMenuTakesClicks, "row menu"));
    session.Click(".rowmenu button[data-action=paid]");
    ASSERT_TRUE(session.WaitFor("$('#messagepopups .error').length === 1", "the reason on the page"));
    EXPECT_EQ(session.Eval("$('#messagepopups .error').contents().filter((i, n) => n.nodeType === 3).text()"),
              "Die Projektdatei ist schreibgeschützt.");
    EXPECT_EQ(session.Eval("String($('#messagepopups .messagepopup').length)"), "1");
    EXPECT_EQ(StoredStates(session), before);
    EXPECT_EQ(session.Eval("$(\"#documents tbody tr[id='1'] td:eq(8)\").text()"), "offen");
}

TEST(ListsAndEditors, AMessageThatStaysClosesWithEscapeAfterAnOpenMenu) {
    TPageSession session;
    AddBusinessRecords(session);
    session.SetWindowSize(1024, 768);
    ASSERT_TRUE(session.Open("/list.php?showDocumentType=Invoice"));
    session.WaitFor("$('#documents tbody tr[id]').length === 4");
    // As the program shows its messages in the page.
    session.Eval("ShowMessagePopup('Die E-Mail konnte nicht gesendet werden.', 'error');"
                 " ShowMessagePopup('Der Status wurde ge\u00E4ndert.', 'success');"
                 " ShowMessagePopup('Bitte pr\u00FCfen Sie die Zugangsdaten.', 'alert'); 1");
    session.Screenshot("list-messages-1024");
    // The passing success message goes on its own; the other two stay.
    const std::string shown = "$('#messagepopups .error, #messagepopups .alert').map((i, e) => e.className.split(' ')[1]).get().join(',')";
    EXPECT_EQ(session.Eval(shown), "error,alert");
    EXPECT_EQ(session.Eval("$('#messagepopups .error .close').attr('title')"), "Schließen (Esc)");
    // Escape first closes the open row menu, and only that.
    session.Click("#documents tbody tr[id='1'] button.actionmenu");
    session.WaitFor(kMenuTakesClicks, "row menu");
    session.Press("Escape");
    session.WaitFor("$('.rowmenu').length === 0", "menu closed");
    EXPECT_EQ(session.Eval(shown), "error,alert");
    // Then each press closes the newest message that stays.
    session.Press("Escape");
    session.WaitFor("$('#messagepopups .alert').length === 0", "alert closed");
    EXPECT_EQ(session.Eval("$('#messagepopups .error').length"), "1");
    session.Press("Escape");
    session.WaitFor("$('#messagepopups .error').length === 0", "error closed");
}

TEST(ListsAndEditors, ListsFitSmallWindowsWithoutBreakingWords) {
    TPageSession session;
    AddBusinessRecords(session);
    struct TList {
        const char* Path;
        const char* Table;
        int Rows;
    };
    const TList lists[] = {{"/list.php?showDocumentType=Invoice", "#documents", 4},
                           {"/buyerslist.php", "#buyers", 3},
                           {"/productslist.php", "#products", 3}};
    for (const auto& [width, height] : {std::pair{1280, 800}, std::pair{1024, 768}}) {
        session.SetWindowSize(width, height);
        for (const TList& list : lists) {
            SCOPED_TRACE(std::string(list.Path) + " at " + std::to_string(width));
            ASSERT_TRUE(session.Open(list.Path));
            session.WaitFor("$('" + std::string(list.Table) + " tbody tr[id]').length === " + std::to_string(list.Rows));
            EXPECT_EQ(BrokenWords(session, list.Table), "");
            EXPECT_EQ(session.Eval("String(" + NoSidewaysScrolling() + ")"), "true");
            session.Screenshot(std::string(list.Table + 1) + "-" + std::to_string(width));
        }
    }
    // The smallest window: every action of the list can still be reached and used.
    session.SetWindowSize(804, 480);
    ASSERT_TRUE(session.Open("/list.php?showDocumentType=Invoice"));
    session.WaitFor("$('#documents tbody tr[id]').length === 4");
    session.Screenshot("documents-804");
    session.Click("#export");
    EXPECT_NE(session.WaitForMessage("documentsexport: "), "");
    session.Click("#documents tbody tr[id]:last-child button.actionmenu");
    session.WaitFor("$('.rowmenu button').length > 0", "row menu");
    EXPECT_EQ(session.Eval("String(" + MenuInsideWindow() + ")"), "true");
    session.Press("Escape");
    // The key reaches the page on its own time; a person sees the menu go before clicking on.
    session.WaitFor("$('.rowmenu').length === 0", "row menu closed by Escape");
    ASSERT_TRUE(session.WaitForNavigation([&] { session.Click("#newDocument"); }));
    EXPECT_EQ(session.Eval("location.pathname"), "/new.php");
}

}  // namespace
}  // namespace kv::test
