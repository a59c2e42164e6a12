// Makes the message boxes and the MySQL client-runtime warning show Qt windows.
#include "base/ui/qt_presenters.h"

#include "base/message_box.h"
#include "base/mysql_runtime_warning.h"
#include "base/ui/qt_message_box.h"
#include "base/ui/qt_mysql_runtime_warning.h"

namespace kv::base {

void InstallQtPresenters() {
    SetMsgBoxPresenter(ShowQtMessageBox);
    SetMySQLClientRuntimeWarningPresenter([](const std::string& missingLibrary) {
        TMySQLClientRuntimeWarningWnd window(missingLibrary);
        window.exec();
    });
}

}  // namespace kv::base
