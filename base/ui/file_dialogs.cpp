// The program's open and save dialogs, on Qt's file dialog.
#include "base/ui/file_dialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

#include <cstdlib>
#include <filesystem>

namespace kv::base {

// The Qt dialog with the hooks: confirmation asks the owner first, and the first showing places the
// dialog and reports the finished layout.
class TMyOpenDialog::TDialog : public QFileDialog {
public:
    TDialog(TMyOpenDialog& owner, QWidget* parent) : QFileDialog(parent), FOwner(owner) {}

    // Runs on every attempt to confirm, before Qt's own checks of the chosen file. Files is filled
    // only while the handlers run, so after a veto the open dialog carries no leftover list;
    // Execute fills it again once the dialog has really closed. Without an OnCanClose handler
    // canClose stays true.
    void accept() override {
        FOwner.Files = ToStrings(selectedFiles());
        if (FOwner.OnFileOK) FOwner.OnFileOK(FOwner);
        bool canClose = true;
        if (FOwner.OnCanClose) FOwner.OnCanClose(FOwner, canClose);
        FOwner.Files.clear();
        if (canClose) QFileDialog::accept();
    }

    static std::vector<std::string> ToStrings(const QStringList& list) {
        std::vector<std::string> result;
        for (const auto& item : list) result.push_back(item.toStdString());
        return result;
    }

protected:
    void showEvent(QShowEvent* event) override {
        QFileDialog::showEvent(event);
        // A dialog can be shown more than once; placing it and reporting the layout belong to the
        // first time only.
        if (FShown) return;
        FShown = true;
        // After the layout has settled: place the dialog, then tell the owner.
        QTimer::singleShot(0, this, [this] {
            QWidget* mainWindow = parentWidget() ? parentWidget()->window() : nullptr;
            QScreen* screen = mainWindow ? mainWindow->screen() : QGuiApplication::primaryScreen();
            // The frame size includes the title bar and borders, so the whole window is centred.
            // The move comes before the events, so handlers find the dialog in its place.
            if (screen) move(DialogPosition(screen->geometry(), frameGeometry().size()));
            if (FOwner.OnInitDone) FOwner.OnInitDone(FOwner);
            if (FOwner.OnShow) FOwner.OnShow(FOwner);
        });
    }

private:
    TMyOpenDialog& FOwner;
    bool FShown = false;
};

// An unknown or empty name gives no check boxes. The id is what OnCommand, ControlChecked and
// SetControlChecked use.
std::vector<TDialogCheckBox> DialogTemplate(const std::string& name) {
    if (name == "KoSITValidator") return {{666, "Mit KoSITValidator anschließend validieren"}};
    return {};
}

// Splits at every bar and pairs the parts; a last part without a partner is dropped, so "A|*.a|B"
// gives only (A, *.a).
std::vector<std::pair<std::string, std::string>> ParseDialogFilter(const std::string& filter) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The "<=" keeps an empty part after a final bar: "A|" gives (A, ""). Without the test for an
    // empty filter, "" would yield one empty part.
    while (start <= filter.size() && !filter.empty()) {
        std::size_t bar = filter.find('|', start);
        if (bar == std::string::npos) bar = filter.size();
        parts.push_back(filter.substr(start, bar - start));
        start = bar + 1;
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) pairs.emplace_back(parts[i], parts[i + 1]);
    return pairs;
}

namespace {

// Shared by all dialogs of the program and kept only while it runs. Execute sets it after a
// confirmed choice.
std::string& LastChosenFolder() {
    static std::string folder;
    return folder;
}

std::string& DefaultFolder() {
    static std::string folder;
    return folder;
}

}  // namespace

void SetDefaultDialogFolder(const std::string& folder) {
    DefaultFolder() = NormalizeInitialDir(folder);
}

std::string DialogStartFolder() {
    std::error_code ec;
    // The remembered folder may have been deleted since, so it counts only while it exists. The
    // error code keeps a failing check from throwing.
    if (!LastChosenFolder().empty() && std::filesystem::is_directory(LastChosenFolder(), ec)) return LastChosenFolder();
    if (!DefaultFolder().empty()) return DefaultFolder();
    const char* home = std::getenv("HOME");
    return home ? NormalizeInitialDir(home) : std::string();
}

std::string NormalizeInitialDir(const std::string& folder) {
    if (folder.size() > 1 && folder.back() == '/') return folder.substr(0, folder.size() - 1);
    return folder;
}

// The monitor's origin is added, so a second monitor works too. A dialog larger than the monitor
// gets a negative offset: 800 wide on 600 starts 100 to the left of the edge.
QPoint DialogPosition(const QRect& monitor, const QSize& dialog) {
    return {monitor.left() + (monitor.width() - dialog.width()) / 2,
            monitor.top() + (monitor.height() - dialog.height()) / 3};
}

std::string TMyOpenDialog::FileName() const {
    if (FDialog) {
        QStringList selected = FDialog->selectedFiles();
        return selected.isEmpty() ? std::string() : selected.first().toStdString();
    }
    return FFileName;
}

int TMyOpenDialog::FilterIndex() const {
    // A filter that is not in the list is found at -1 and so gives 0, which is no valid one-based
    // index.
    if (FDialog) return static_cast<int>(FDialog->nameFilters().indexOf(FDialog->selectedNameFilter())) + 1;
    return FFilterIndex;
}

bool TMyOpenDialog::ControlChecked(int id) const {
    for (const auto& [controlId, box] : FControls)
        if (controlId == id) return box->isChecked();
    return false;
}

// Setting the state from code doesn't emit Qt's clicked signal, so OnCommand is not called. An
// unknown id, or a closed dialog, changes nothing.
void TMyOpenDialog::SetControlChecked(int id, bool checked) {
    for (const auto& [controlId, box] : FControls)
        if (controlId == id) box->setChecked(checked);
}

bool TMyOpenDialog::Execute(QWidget* owner) {
    // A cancelled dialog therefore leaves Files empty, while the file name and filter index keep
    // their earlier values.
    Files.clear();
    TDialog dialog(*this, owner ? owner : QApplication::activeWindow());
    // Qt's own dialog, so the template's controls can join it.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(IsSaveDialog() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A save target need not exist yet, so saving accepts any name and ignores the multi-select
    // and must-exist options.
    if (IsSaveDialog())
        dialog.setFileMode(QFileDialog::AnyFile);
    else if (Options & ofAllowMultiSelect)
        dialog.setFileMode(QFileDialog::ExistingFiles);
    else
        dialog.setFileMode((Options & ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(Options & ofOverwritePrompt));
    if (Options & ofForceShowHidden) dialog.setFilter(dialog.filter() | QDir::Hidden);
    if (!Title.empty()) dialog.setWindowTitle(QString::fromStdString(Title));

    QStringList nameFilters;
    // Qt expects the patterns in brackets, separated by blanks: "XML|*.xml;*.txt" becomes "XML
    // (*.xml *.txt)".
    for (const auto& [description, patterns] : ParseDialogFilter(Filter))
        nameFilters << QString::fromStdString(description) + " (" + QString::fromStdString(patterns).replace(';', ' ') + ")";
    if (!nameFilters.isEmpty()) {
        dialog.setNameFilters(nameFilters);
        if (FFilterIndex >= 1 && FFilterIndex <= nameFilters.size()) dialog.selectNameFilter(nameFilters[FFilterIndex - 1]);
    }
    // An explicit start folder comes first. The program-wide one is used only when the file name
    // brings no folder of its own.
    if (!FInitialDir.empty())
        dialog.setDirectory(QString::fromStdString(FInitialDir));
    else if (std::filesystem::path(FFileName).parent_path().empty() && !DialogStartFolder().empty())
        dialog.setDirectory(QString::fromStdString(DialogStartFolder()));
    if (!DefaultExt.empty()) dialog.setDefaultSuffix(QString::fromStdString(DefaultExt));
    // Has to follow setDirectory: an absolute path moves the dialog to its own folder, which a
    // later setDirectory would undo.
    if (!FFileName.empty()) dialog.selectFile(QString::fromStdString(FFileName));

    FControls.clear();
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        for (const auto& control : DialogTemplate(Template)) {
            auto* box = new QCheckBox(QString::fromStdString(control.Text), &dialog);
            box->setObjectName(QString::number(control.Id));
            // The row count is read anew for each box, so every box gets its own new row across
            // the full width.
            grid->addWidget(box, grid->rowCount(), 0, 1, grid->columnCount());
            FControls.emplace_back(control.Id, box);
            QObject::connect(box, &QCheckBox::clicked, &dialog, [this, id = control.Id] {
                if (OnCommand) OnCommand(*this, id);
            });
        }
    }
    // Connected after the set-up above, so preselecting a filter or file calls no handler.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [this] {
        if (OnTypeChange) OnTypeChange(*this);
    });
    QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog, [this] {
        if (OnFolderChange) OnFolderChange(*this);
    });
    QObject::connect(&dialog, &QFileDialog::currentChanged, &dialog, [this] {
        if (OnSelectionChange) OnSelectionChange(*this);
    });

    FDialog = &dialog;
    const bool confirmed = dialog.exec() == QDialog::Accepted;
    // Called on confirmation and cancelling alike. FDialog is still set, so FileName and
    // FilterIndex answer from the dialog, but Files is empty at this point.
    if (OnClose) OnClose(*this);
    if (confirmed) {
        Files = TDialog::ToStrings(dialog.selectedFiles());
        FFileName = Files.empty() ? std::string() : Files.front();
        if (!FFileName.empty()) LastChosenFolder() = std::filesystem::path(FFileName).parent_path().string();
        // Must run before FDialog is reset; afterwards FilterIndex would only return the stored
        // value.
        FFilterIndex = FilterIndex();
    }
    // The dialog and its check boxes are destroyed on return, so both kinds of pointer are dropped
    // first.
    FDialog = nullptr;
    FControls.clear();
    return confirmed;
}

}  // namespace kv::base
