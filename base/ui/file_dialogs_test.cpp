// Tests of the program's open and save dialogs, on Qt's file dialog.
#include "base/ui/file_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>

#include <filesystem>

#include "base/ui/test_application.h"
#include "tests/support/temp_dir.h"

namespace kv::base {
namespace {

TEST(FileDialogs, FiltersStartFoldersAndPlacement) {
    using TPairs = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(ParseDialogFilter("PDF-Dateien|*.pdf"), (TPairs{{"PDF-Dateien", "*.pdf"}}));
    EXPECT_EQ(ParseDialogFilter("XML|*.xml;*.txt|Alle Dateien|*"), (TPairs{{"XML", "*.xml;*.txt"}, {"Alle Dateien", "*"}}));
    EXPECT_EQ(ParseDialogFilter(""), TPairs{});
    // A description without a pattern is an unpaired part and is dropped.
    EXPECT_EQ(ParseDialogFilter("nur eine Beschreibung"), TPairs{});

    // "x/" has two characters and loses its slash, while "/" has only one and stays the root.
    struct {
        const char* Given;
        const char* Stored;
    } folders[] = {{"/home/daten/", "/home/daten"}, {"/home/daten", "/home/daten"}, {"/", "/"}, {"", ""}, {"x/", "x"}};
    for (auto f : folders) EXPECT_EQ(NormalizeInitialDir(f.Given), f.Stored) << f.Given;

    EXPECT_EQ(DialogPosition(QRect(0, 0, 1920, 1080), QSize(800, 600)), QPoint(560, 160));
    // The second monitor starts at x = 1920, and the divisions round down: (1280 - 801) / 2 = 239
    // and (1024 - 601) / 3 = 141.
    EXPECT_EQ(DialogPosition(QRect(1920, 0, 1280, 1024), QSize(801, 601)), QPoint(1920 + 239, 141));
}

// Execute blocks until the dialog closes, so the user's part is registered beforehand and runs
// inside it. Tag and the check box mirror each other: Tag 1 ticks the box at the start, and the
// click that unticks it sets Tag back to 0.
TEST(FileDialogs, TheSaveDialogWithTheValidatorBoxReportsItsClicksAndTheChosenFile) {
    test::TestApplication();
    kv::test::TTempDir dir;
    TMySaveDialog dialog;
    dialog.Filter = "PDF-Dateien|*.pdf|Alle Dateien|*";
    dialog.SetInitialDir(dir.Path().string() + "/");
    dialog.Template = "KoSITValidator";
    dialog.Tag = 1;
    int initDone = 0;
    std::vector<int> commands;
    dialog.OnInitDone = [&](TMyOpenDialog& sender) {
        ++initDone;
        // Ticking from code raises no OnCommand, which is why the list of commands holds 666 once,
        // from the click alone.
        sender.SetControlChecked(666, sender.Tag == 1);
    };
    dialog.OnCommand = [&](TMyOpenDialog& sender, int cmd) {
        commands.push_back(cmd);
        sender.Tag = sender.ControlChecked(666) ? 1 : 0;
    };
    int canCloseAsked = 0;
    // The first question gives 1 > 1, a veto; the second gives 2 > 1 and lets the dialog close.
    dialog.OnCanClose = [&](TMyOpenDialog&, bool& canClose) { canClose = ++canCloseAsked > 1; };

    QStringList filters;
    QString boxText;
    bool checkedAtStart = false, stillOpenAfterVeto = false;
    const std::string target = (dir / "Rechnung 7.pdf").string();
    test::WhenModalShown<QFileDialog>([&](QFileDialog& shown) {
        // OnInitDone comes after the showing: wait for it before touching the box.
        QTimer::singleShot(50, &shown, [&] {
            filters = shown.nameFilters();
            auto* box = shown.findChild<QCheckBox*>("666");
            ASSERT_NE(box, nullptr);
            boxText = box->text();
            checkedAtStart = box->isChecked();
            box->click();  // untick
            // Qt's own dialog gives its name field this object name. The bare name is completed
            // with the folder shown, so the live selection is the full path.
            shown.findChild<QLineEdit*>("fileNameEdit")->setText("Rechnung 7.pdf");
            EXPECT_EQ(dialog.FileName(), target) << "the open dialog answers with its live selection";
            // QFileDialog declares accept as protected, so the call goes through QDialog, where it
            // is public. Being virtual, it still reaches the program's own override and its
            // handlers.
            static_cast<QDialog&>(shown).accept();  // vetoed by OnCanClose
            stillOpenAfterVeto = shown.isVisible();
            static_cast<QDialog&>(shown).accept();
        });
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(initDone, 1);
    EXPECT_EQ(filters, (QStringList{"PDF-Dateien (*.pdf)", "Alle Dateien (*)"}));
    EXPECT_EQ(boxText, "Mit KoSITValidator anschließend validieren");
    EXPECT_TRUE(checkedAtStart);
    EXPECT_EQ(commands, std::vector<int>{666});
    EXPECT_EQ(dialog.Tag, 0);
    EXPECT_TRUE(stillOpenAfterVeto);
    EXPECT_EQ(dialog.FileName(), target);
    EXPECT_EQ(dialog.Files, std::vector<std::string>{target});
    EXPECT_EQ(dialog.FilterIndex(), 1);
}

TEST(FileDialogs, MultiSelectionListsEveryFileWithItsFolder) {
    test::TestApplication();
    kv::test::TTempDir dir;
    // Multi-selection accepts existing files only, so both have to be on disk before they are
    // typed in.
    kv::test::WriteWholeFile(dir / "a.txt", "a");
    kv::test::WriteWholeFile(dir / "b.txt", "b");
    TMyOpenDialog dialog;
    dialog.Options |= ofAllowMultiSelect | ofFileMustExist;
    dialog.SetInitialDir(dir.Path().string());
    test::WhenModalShown<QFileDialog>([&](QFileDialog& shown) {
        // Several names are typed in quotes, separated by blanks, and Qt splits them into single
        // files.
        shown.findChild<QLineEdit*>("fileNameEdit")->setText("\"a.txt\" \"b.txt\"");
        static_cast<QDialog&>(shown).accept();
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.Files, (std::vector<std::string>{(dir / "a.txt").string(), (dir / "b.txt").string()}));
    EXPECT_EQ(dialog.FileName(), (dir / "a.txt").string());

    // The second run clears Files at its start, but the name is replaced only on confirmation.
    test::WhenModalShown<QFileDialog>([](QFileDialog& shown) { shown.reject(); });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.FileName(), (dir / "a.txt").string()) << "a cancelled dialog keeps the last choice";
}


// A dialog that names no folder opens where the user works, never in the folder the program was
// started from: the data folder at first, then the folder of the file last chosen in any dialog.
TEST(FileDialogs, ADialogWithoutFolderOpensInTheDataFolderThenWhereTheUserLastChose) {
    test::TestApplication();
    kv::test::TTempDir dir;
    // "elsewhere" has to exist, because a remembered folder counts only while it is a directory.
    for (const char* folder : {"start", "data", "elsewhere"}) std::filesystem::create_directories(dir / folder);
    const auto startedIn = std::filesystem::current_path();
    // The working directory differs from the data folder, so the test can tell which of the two a
    // dialog opened in.
    std::filesystem::current_path(dir / "start");
    // An earlier test in the same process may have left its own last folder behind; the data
    // folder is used only if that one no longer exists.
    SetDefaultDialogFolder((dir / "data").string() + "/");

    std::vector<std::string> shownIn;
    const std::string chosen = (dir / "elsewhere" / "Rechnung 8.pdf").string();
    test::WhenModalShown<QFileDialog>([&](QFileDialog& shown) {
        shownIn.push_back(shown.directory().absolutePath().toStdString());
        shown.findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(chosen));
        static_cast<QDialog&>(shown).accept();
    });
    TMySaveDialog save;
    save.Filter = "PDF-Dateien|*.pdf";
    // A name without a folder part, so the program-wide start folder still applies.
    save.SetFileName("Rechnung 8.pdf");
    EXPECT_TRUE(save.Execute());
    EXPECT_EQ(save.FileName(), chosen);

    test::WhenModalShown<QFileDialog>([&](QFileDialog& shown) {
        shownIn.push_back(shown.directory().absolutePath().toStdString());
        shown.reject();
    });
    TMyOpenDialog open;
    // Cancelled, but its folder was recorded when it was shown: the one the save dialog's choice
    // left behind, although this is another dialog object.
    EXPECT_FALSE(open.Execute());
    // The working directory belongs to the whole process, so it is put back for the tests that
    // follow and before the temporary folder goes.
    std::filesystem::current_path(startedIn);
    EXPECT_EQ(shownIn, (std::vector<std::string>{(dir / "data").string(), (dir / "elsewhere").string()}));
}

}  // namespace
}  // namespace kv::base
