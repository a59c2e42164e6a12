// A list whose items carry a check box or a radio button.
#include "oauth_net/oauth2/ui/my_check_list_box.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>

namespace kv::net {

namespace {
// Stores check state, header mark, disabled mark and image index as data of each item and derives
// the visible look from them in ApplyLook. A setter therefore writes its role first and then calls
// ApplyLook, or the item would still show the old state. Mouse and keyboard pass through
// Toggleable, which refuses headers and disabled items, and then on to SetState, which keeps the
// radio rule. OnStateChange comes from SetState for a single item, OnClickCheck from user input.
constexpr int kStateRole = Qt::UserRole + 1;
constexpr int kHeaderRole = Qt::UserRole + 2;
// Stored as "disabled" so that an item without this data, such as a new one, counts as enabled.
constexpr int kDisabledRole = Qt::UserRole + 3;
constexpr int kImageIndexRole = Qt::UserRole + 4;

// Gives every item at least the box's ItemHeight.
class TItemHeightDelegate : public QStyledItemDelegate {
public:
    explicit TItemHeightDelegate(TMyCheckListBox* box) : QStyledItemDelegate(box), FBox(*box) {}
    // With an ItemHeight of 16 a natural height of 14 becomes 16, while 22 stays 22.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), FBox.ItemHeight()));
        return size;
    }

private:
    const TMyCheckListBox& FBox;
};
}  // namespace

TMyCheckListBox::TMyCheckListBox(QWidget* parent)
    : QListWidget(parent),
      FHeaderColor(palette().color(QPalette::ToolTipText)),
      FHeaderBackgroundColor(palette().color(QPalette::ToolTipBase)) {
    setItemDelegate(new TItemHeightDelegate(this));
}

int TMyCheckListBox::AddItem(const QString& text) {
    auto* item = new QListWidgetItem(text, this);
    item->setData(kStateRole, static_cast<int>(Qt::Unchecked));
    ApplyLook(count() - 1);
    return count() - 1;
}

// Derives the whole look from the stored data, so it can be repeated at will and also undoes what
// an earlier state set. Index must be valid.
void TMyCheckListBox::ApplyLook(int Index) {
    QListWidgetItem* it = item(Index);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!ItemEnabled(Index)) flags &= ~Qt::ItemIsEnabled;
    if (Header(Index)) flags &= ~Qt::ItemIsSelectable;
    // The check is painted by the view but changed only here, so disabled items and radio rules hold.
    it->setFlags(flags);
    // An invalid value takes the check away altogether; Qt::Unchecked would still draw an empty
    // box.
    if (FCheckKind == TCheckKind::ckNone || Header(Index))
        it->setData(Qt::CheckStateRole, QVariant());
    else
        it->setCheckState(State(Index));
    QFont font = it->font();
    font.setBold(Header(Index));
    it->setFont(font);
    const int image = ImageIndex(Index);
    if (Header(Index) || image < 0 || image >= static_cast<int>(FImages.size()))
        it->setData(Qt::DecorationRole, QVariant());
    else
        it->setIcon(QIcon(FImages[static_cast<std::size_t>(image)]));  // the view dims it when disabled
    if (Header(Index)) {
        it->setForeground(ItemEnabled(Index) ? FHeaderColor
                                             : palette().color(QPalette::Disabled, QPalette::Text));
        it->setBackground(FHeaderBackgroundColor);
    } else {
        // Clears the brushes of a former header, so the view uses its own colours again.
        it->setData(Qt::ForegroundRole, QVariant());
        it->setData(Qt::BackgroundRole, QVariant());
    }
}

void TMyCheckListBox::ApplyLookToAll() {
    for (int i = 0; i < count(); ++i) ApplyLook(i);
}

// On the change to radio buttons the first checked item wins: of 1, 3 and 4 only 1 stays checked.
// The others are cleared without OnStateChange. With ckNone the states are only hidden and show
// again with the next kind.
void TMyCheckListBox::SetCheckKind(TCheckKind kind) {
    FCheckKind = kind;
    if (kind == TCheckKind::ckRadioButtons) {
        bool seen = false;
        for (int i = 0; i < count(); ++i)
            if (Checked(i)) {
                if (seen) item(i)->setData(kStateRole, static_cast<int>(Qt::Unchecked));
                seen = true;
            }
    }
    ApplyLookToAll();
}

Qt::CheckState TMyCheckListBox::State(int Index) const {
    if (Index < 0 || Index >= count()) return Qt::Unchecked;
    return static_cast<Qt::CheckState>(item(Index)->data(kStateRole).toInt());
}

// Does not ask whether the item is enabled or a header; callers who care must check that first. An
// unchanged state returns early, so OnStateChange reports real changes only.
void TMyCheckListBox::SetState(int Index, Qt::CheckState state) {
    if (FCheckKind == TCheckKind::ckNone || Index < 0 || Index >= count() || State(Index) == state) return;
    if (FCheckKind == TCheckKind::ckRadioButtons) {
        if (state != Qt::Checked) return;  // a radio item is unchecked only by checking another
        // The old choice is cleared without a callback of its own; moving from 2 to 5 calls
        // OnStateChange just for 5.
        for (int i = 0; i < count(); ++i)
            if (i != Index && Checked(i)) {
                item(i)->setData(kStateRole, static_cast<int>(Qt::Unchecked));
                ApplyLook(i);
            }
        setCurrentRow(Index);
    }
    item(Index)->setData(kStateRole, static_cast<int>(state));
    ApplyLook(Index);
    // Comes last, so the listener already finds the new state and look in place.
    if (OnStateChange) OnStateChange(Index);
}

bool TMyCheckListBox::ItemEnabled(int Index) const {
    return Index >= 0 && Index < count() && !item(Index)->data(kDisabledRole).toBool();
}

void TMyCheckListBox::SetItemEnabled(int Index, bool enabled) {
    if (Index < 0 || Index >= count()) return;
    item(Index)->setData(kDisabledRole, !enabled);
    ApplyLook(Index);
}

bool TMyCheckListBox::Header(int Index) const {
    return Index >= 0 && Index < count() && item(Index)->data(kHeaderRole).toBool();
}

void TMyCheckListBox::SetHeader(int Index, bool header) {
    if (Index < 0 || Index >= count()) return;
    item(Index)->setData(kHeaderRole, header);
    ApplyLook(Index);
}

int TMyCheckListBox::CheckedIndex() const {
    if (FCheckKind != TCheckKind::ckRadioButtons) return -1;
    for (int i = 0; i < count(); ++i)
        if (Checked(i)) return i;
    return -1;
}

void TMyCheckListBox::SetCheckedIndex(int Index) {
    // ItemEnabled is also the range check here, as it is false for an index outside the list.
    if (FCheckKind == TCheckKind::ckRadioButtons && ItemEnabled(Index)) SetState(Index, Qt::Checked);
}

int TMyCheckListBox::CheckedCount() const {
    if (FCheckKind == TCheckKind::ckNone) return 0;
    int n = 0;
    // Grayed items do not count, but checked items that are disabled do.
    for (int i = 0; i < count(); ++i) n += Checked(i) ? 1 : 0;
    return n;
}

void TMyCheckListBox::CheckAll() {
    if (FCheckKind != TCheckKind::ckCheckBoxes) return;
    for (int i = 0; i < count(); ++i) SetState(i, Qt::Checked);
}

void TMyCheckListBox::UnCheckAll() {
    if (FCheckKind != TCheckKind::ckCheckBoxes) return;
    for (int i = 0; i < count(); ++i) SetState(i, Qt::Unchecked);
}

// The parameter AllowGrayed hides the member of that name. Here it decides whether items that are
// grayed now may be changed, not whether a click can gray them.
void TMyCheckListBox::CheckAll(Qt::CheckState AState, bool AllowGrayed, bool AllowDisabled) {
    if (FCheckKind == TCheckKind::ckNone) return;
    for (int i = 0; i < count(); ++i)
        if ((AllowDisabled || ItemEnabled(i)) && (AllowGrayed || State(i) != Qt::PartiallyChecked))
            SetState(i, AState);
}

void TMyCheckListBox::ApplyState(Qt::CheckState AState, bool EnabledOnly) {
    for (int i = 0; i < count(); ++i)
        if (!EnabledOnly || ItemEnabled(i)) SetState(i, AState);
}

void TMyCheckListBox::SetFlat(bool flat) {
    if (flat == FFlat) return;
    FFlat = flat;
    viewport()->update();
}

void TMyCheckListBox::SetItemHeight(int height) {
    if (height == FItemHeight) return;
    FItemHeight = height;
    // The delegate takes the height into its size hint, so the rows must be laid out again and not
    // just repainted.
    doItemsLayout();
}

void TMyCheckListBox::SetImages(std::vector<QPixmap> images) {
    FImages = std::move(images);
    if (!FImages.empty()) setIconSize(FImages.front().size());
    // Image indexes are kept even when they do not fit the list: index 3 shows nothing with two
    // images and appears once there are four.
    ApplyLookToAll();
    doItemsLayout();
}

int TMyCheckListBox::ImageIndex(int Index) const {
    if (Index < 0 || Index >= count()) return -1;
    const QVariant image = item(Index)->data(kImageIndexRole);
    // Without the validity check an item with no index would read as 0 and show the first image.
    return image.isValid() ? image.toInt() : -1;
}

void TMyCheckListBox::SetImageIndex(int Index, int imageIndex) {
    if (Index < 0 || Index >= count()) return;
    item(Index)->setData(kImageIndexRole, imageIndex);
    ApplyLook(Index);
}

void TMyCheckListBox::SetHeaderColor(const QColor& color) {
    FHeaderColor = color;
    ApplyLookToAll();
}

void TMyCheckListBox::SetHeaderBackgroundColor(const QColor& color) {
    FHeaderBackgroundColor = color;
    ApplyLookToAll();
}

bool TMyCheckListBox::Toggleable(int Index) const {
    return FCheckKind != TCheckKind::ckNone && Index >= 0 && Index < count() && ItemEnabled(Index) && !Header(Index);
}

// A check box goes from unchecked to checked and back, or with AllowGrayed through grayed, checked
// and unchecked. OnClickCheck follows even when the state stays, as on a click on the checked
// radio item.
void TMyCheckListBox::Toggle(int Index) {
    if (!Toggleable(Index)) return;
    switch (State(Index)) {
        case Qt::Unchecked: SetState(Index, AllowGrayed ? Qt::PartiallyChecked : Qt::Checked); break;
        case Qt::Checked: SetState(Index, Qt::Unchecked); break;
        case Qt::PartiallyChecked: SetState(Index, Qt::Checked); break;
    }
    if (OnClickCheck) OnClickCheck();
}

void TMyCheckListBox::mousePressEvent(QMouseEvent* event) {
    // The base class goes first, so the selection has already moved when the callbacks of Toggle
    // run. A click anywhere on the row toggles it, not only one on the check.
    QListWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid()) Toggle(index.row());
    }
}

void TMyCheckListBox::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) {
        // Without a current item the row is -1, which Toggleable refuses. Space is consumed here
        // and does not reach the list's own key handling.
        Toggle(currentRow());
        return;
    }
    if ((event->text() == "+" || event->text() == "-") && FCheckKind == TCheckKind::ckCheckBoxes) {
        // OnStateChange runs for each item that changes, OnClickCheck once for the whole key
        // press. In the other kinds "+" and "-" go on to the base class.
        for (int i = 0; i < count(); ++i)
            if (Toggleable(i)) SetState(i, event->text() == "+" ? Qt::Checked : Qt::Unchecked);
        if (OnClickCheck) OnClickCheck();
        return;
    }
    QListWidget::keyPressEvent(event);
}

}  // namespace kv::net
