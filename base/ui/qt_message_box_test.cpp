// Tests of the program's message box shown with Qt.
#include "base/message_box.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <sys/stat.h>
#include <thread>

#include "base/shell_execute.h"
#include "base/ui/qt_event_loop.h"
#include "base/ui/qt_presenters.h"
#include "base/ui/test_application.h"
#include "tests/support/temp_dir.h"

namespace kv::base {
namespace {

using namespace std::chrono_literals;

// What the test saw of a message box before it pressed a button in it.
struct TSeen {
    // Text and InformativeText are kept as the box holds them, markup included, so the tests can
    // compare the escaped HTML itself.
    QString Title, Text, InformativeText;
    QMessageBox::StandardButtons Buttons;
    // Both stay false for a box without a check box, so CheckedAtStart has a meaning only together
    // with HasCheckBox.
    bool HasCheckBox = false, CheckedAtStart = false;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
};

// Answers the next message box (other than notThis): optionally sets its check box, then presses button.
void Answer(QMessageBox::StandardButton button, TSeen& seen, std::optional<bool> tick = std::nullopt,
            QMessageBox* notThis = nullptr) {
    // The action runs later, from a timer in the box's own event loop, so seen must outlive the
    // call that shows the box. button and tick are copied because Answer has returned by then.
    test::WhenModalShown<QMessageBox>([&seen, button, tick](QMessageBox& box) {
        seen.Title = box.windowTitle();
        seen.Text = box.text();
        seen.InformativeText = box.informativeText();
        seen.Buttons = box.standardButtons();
        seen.Icon = box.icon();
        if (box.checkBox()) {
            seen.HasCheckBox = true;
            // Read before the next line can change it, so this is the state the box opened with.
            seen.CheckedAtStart = box.checkBox()->isChecked();
            if (tick) box.checkBox()->setChecked(*tick);
        }
        // The click ends the box's exec() and lets the waiting caller go on. button must be one
        // the box offers, since QMessageBox::button() gives null for others.
        box.button(button)->click();
    }, [notThis](QMessageBox& box) { return &box != notThis; });
}

// Runs a table of captions, button sets and check box states through ShowMsgBox. An empty caption
// takes its title from the type, as mtWarning gives "Warnung".
TEST(MessageBox, ResultsCaptionsAndTheVerificationBox) {
    test::TestApplication();
    InstallQtPresenters();
    struct TCase {
        const char* Caption;
        std::uint8_t Type;
        // A bit set: mbOK | mbYesNo offers Ok, Yes and No together, and 0 still leaves an Ok
        // button.
        int Buttons;
        const char* Verification;
        bool CheckedAtStart;
        QMessageBox::StandardButton Press;
        // Empty leaves the check box as it opened, which shows that a preset tick reaches the
        // result without a click.
        std::optional<bool> Tick;
        // The button's code, plus 8192 if the check box is ticked at the end: 8198 is 8192 plus 6
        // for Yes.
        int Result;
        QString ExpectedTitle;
        QMessageBox::StandardButtons ExpectedButtons;
    } cases[] = {
        {"", mtInformation, mbOK, "", false, QMessageBox::Ok, {}, idOK, "Information", QMessageBox::Ok},
        {"Kalvora", mtQuestion, mbYesNo, "", false, QMessageBox::Yes, {}, idYes, "Kalvora", QMessageBox::Yes | QMessageBox::No},
        {"Kalvora", mtQuestion, mbYesNo, "Nicht mehr fragen", false, QMessageBox::Yes, true, 8198, "Kalvora",
         QMessageBox::Yes | QMessageBox::No},
        {"", mtConfirmation, mbYesNoCancel, "Merken", true, QMessageBox::No, {}, idNo + 8192, "Bestätigung",
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel},
        {"", mtWarning, mbOKCancel, "Merken", true, QMessageBox::Cancel, false, idCancel, "Warnung",
         QMessageBox::Ok | QMessageBox::Cancel},
        {"", mtError, mbRetryCancel, "", false, QMessageBox::Retry, {}, idRetry, "Fehler",
         QMessageBox::Retry | QMessageBox::Cancel},
        {"", mtError, mbAbortRetryIgnore, "", false, QMessageBox::Ignore, {}, idIgnore, "Fehler",
         QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore},
        {"", mtInformation, 0, "", false, QMessageBox::Ok, {}, idOK, "Information", QMessageBox::Ok},
        {"", mtInformation, mbOK | mbYesNo, "", false, QMessageBox::No, {}, idNo, "Information",
         QMessageBox::Ok | QMessageBox::Yes | QMessageBox::No},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Result);
        TSeen seen;
        // Queued before the call, because ShowMsgBox does not return until a button is pressed.
        Answer(c.Press, seen, c.Tick);
        EXPECT_EQ(ShowMsgBox("Text", c.Caption, c.Type, c.Buttons, c.Verification, c.CheckedAtStart), c.Result);
        EXPECT_EQ(seen.Title, c.ExpectedTitle);
        EXPECT_EQ(seen.Buttons, c.ExpectedButtons);
        EXPECT_EQ(seen.HasCheckBox, *c.Verification != '\0');
        // A preset tick counts only where a verification text creates the check box.
        EXPECT_EQ(seen.CheckedAtStart, c.CheckedAtStart && *c.Verification);
    }
}

// Main instruction shows up here as a font-weight style in the box's text.
// MsgBoxTextIsMainInstruction has to give the same answer as the box for each of the five types.
TEST(MessageBox, ErrorsAndWarningsShowTheTextAsMainInstruction) {
    test::TestApplication();
    InstallQtPresenters();
    struct {
        std::uint8_t Type;
        QMessageBox::Icon Icon;
        bool Main;
    } cases[] = {{mtError, QMessageBox::Critical, true},      {mtInformation, QMessageBox::Information, false},
                 {mtQuestion, QMessageBox::Question, false},  {mtWarning, QMessageBox::Warning, true},
                 {mtConfirmation, QMessageBox::Question, false}};
    for (const auto& c : cases) {
        TSeen seen;
        Answer(QMessageBox::Ok, seen);
        ShowMsgBox("Die Datei fehlt.", "Kalvora", c.Type, mbOK);
        EXPECT_EQ(seen.Icon, c.Icon);
        EXPECT_EQ(MsgBoxTextIsMainInstruction(c.Type), c.Main);
        // The cast makes a failure print the type as a number; a std::uint8_t would come out as a
        // character.
        EXPECT_EQ(seen.Text.contains("font-weight"), c.Main) << int(c.Type);
        EXPECT_TRUE(seen.Text.contains("Die Datei fehlt."));
    }
}

// With a heading, only the heading gets the large style and the text moves to the informative
// text. Both are still escaped.
TEST(MessageBox, AHeadingIsTheMainInstructionAndTheTextStandsBelowIt) {
    test::TestApplication();
    InstallQtPresenters();
    TSeen seen;
    Answer(QMessageBox::Ok, seen, true);
    // The two CRLF pairs must give exactly two br tags, so a pair counts as one break and the
    // empty line survives.
    EXPECT_EQ(ShowMsgBoxWithHeading("Teil <fehlt> / part missing", "Zeile 1\r\n\r\nsudo apt-get install x & y", "Kalvora",
                                    mtWarning, mbOK, "Nicht mehr anzeigen"),
              idOK + idVerificationTicked);
    EXPECT_EQ(seen.Title, "Kalvora");
    EXPECT_EQ(seen.Icon, QMessageBox::Warning);
    EXPECT_EQ(seen.Text, "<span style=\"font-size:large;font-weight:600\">Teil &lt;fehlt&gt; / part missing</span>");
    EXPECT_EQ(seen.InformativeText, "Zeile 1<br><br>sudo apt-get install x &amp; y");
    EXPECT_TRUE(seen.HasCheckBox);
}

// HTML in a plain text has to come out as entities, so that no link arises from it, while its CRLF
// still becomes a line break.
TEST(MessageBox, OutsideTextsAreShownAsTheyStandWithoutLiveLinks) {
    test::TestApplication();
    InstallQtPresenters();
    const std::string reply = "550 <a href=\"file:///etc/passwd\">hier</a> & <b>mehr</b>\r\nZeile 2";
    TSeen seen;
    Answer(QMessageBox::Ok, seen);
    ShowMsgBox(reply, "Kalvora", mtError);
    EXPECT_FALSE(seen.Text.contains("<a ")) << seen.Text.toStdString();
    EXPECT_TRUE(seen.Text.contains("&lt;a href=&quot;file:///etc/passwd&quot;&gt;hier&lt;/a&gt; &amp; &lt;b&gt;"));
    EXPECT_TRUE(seen.Text.contains("<br>Zeile 2"));

    // A lone \n breaks the line just as \r\n does, and both kinds of quote are replaced too.
    EXPECT_EQ(MsgBoxEscape("a<b>&\"'\nc"), "a&lt;b&gt;&amp;&quot;&#39;<br>c");
}

// A shell script takes the place of the document opener and logs its arguments, which shows the
// address that was passed on. The file link has to raise an error box instead.
TEST(MessageBox, LinksOpenOnlyWebAddressesAndReportTheRest) {
    test::TestApplication();
    InstallQtPresenters();
    TQtEventLoop loop;
    kv::test::TTempDir dir;
    auto opener = dir / "opener";
    // The log appears whole (written aside, then renamed), so its existence means it can be read.
    kv::test::WriteWholeFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.log\"\n");
    ::chmod(opener.c_str(), 0755);
    SetDocumentOpener(opener.string());

    // A click on a link of a box with fixed markup.
    TSeen first, report;
    test::WhenModalShown<QMessageBox>([&](QMessageBox& box) {
        first.Text = box.text();
        // qt_msgbox_label is the object name QMessageBox gives its own text label; the class has
        // no accessor for it.
        auto* label = box.findChild<QLabel*>("qt_msgbox_label");
        ASSERT_NE(label, nullptr);
        // Queued before the file link is activated, because the report opens during that call and
        // needs its answer there. Passing &box keeps the answer from pressing Ok in the outer box.
        Answer(QMessageBox::Ok, report, std::nullopt, &box);  // the report of the refused link, over this box
        // The signal carries the address itself, so this link need not occur in the box's text.
        emit label->linkActivated("file:///etc/passwd");
        emit label->linkActivated("https://example.org/hilfe");
        box.button(QMessageBox::Ok)->click();
    });
    // The markup is taken as it stands, so a part that is not markup goes through MsgBoxEscape
    // first.
    ShowMsgBoxWithLinks("Hilfe unter <a href=\"https://example.org/hilfe\">example.org</a>, Datei " +
                            MsgBoxEscape("<x>"),
                        "Kalvora");
    EXPECT_TRUE(first.Text.contains("<a href=\"https://example.org/hilfe\">"));
    EXPECT_TRUE(first.Text.contains("Datei &lt;x&gt;"));
    EXPECT_EQ(report.Title, "Fehler");
    EXPECT_TRUE(report.Text.contains("Kann Standard-Browser mit der URL file:///etc/passwd nicht öffnen."));
    // The opener is a process of its own, so its log is awaited for up to 500 x 10 ms, five
    // seconds.
    for (int i = 0; i < 500 && !std::filesystem::exists(opener.string() + ".log"); ++i)
        std::this_thread::sleep_for(10ms);
    // The script prints one argument per line, so a single line also means the address was its
    // sole argument.
    EXPECT_EQ(kv::test::ReadWholeFile(opener.string() + ".log"), "https://example.org/hilfe\n");
    // The setting outlives this test; without this line later tests would still call the script.
    SetDocumentOpener("xdg-open");
}

// The worker waits for an answer that only the main thread can provide, so the main thread runs
// the loop until done is set and joins afterwards. Joining first would leave both threads waiting.
TEST(MessageBox, ABoxAskedForOnAnotherThreadIsShownByTheMainThread) {
    test::TestApplication();
    InstallQtPresenters();
    TQtEventLoop loop;
    TSeen seen;
    int result = 0;
    bool done = false;
    std::thread worker([&] {
        result = ShowMsgBox("Von einem Hintergrund-Thread", "Kalvora", mtQuestion, mbYesNo);
        // done is set on the main thread, where the loop below reads it, so it needs no lock.
        loop.RunOnMainThread([&] { done = true; });
    });
    // Called on the main thread because QTimer::singleShot fires in the thread that started it. It
    // may come before the worker's request, as the check repeats until a box is up.
    Answer(QMessageBox::No, seen);
    while (!done) loop.ProcessMessages();
    worker.join();
    EXPECT_EQ(result, idNo);
    EXPECT_TRUE(seen.Text.contains("Hintergrund-Thread"));
}

}  // namespace
}  // namespace kv::base
