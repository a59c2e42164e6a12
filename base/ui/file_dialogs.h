#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QFileDialog;
class QWidget;

namespace kv::base {

// Options of the file dialogs; those without a Linux meaning are kept so that callers can pass them.
enum TOpenOption : unsigned {
    ofReadOnly = 1u << 0,
    ofOverwritePrompt = 1u << 1,
    ofHideReadOnly = 1u << 2,
    ofNoChangeDir = 1u << 3,
    ofAllowMultiSelect = 1u << 6,
    ofPathMustExist = 1u << 8,
    ofFileMustExist = 1u << 9,
    ofEnableSizing = 1u << 19,
    ofForceShowHidden = 1u << 21,
};

// A check box that a dialog template adds below the standard part of the dialog.
struct TDialogCheckBox {
    int Id;
    std::string Text;
};

// The dialog templates of the program, by name: "KoSITValidator" holds check box 666.
std::vector<TDialogCheckBox> DialogTemplate(const std::string& name);

// "desc|pattern|desc|pattern" as (description, patterns) pairs; several patterns are separated by ";".
std::vector<std::pair<std::string, std::string>> ParseDialogFilter(const std::string& filter);
// A start folder without a trailing "/", unless it is the root or one character long.
std::string NormalizeInitialDir(const std::string& folder);
// Where a dialog opens that is given neither a start folder nor a file name with a folder: the
// folder of the file the user last chose in any dialog of the program, else this one (the program
// sets its data folder). Never the folder the program was started in.
void SetDefaultDialogFolder(const std::string& folder);
// That folder for the next dialog.
std::string DialogStartFolder();
// Where a dialog of this size goes on the monitor: centred across, at one third of the height.
QPoint DialogPosition(const QRect& monitor, const QSize& dialog);

// The program's open dialog: filter, start folder, multi-selection and a template of check boxes,
// with events after the layout (OnInitDone), on confirmation (OnFileOK, OnCanClose) and for every
// click on a template control (OnCommand with its id). Placed like the program's other dialogs on
// the main window's monitor. Main thread only.
class TMyOpenDialog {
public:
    using TNotifyEvent = std::function<void(TMyOpenDialog& sender)>;

    TMyOpenDialog() = default;
    virtual ~TMyOpenDialog() = default;
    TMyOpenDialog(const TMyOpenDialog&) = delete;
    TMyOpenDialog& operator=(const TMyOpenDialog&) = delete;

    std::string DefaultExt;
    std::string Filter;
    std::string Title;
    unsigned Options = ofHideReadOnly | ofEnableSizing;
    // The name of a dialog template (see DialogTemplate); empty for none.
    std::string Template;
    // Free for the owner, as on every component (the PDF dialog mirrors its check box here).
    int Tag = 0;
    std::vector<std::string> Files;

    TNotifyEvent OnInitDone, OnFileOK, OnShow, OnClose, OnTypeChange, OnFolderChange, OnSelectionChange;
    std::function<void(TMyOpenDialog& sender, int cmd)> OnCommand;
    std::function<void(TMyOpenDialog& sender, bool& canClose)> OnCanClose;

    // True when the user confirmed; owner defaults to the active window.
    bool Execute(QWidget* owner = nullptr);

    // While the dialog is open the path selected at the moment, else the stored one.
    std::string FileName() const;
    void SetFileName(std::string fileName) { FFileName = std::move(fileName); }
    // One-based; while the dialog is open the filter chosen at the moment.
    int FilterIndex() const;
    void SetFilterIndex(int index) { FFilterIndex = index; }
    const std::string& InitialDir() const { return FInitialDir; }
    void SetInitialDir(const std::string& folder) { FInitialDir = NormalizeInitialDir(folder); }

    // The template's check boxes while the dialog is open.
    bool ControlChecked(int id) const;
    void SetControlChecked(int id, bool checked);
    // The open dialog, none while closed.
    QFileDialog* Handle() const { return FDialog; }

protected:
    virtual bool IsSaveDialog() const { return false; }

private:
    class TDialog;

    std::string FFileName;
    int FFilterIndex = 1;
    std::string FInitialDir;
    QFileDialog* FDialog = nullptr;
    std::vector<std::pair<int, QCheckBox*>> FControls;
};

// The same for saving.
class TMySaveDialog : public TMyOpenDialog {
protected:
    bool IsSaveDialog() const override { return true; }
};

}  // namespace kv::base
