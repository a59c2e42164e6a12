#pragma once

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace kv::pdfsign {

// The dialog's OK and Cancel buttons in a row, aligned right: OK is the default and accepts the
// dialog, Cancel rejects it.
QHBoxLayout* NewOKCancelRow(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel);

}  // namespace kv::pdfsign
