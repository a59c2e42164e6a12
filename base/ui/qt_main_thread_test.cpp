// The timer, deferred calls and the message box share the one main thread of the Qt program.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QEventLoop>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include "base/message_box.h"
#include "base/thread_timer.h"
#include "base/ui/qt_event_loop.h"
#include "base/ui/qt_presenters.h"
#include "base/ui/test_application.h"

namespace kv::base {
namespace {

TEST(QtMainThread, TimerTickDeferredCallAndMessageBoxWorkTogether) {
    QApplication& app = test::TestApplication();
    TQtEventLoop loop;
    InstallQtPresenters();
    QThread* mainThread = app.thread();

    std::vector<std::string> order;
    bool tickOnMain = false, deferredOnMain = false;
    int answer = 0;
    QEventLoop running;

    TMyTimer32 timer;
    timer.SetInterval(50);
    timer.SetOnTimer([&](TMyTimer32& sender) {
        sender.SetEnabled(false);  // one tick is enough
        tickOnMain = QThread::currentThread() == mainThread;
        order.push_back("tick");
        EventLoop().RunOnMainThread([&] {
            deferredOnMain = QThread::currentThread() == mainThread;
            order.push_back("deferred");
        });
        // The box's own loop keeps serving the main thread: the deferred call runs while it is open,
        // and the answer waits for it.
        test::WhenModalShown<QMessageBox>(
            [&](QMessageBox& box) {
                order.push_back("answered");
                box.button(QMessageBox::Yes)->click();
            },
            [&](QMessageBox&) { return deferredOnMain; });
        answer = ShowMsgBox("Weiter?", "Kalvora", mtQuestion, mbYesNo);
        order.push_back("box closed");
        running.quit();
    });
    timer.SetEnabled(true);
    QTimer::singleShot(10000, &running, [&] { running.quit(); });
    running.exec();

    EXPECT_TRUE(tickOnMain);
    EXPECT_TRUE(deferredOnMain);
    EXPECT_EQ(answer, idYes);
    EXPECT_EQ(order, (std::vector<std::string>{"tick", "deferred", "answered", "box closed"}));
    EXPECT_FALSE(timer.Enabled());
}

}  // namespace
}  // namespace kv::base
