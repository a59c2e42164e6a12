#pragma once

#include "host/windows/popup_windows.h"
#include "tests/support/wait_limit.h"

#include <QTimer>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kv::test {

// A pop-up waits until it is closed, as a modal window does; what the user does meanwhile runs from
// the event loop inside that wait, one step after the other once its condition holds.
class TStepsDuringModal {
public:
    struct TStep {
        std::function<bool()> Ready;
        std::function<void()> Act;
    };
    // After the cap (for a stuck test, not a speed check) the open pop-up is closed, so the wait ends.
    TStepsDuringModal(std::function<kv::host::TPopupBrowserWindow*()> popup, std::vector<TStep> steps)
        : FPopup(std::move(popup)), FSteps(std::move(steps)),
          FDeadline(std::chrono::steady_clock::now() + kv::test::WaitLimit) {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
        FTimer.start(50);
    }
    bool Done() const { return FNext == FSteps.size(); }
    std::size_t StepsDone() const { return FNext; }
    // A sign that no step can come any more (it names what is seen, empty while none): the steps
    // end there and the pop-up is closed, so the test fails at once with what it saw.
    void GiveUpWhen(std::function<std::string()> seen) { FGiveUp = std::move(seen); }
    const std::string& GaveUp() const { return FGaveUp; }

private:
    void Tick() {
        if (!FBusy && !Done() && FGaveUp.empty() && FGiveUp) FGaveUp = FGiveUp();
        if (!FBusy && !Done() && (!FGaveUp.empty() || std::chrono::steady_clock::now() > FDeadline) && FPopup()) {
            FPopup()->Close();
            return;
        }
        if (!FGaveUp.empty()) return;
        if (FBusy || Done() || !FSteps[FNext].Ready()) return;
        FBusy = true;
        FSteps[FNext].Act();
        ++FNext;
        FBusy = false;
    }
    std::function<kv::host::TPopupBrowserWindow*()> FPopup;
    std::vector<TStep> FSteps;
    std::chrono::steady_clock::time_point FDeadline;
    std::size_t FNext = 0;
    bool FBusy = false;
    std::function<std::string()> FGiveUp;
    std::string FGaveUp;
    QTimer FTimer;
};

}  // namespace kv::test
