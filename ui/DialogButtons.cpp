/*
 * Builds a dialog's button row, translating both captions in the "DialogButtons" context and
 * naming the buttons so that OkButton and CancelButton can find them again by object name.
 */
#include "ui/DialogButtons.h"

#include <QCoreApplication>

namespace zv::ui {

QDialogButtonBox* DialogButtons(QWidget* parent, const char* okText, const char* cancelText) {
  auto* box = new QDialogButtonBox(parent);
  QPushButton* ok = box->addButton(QCoreApplication::translate("DialogButtons", okText), QDialogButtonBox::AcceptRole);
  ok->setObjectName("okButton");
  ok->setDefault(true);
  if (cancelText)
    box->addButton(QCoreApplication::translate("DialogButtons", cancelText), QDialogButtonBox::RejectRole)
        ->setObjectName("cancelButton");
  return box;
}

}  // namespace zv::ui
