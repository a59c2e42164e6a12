// Tests of the window that tells the user which library the MySQL client misses.
#include "base/ui/qt_mysql_runtime_warning.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "base/mysql_runtime_warning.h"
#include "base/ui/qt_presenters.h"
#include "base/ui/test_application.h"

namespace kv::base {
namespace {

// Drives ShowMySQLClientRuntimeWarning through the installed Qt presenter: a queued action
// inspects the window and clicks its button, which ends the exec() the call is waiting in.
TEST(MySQLRuntimeWarningWindow, NamesTheMissingLibraryAndClosesWithSchliessen) {
    test::TestApplication();
    InstallQtPresenters();
    QString title, text;
    int result = -1;
    test::WhenModalShown<QDialog>([&](QDialog& shown) {
        auto* window = dynamic_cast<TMySQLClientRuntimeWarningWnd*>(&shown);
        ASSERT_NE(window, nullptr);
        // Copied out here, because the window is a local of the presenter and is gone once the
        // call returns.
        title = window->windowTitle();
        text = window->HTMLabel->text();
        EXPECT_EQ(window->size(), QSize(629, 218));
        EXPECT_EQ(window->CloseBtn->text(), "Schließen");
        // The presenter drops exec()'s return value, so the code is caught from the finished
        // signal, connected before the click that emits it.
        QObject::connect(window, &QDialog::finished, [&](int code) { result = code; });
        window->CloseBtn->click();
    });
    ShowMySQLClientRuntimeWarning("libssl.so.3");
    EXPECT_EQ(title, "MySQL-Client: Bibliothek nicht gefunden");
    EXPECT_TRUE(text.contains("<B>libssl.so.3</B>"));
    EXPECT_EQ(result, 2);
}

}  // namespace
}  // namespace kv::base
