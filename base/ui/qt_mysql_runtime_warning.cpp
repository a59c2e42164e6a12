// The window that tells the user which library the MySQL client misses.
#include "base/ui/qt_mysql_runtime_warning.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "base/message_box.h"
#include "base/mysql_runtime_warning.h"
#include "base/ui/qt_message_box.h"

namespace kv::base {

// Builds a fixed-size window around the text from MySQLClientRuntimeWarningText and centres it on
// the primary screen; each showing brings it to the front and beeps.
TMySQLClientRuntimeWarningWnd::TMySQLClientRuntimeWarningWnd(const std::string& missingLibrary, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
    setWindowTitle("MySQL-Client: Bibliothek nicht gefunden");
    setFixedSize(629, 218);
    HTMLabel = new QLabel(this);
    HTMLabel->setGeometry(24, 24, 593, 137);
    HTMLabel->setWordWrap(true);
    HTMLabel->setTextFormat(Qt::RichText);
    HTMLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    HTMLabel->setText(QString::fromStdString(MySQLClientRuntimeWarningText(missingLibrary)));
    CloseBtn = new QPushButton("Schließen", this);
    CloseBtn->setGeometry(536, 184, 81, 25);
    // done() passes idCancel on as the result, so exec() returns 2 for this button.
    connect(CloseBtn, &QPushButton::clicked, this, [this] { done(idCancel); });
    // Half the window's size is taken off the screen's centre to get the top left corner; without
    // a primary screen the position is left to the window system.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - QPoint(width() / 2, height() / 2));
}

void TMySQLClientRuntimeWarningWnd::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    raise();
    activateWindow();
    QApplication::beep();
}

}  // namespace kv::base
