#pragma once

#include <QListWidget>
#include <functional>

namespace kv::net {

enum class TCheckKind { ckCheckBoxes, ckRadioButtons, ckNone };

// A list whose items carry a check box or a radio button; items may be disabled or shown as headers
// (no check, not selectable). Click, Space, "+" and "-" change the checks of enabled items.
class TMyCheckListBox : public QListWidget {
public:
    explicit TMyCheckListBox(QWidget* parent = nullptr);

    int AddItem(const QString& text);
    TCheckKind CheckKind() const { return FCheckKind; }
    void SetCheckKind(TCheckKind kind);
    bool AllowGrayed = false;

    Qt::CheckState State(int Index) const;
    void SetState(int Index, Qt::CheckState state);
    bool Checked(int Index) const { return State(Index) == Qt::Checked; }
    void SetChecked(int Index, bool checked) { SetState(Index, checked ? Qt::Checked : Qt::Unchecked); }
    bool ItemEnabled(int Index) const;
    void SetItemEnabled(int Index, bool enabled);
    bool Header(int Index) const;
    void SetHeader(int Index, bool header);
    int CheckedIndex() const;
    int CheckedCount() const;
    bool IsOneChecked() const { return CheckedCount() > 0; }
    // Check boxes only: every item checked / unchecked.
    void CheckAll();
    void UnCheckAll();

    std::function<void()> OnClickCheck;
    std::function<void(int Index)> OnStateChange;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool Toggleable(int Index) const;
    void Toggle(int Index);
    void ApplyLook(int Index);
    TCheckKind FCheckKind = TCheckKind::ckCheckBoxes;
};

}  // namespace kv::net
