// The forms' DPI figures from Qt's per-monitor scaling, the dialogs' message font, and the labelled
// bevel the forms draw.
#include "base/ui/form_styling.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace kv::base {

// Without a screen the answer is 96, at which GetScaledFontSize returns its size unchanged.
int GetPixelsPerInch(const QWidget* form) {
    QScreen* screen = form ? form->screen() : QGuiApplication::primaryScreen();
    return screen ? qRound(screen->logicalDotsPerInch()) : 96;
}

// Multiplies before dividing, as whole numbers, and cuts off the fraction: at 120 DPI a size of 8
// gives 10, and 9 gives 11 (11.25).
int GetScaledFontSize(int fontSize, const QWidget* form) { return fontSize * GetPixelsPerInch(form) / 96; }

void InitHighDpi() {
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}

// Width 300, caption 60 and offset 4 make a = 64. Left-aligned, the line runs from 64 to 300;
// right-aligned, from 0 to 236; centred, the remaining 236 is halved, giving 0 to 118 and 182 to
// 300. An alignment with neither flag counts as left.
std::vector<std::pair<int, int>> BevelSegments(int width, int captionWidth, int offset, Qt::Alignment alignment) {
    const int a = captionWidth + offset;
    if (alignment & Qt::AlignRight) return {{0, width - a}};
    if (alignment & Qt::AlignHCenter) return {{0, (width - a) / 2}, {a + (width - a) / 2, width}};
    return {{a, width}};
}

// Both line colours are copied from the palette here, so a later palette change leaves the lines
// as they are until the setters are called.
TLabelBevel::TLabelBevel(const QString& caption, QWidget* parent)
    : QLabel(caption, parent),
      FShadowColor(palette().color(QPalette::Dark)),
      FHighlightColor(palette().color(QPalette::Light)) {
    resize(120, height());
}

void TLabelBevel::SetStyle(TBevelStyle style) {
    if (style == FStyle) return;
    FStyle = style;
    repaint();
}

void TLabelBevel::SetOffset(int offset) {
    const bool larger = offset > FOffset;
    FOffset = offset;
    if (larger) repaint();
}

// update() only queues a paint, so several colour changes in a row can share one; SetStyle paints
// before it returns.
void TLabelBevel::SetShadowColor(const QColor& color) {
    if (color == FShadowColor) return;
    FShadowColor = color;
    update();
}

void TLabelBevel::SetHighlightColor(const QColor& color) {
    if (color == FHighlightColor) return;
    FHighlightColor = color;
    update();
}

void TLabelBevel::paintEvent(QPaintEvent* event) {
    QLabel::paintEvent(event);
    const QFontMetrics metrics(font());
    // The control grows before y is taken from its height, so the lines are centred in the new
    // height. A font 15 pixels high needs 17, which leaves room for the second line.
    if (height() < metrics.height() + 2) setFixedHeight(metrics.height() + 2);
    const int y = height() / 2;
    QPainter painter(this);
    for (auto [from, to] : BevelSegments(width(), metrics.horizontalAdvance(text()), FOffset, alignment())) {
        // Lowered draws shadow above highlight, raised the reverse. blLine stops after the first
        // line, which has the highlight colour.
        painter.setPen(FStyle == TBevelStyle::blLowered ? FShadowColor : FHighlightColor);
        painter.drawLine(from, y, to, y);
        if (FStyle == TBevelStyle::blLine) continue;
        painter.setPen(FStyle == TBevelStyle::blLowered ? FHighlightColor : FShadowColor);
        painter.drawLine(from, y + 1, to, y + 1);
    }
}

// Only the WindowText role changes, the one the label draws its caption with; the bevel keeps its
// own two colours.
void TLabelBevel::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    if (!HotTrack) return;
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, colours.color(QPalette::HighlightedText));
    setPalette(colours);
    repaint();
}

void TLabelBevel::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    if (!HotTrack) return;
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, colours.color(QPalette::Text));
    setPalette(colours);
    repaint();
}

bool TMySpeedButton::event(QEvent* event) {
    // Answering true ends the event here, so QToolButton does not get to show the hint.
    if (event->type() == QEvent::ToolTip && !isEnabled()) return true;
    return QToolButton::event(event);
}

void DataModuleCreate() {
    UseMessageFontWhenInstalled("Tahoma", 8);
}

bool UseMessageFontWhenInstalled(const QString& family, int pointSize) {
    // QFont accepts a missing family and quietly substitutes another, so the list of installed
    // families is asked first.
    if (!QFontDatabase::families().contains(family, Qt::CaseInsensitive)) return false;
    // The dialogs' labels and buttons take their dialog's font; message boxes are named as well, as a
    // platform theme may give them a font of their own.
    for (const char* dialogClass : {"QDialog", "QMessageBox"}) QApplication::setFont(QFont(family, pointSize), dialogClass);
    return true;
}

}  // namespace kv::base
