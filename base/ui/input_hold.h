#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <chrono>

namespace kv::base {

// Keeps the user's clicks and keys away from a window just shown: for InputHoldDelay after it shows,
// mouse buttons and keys given to it or its controls do nothing, so the second click of a double
// click or a key pressed twice, meant for what stood there before, cannot answer it. A button pressed
// then does not click when released later. Once the window takes input, its property
// TakesInputProperty is true (for those who must wait until it does). Lives as long as the window.
class TInputHoldWhileNew : public QObject {
public:
    explicit TInputHoldWhileNew(QWidget* window);
    ~TInputHoldWhileNew() override;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void TakeInput();

    QPointer<QWidget> FWindow;
    bool FShown = false;
};

inline constexpr std::chrono::milliseconds InputHoldDelay{500};
inline constexpr const char* TakesInputProperty = "takesInput";

}  // namespace kv::base
