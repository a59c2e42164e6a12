#pragma once

#include <QColor>
#include <QListWidget>
#include <QPixmap>
#include <functional>
#include <vector>

namespace kv::net {

enum class TCheckKind { ckCheckBoxes, ckRadioButtons, ckNone };

// A list whose items carry a check box or a radio button; items may be disabled or shown as headers
// (no check, no image, not selectable, in the header colours) and may show an image of the box's
// image list. Click, Space, "+" and "-" change the checks of enabled items.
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
    // The same value under its second name.
    bool EnabledItem(int Index) const { return ItemEnabled(Index); }
    void SetEnabledItem(int Index, bool enabled) { SetItemEnabled(Index, enabled); }
    bool Header(int Index) const;
    void SetHeader(int Index, bool header);
    int CheckedIndex() const;
    // Radio buttons only: checks that item when it exists and is enabled.
    void SetCheckedIndex(int Index);
    int CheckedCount() const;
    bool IsOneChecked() const { return CheckedCount() > 0; }
    // Check boxes only: every item checked / unchecked.
    void CheckAll();
    void UnCheckAll();
    // Sets AState on every enabled item (disabled ones too with AllowDisabled) that is not grayed
    // (grayed ones too with AllowGrayed). Nothing with ckNone.
    void CheckAll(Qt::CheckState AState, bool AllowGrayed, bool AllowDisabled);
    // Sets AState on every item, or on the enabled ones only.
    void ApplyState(Qt::CheckState AState, bool EnabledOnly);

    // Kept for those who set them; the box does nothing with them (AutoScroll is not the view's
    // scrolling while dragging, which stays as Qt has it).
    int InternalVersion = 100;
    bool AutoScroll = false;

    // A thin frame in place of a sunken one for classic check boxes. The checks here are drawn by
    // the widget style, which has no sunken frame, so this only repaints.
    bool Flat() const { return FFlat; }
    void SetFlat(bool flat);
    // The least height of an item; text, image and check may make it taller.
    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int height);
    // The box's image list: images of one size, shown by index beside the check.
    const std::vector<QPixmap>& Images() const { return FImages; }
    void SetImages(std::vector<QPixmap> images);
    int ImageIndex(int Index) const;
    void SetImageIndex(int Index, int imageIndex);
    // Text and background of header items; the tool-tip colours of the palette at first.
    QColor HeaderColor() const { return FHeaderColor; }
    void SetHeaderColor(const QColor& color);
    QColor HeaderBackgroundColor() const { return FHeaderBackgroundColor; }
    void SetHeaderBackgroundColor(const QColor& color);

    std::function<void()> OnClickCheck;
    std::function<void(int Index)> OnStateChange;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool Toggleable(int Index) const;
    void Toggle(int Index);
    void ApplyLook(int Index);
    void ApplyLookToAll();
    TCheckKind FCheckKind = TCheckKind::ckCheckBoxes;
    bool FFlat = true;
    int FItemHeight = 16;
    std::vector<QPixmap> FImages;
    QColor FHeaderColor;
    QColor FHeaderBackgroundColor;
};

}  // namespace kv::net
