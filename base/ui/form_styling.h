#pragma once

#include <QColor>
#include <QLabel>
#include <QToolButton>
#include <utility>
#include <vector>

namespace kv::base {

// Qt scales the forms for each monitor itself; these are the DPI figures the forms' code asks for.
// The dots per inch of the monitor the widget is on (of the primary monitor without a widget).
int GetPixelsPerInch(const QWidget* form = nullptr);
// A font size in points scaled from 96 DPI to the form's DPI.
int GetScaledFontSize(int fontSize, const QWidget* form = nullptr);
// Lets fractional scale factors through unrounded, so forms scale as finely as the monitor asks.
// Call before the QApplication is created.
void InitHighDpi();

// The program's look at its start: the dialogs' message font is Tahoma 8 pt when that font is
// installed, else the platform's own. Call once the QApplication exists.
void DataModuleCreate();
// The dialogs' message font becomes family at pointSize when that family is installed; true then.
bool UseMessageFontWhenInstalled(const QString& family, int pointSize);

enum class TBevelStyle { blLowered, blRaised, blLine };

// Where the lines of a captioned separator go: (from x, to x) pairs for a control of this width,
// a caption of this width, the gap between them and the caption's alignment.
std::vector<std::pair<int, int>> BevelSegments(int width, int captionWidth, int offset, Qt::Alignment alignment);

// A caption followed (or surrounded) by a separator line, such as the "Optionale Angaben" heading.
class TLabelBevel : public QLabel {
public:
    explicit TLabelBevel(const QString& caption = {}, QWidget* parent = nullptr);

    TBevelStyle Style() const { return FStyle; }
    void SetStyle(TBevelStyle style);
    int Offset() const { return FOffset; }
    // A larger gap repaints at once; a smaller one waits for the next paint.
    void SetOffset(int offset);
    QColor ShadowColor() const { return FShadowColor; }
    void SetShadowColor(const QColor& color);
    QColor HighlightColor() const { return FHighlightColor; }
    void SetHighlightColor(const QColor& color);
    // Recolours the caption while the mouse is over it.
    bool HotTrack = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    TBevelStyle FStyle = TBevelStyle::blLowered;
    int FOffset = 4;
    QColor FShadowColor;
    QColor FHighlightColor;
};

// A tool button that shows its hint only while enabled.
class TMySpeedButton : public QToolButton {
public:
    explicit TMySpeedButton(QWidget* parent = nullptr) : QToolButton(parent) {}

protected:
    bool event(QEvent* event) override;
};

}  // namespace kv::base
