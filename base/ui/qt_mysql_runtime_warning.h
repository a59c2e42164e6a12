#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QPushButton;

namespace kv::base {

// The window that tells the user which library the MySQL client misses; closed by "Schließen"
// with the result 2 (cancel).
class TMySQLClientRuntimeWarningWnd : public QDialog {
public:
    explicit TMySQLClientRuntimeWarningWnd(const std::string& missingLibrary, QWidget* parent = nullptr);

    QLabel* HTMLabel;
    QPushButton* CloseBtn;

protected:
    void showEvent(QShowEvent* event) override;
};

}  // namespace kv::base
