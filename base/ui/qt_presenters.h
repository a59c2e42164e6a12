#pragma once

namespace kv::base {

// Makes ShowMsgBox and the MySQL client-runtime warning show Qt windows. Called once by the program
// after its QApplication exists, on the main thread.
void InstallQtPresenters();

}  // namespace kv::base
