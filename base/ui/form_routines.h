#pragma once

#include <QApplication>
#include <QWidget>

namespace kv::base {

// The first open (shown) window that is a TForm or derives from it; nullptr when there is none.
template <class TForm>
TForm* FindFormOfClass() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isWindow() || !widget->isVisible()) continue;
        if (auto* form = dynamic_cast<TForm*>(widget)) return form;
    }
    return nullptr;
}

// Brings the first open window of that class to the front; false when there is none.
template <class TForm>
bool ActivateFormOfClass() {
    TForm* form = FindFormOfClass<TForm>();
    if (!form) return false;
    form->raise();
    form->activateWindow();
    return true;
}

// Closes the first open window of that class, if any.
template <class TForm>
void CloseFormOfClass() {
    if (TForm* form = FindFormOfClass<TForm>()) form->close();
}

}  // namespace kv::base
