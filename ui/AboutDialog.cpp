// The About box.
#include "AboutDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "Guard.h"
#include "ProcessEntry.h"

namespace zv::ui {

TQtAboutDialog::TQtAboutDialog(QWidget* AParent) : QDialog(AParent) {
  setObjectName("frmAbout");
  setWindowTitle(QString("About ") + ApplicationTitle);
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(ApplicationTitle, this);
  QFont big = title->font();
  big.setPointSize(big.pointSize() + 6);
  big.setBold(true);
  title->setFont(big);
  layout->addWidget(title);
  const char* names[] = {"lblVersion", "lblRights", "lblNotice", "lblHomePage", "lblContact"};
  for (int i = 0; i < 5; ++i) {
    FLabels[i] = new QLabel(this);
    FLabels[i]->setObjectName(names[i]);
    layout->addWidget(FLabels[i]);
  }
  for (TAboutLabel link : {TAboutLabel::HomePage, TAboutLabel::Contact}) {
    QLabel* label = FLabels[static_cast<int>(link)];
    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    connect(label, &QLabel::linkActivated, this, [this, link] {
      if (!FAbout) return;
      Guarded([&] { link == TAboutLabel::HomePage ? FAbout->HomePageClick() : FAbout->ContactClick(); });
    });
  }
  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("btnOK");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addStretch();
  buttons->addWidget(ok);
  layout->addLayout(buttons);
}

void TQtAboutDialog::SetLabel(TAboutLabel ALabel, const std::string& AText) {
  QLabel* label = FLabels[static_cast<int>(ALabel)];
  const QString text = QString::fromStdString(AText);
  if (ALabel == TAboutLabel::HomePage || ALabel == TAboutLabel::Contact)
    label->setText("<a href=\"link\">" + text.toHtmlEscaped() + "</a>");
  else
    label->setText(text);
}

void TQtAboutDialog::ShowModal(TfrmAbout& AAbout) {
  FAbout = &AAbout;
  exec();
  FAbout = nullptr;
}

}  // namespace zv::ui
