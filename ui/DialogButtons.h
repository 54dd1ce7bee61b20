// The OK/Cancel row of a dialog: the desktop's button order and look, with
// the dialog's own captions.
#pragma once

#include <QDialogButtonBox>
#include <QPushButton>

namespace zv::ui {

// The OK button is the default one ("okButton"); cancelText null: no Cancel.
// Nothing is connected: each dialog says what its buttons do.
QDialogButtonBox* DialogButtons(QWidget* parent, const char* okText, const char* cancelText = nullptr);
inline QPushButton* OkButton(QDialogButtonBox* box) { return box->findChild<QPushButton*>("okButton"); }
inline QPushButton* CancelButton(QDialogButtonBox* box) { return box->findChild<QPushButton*>("cancelButton"); }

}  // namespace zv::ui
