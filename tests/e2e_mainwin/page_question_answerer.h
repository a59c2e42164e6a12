#pragma once

#include "host/browser/edge_browser_wrapper.h"
#include "host/windows/x11_windows.h"
#include "webview/webview.h"

#include <gtest/gtest.h>
#include <QTimer>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

namespace kv::test {

// Answers the questions the page asks in the browser's own dialog as the user does, with the
// keyboard (Return for "OK", Escape for "Abbrechen") in the browser's window, each question with the
// next prepared answer; a dialog still open a while after the key gets it again.
class TPageQuestionAnswerer {
public:
    TPageQuestionAnswerer(kv::host::TEdgeBrowserWrapper& browser, std::string display)
        : FView(*browser.DefaultInterface()), FDisplay(std::move(display)) {
        auto opening = [this](const std::string& text) {
            const auto params = nlohmann::json::parse(text, nullptr, false);
            Questions.push_back(params.is_object() ? params.value("type", "") + ": " + params.value("message", "")
                                                   : text);
            FAnswer = Answers.empty() ? std::string() : Answers.front();
            if (!Answers.empty()) Answers.pop_front();
            FOpen = true;
            // The first key half a second after the dialog opened.
            FPressed = std::chrono::steady_clock::now() - std::chrono::milliseconds(1500);
        };
        FOpening = FView.AddDevToolsProtocolEventHandler("Page.javascriptDialogOpening", opening);
        FClosed = FView.AddDevToolsProtocolEventHandler("Page.javascriptDialogClosed",
                                                        [this](const std::string&) { FOpen = false; });
        FWindow = kv::host::FindClientWindowOfProcess(browser.EnvironmentInterface()->BrowserProcessId());
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Tick(); });
        FTimer.start(50);
    }
    ~TPageQuestionAnswerer() {
        FView.RemoveDevToolsProtocolEventHandler("Page.javascriptDialogOpening", FOpening);
        FView.RemoveDevToolsProtocolEventHandler("Page.javascriptDialogClosed", FClosed);
    }
    bool Open() const { return FOpen; }
    // "OK" or "Abbrechen", one per question.
    std::deque<std::string> Answers;
    // Each question as "type: text".
    std::vector<std::string> Questions;

private:
    void Tick() {
        const auto now = std::chrono::steady_clock::now();
        if (FBusy || !FOpen || FAnswer.empty() || now - FPressed < std::chrono::seconds(2)) return;
        FBusy = true;
        FPressed = now;
        kv::host::RequestWindowActivation(FWindow);
        const std::string command = "DISPLAY=" + FDisplay + " xdotool key --clearmodifiers " +
                                    (FAnswer == "OK" ? "Return" : "Escape");
        if (std::system(command.c_str()) != 0) ADD_FAILURE() << command;
        FBusy = false;
    }
    kv::platform::TWebView& FView;
    std::string FDisplay;
    std::uint32_t FWindow = 0;
    kv::platform::TEventToken FOpening = 0, FClosed = 0;
    bool FOpen = false, FBusy = false;
    std::string FAnswer;
    std::chrono::steady_clock::time_point FPressed;
    QTimer FTimer;
};

}  // namespace kv::test
