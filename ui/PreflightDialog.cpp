/*
 * Builds a modal dialog on the stack, runs it and turns the way it closed into a yes or no. Each
 * problem becomes one row of a two-column list, and the widths of those texts then decide how wide
 * the dialog opens. The othersLeft flag picks the heading and the buttons and also takes part in
 * the result. The widgets and rows belong to the dialog, so they go with it on return.
 */
#include "ui/PreflightDialog.h"

#include <algorithm>

#include <QCoreApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "shell/ProcessEntry.h"
#include "ui/DialogButtons.h"

namespace zv::ui {

bool AskAboutPreflight(QWidget* parent, const std::vector<shell::PreflightProblem>& problems, bool othersLeft) {
  QDialog dialog(parent);
  dialog.setObjectName("preflightDialog");
  dialog.setWindowTitle(shell::ApplicationTitle);
  auto* layout = new QVBoxLayout(&dialog);
  auto* heading = new QLabel(
      othersLeft ? QCoreApplication::translate("PreflightDialog", "These files cannot be converted; the others can:")
                 : QCoreApplication::translate("PreflightDialog", "None of the files can be converted:"),
      &dialog);
  heading->setObjectName("heading");
  layout->addWidget(heading);

  auto* list = new QTreeWidget(&dialog);
  list->setObjectName("problemList");
  list->setHeaderLabels({QCoreApplication::translate("PreflightDialog", "File"),
                         QCoreApplication::translate("PreflightDialog", "Problem")});
  list->setRootIsDecorated(false);
  list->setSelectionMode(QAbstractItemView::NoSelection);
  list->setFocusPolicy(Qt::NoFocus);
  list->setTextElideMode(Qt::ElideMiddle);  // a long path loses its middle, the problem stays readable
  for (const shell::PreflightProblem& problem : problems) {
    const QString text = QString::fromStdString(problem.text);
    auto* item = new QTreeWidgetItem(list, {QString::fromStdString(problem.fileName), text});
    item->setToolTip(1, text);
  }
  // Needs the rows in place, as it measures them; the width it sets is read again for the dialog's
  // own width.
  list->resizeColumnToContents(0);
  list->header()->setSectionResizeMode(1, QHeaderView::Stretch);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  int widest = 0;
  for (const shell::PreflightProblem& problem : problems)
    widest = std::max(widest, list->fontMetrics().horizontalAdvance(QString::fromStdString(problem.text)));
  layout->addWidget(list);

  QDialogButtonBox* buttons = nullptr;
  if (othersLeft) {
    buttons = DialogButtons(&dialog, QT_TRANSLATE_NOOP("DialogButtons", "Convert the others"),
                            QT_TRANSLATE_NOOP("DialogButtons", "Cancel"));
  } else {
    // With nothing left to convert there is only a button that rejects, and as the default it also
    // answers Enter.
    buttons = new QDialogButtonBox(&dialog);
    QPushButton* cancel =
        buttons->addButton(QCoreApplication::translate("DialogButtons", "Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName("cancelButton");
    cancel->setDefault(true);
  }
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  // File column plus the widest problem plus 60 for the surroundings, capped at 900: 300 and 400
  // give 760, while 500 and 600 would give 1160 and end at 900.
  dialog.resize(std::min(list->columnWidth(0) + widest + 60, 900), dialog.sizeHint().height());
  return dialog.exec() == QDialog::Accepted && othersLeft;
}

}  // namespace zv::ui
