// The About box.
#include "ui/AboutDialog.h"
#include "ui/DialogButtons.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "shell/ProcessEntry.h"
#include "ui/ExceptionGuard.h"

namespace zv::ui {

// Builds a modal box of five text rows, two of them links, and lends it to a controller while it
// is open. SetLabel fills the rows by enum value. ShowModal holds the controller's address only
// while exec runs, so a link click reaches the controller only during that time.
QtAboutDialog::QtAboutDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("aboutDialog");
  setWindowTitle(QCoreApplication::translate("AboutDialog", "About %1").arg(shell::ApplicationTitle));
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(shell::ApplicationTitle, this);
  QFont big = title->font();
  big.setPointSize(big.pointSize() + 6);
  big.setBold(true);
  title->setFont(big);
  layout->addWidget(title);
  // A row's position must equal its shell::AboutLabel value, because SetLabel and the link loop
  // index labels_ by the cast enum.
  const char* names[] = {"version", "rights", "legalNotice", "homePage", "contact"};
  for (int i = 0; i < 5; ++i) {
    labels_[i] = new QLabel(this);
    labels_[i]->setObjectName(names[i]);
    layout->addWidget(labels_[i]);
  }
  for (shell::AboutLabel link : {shell::AboutLabel::HomePage, shell::AboutLabel::Contact}) {
    QLabel* label = labels_[static_cast<int>(link)];
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(label, &QLabel::linkActivated, this, [this, link] {
      if (!about_) return;
      Guarded([&] { link == shell::AboutLabel::HomePage ? about_->OpenHomePage() : about_->OpenContact(); });
    });
  }
  QDialogButtonBox* buttons = DialogButtons(this, QT_TRANSLATE_NOOP("DialogButtons", "OK"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}

void QtAboutDialog::SetLabel(shell::AboutLabel givenLabel, const std::string& givenText) {
  QLabel* label = labels_[static_cast<int>(givenLabel)];
  const QString text = QString::fromStdString(givenText);
  // The href is a fixed placeholder, as the click handler goes by which label was clicked.
  // Escaping keeps characters such as < and & visible instead of being read as markup.
  if (givenLabel == shell::AboutLabel::HomePage || givenLabel == shell::AboutLabel::Contact)
    label->setText("<a href=\"link\">" + text.toHtmlEscaped() + "</a>");
  else
    label->setText(text);
}

void QtAboutDialog::ShowModal(shell::AboutController& about) {
  about_ = &about;
  exec();
  about_ = nullptr;
}

}  // namespace zv::ui
