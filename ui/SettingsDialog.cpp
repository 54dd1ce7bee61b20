// The program settings dialog.
#include "SettingsDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QTextDocument>
#include <QTextEdit>
#include <QtMath>
#include <memory>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zv::ui {
namespace {

int Index(TSettingsControl AControl) { return static_cast<int>(AControl); }

}  // namespace

TQtSettingsDialog::TQtSettingsDialog(QWidget* AParent) : QDialog(AParent), FPages(new QTabWidget(this)) {
  setObjectName("frmSettings");
  setWindowTitle(SettingsCaption);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FPages);

  auto page = [this](const char* ATitle) {
    for (int i = 0; i < FPages->count(); ++i)
      if (FPages->tabText(i) == ATitle) return FPages->widget(i);
    auto* widget = new QWidget(FPages);
    new QVBoxLayout(widget);
    FPages->addTab(widget, ATitle);
    return widget;
  };
  for (const TSettingsControlInfo& info : SettingsControls) {
    QWidget* host = page(info.Page);
    if (info.IsCheckBox) {
      auto* box = new QCheckBox(info.Caption, host);
      box->setObjectName(info.Name);
      // "Join Multiple Files" is never shown.
      box->setVisible(info.Control != TSettingsControl::JoinFiles);
      host->layout()->addWidget(box);
      FChecks[Index(info.Control)] = box;
      continue;
    }
    auto* group = new QGroupBox(info.Caption, host);
    group->setObjectName(info.Name);
    auto* column = new QVBoxLayout(group);
    auto* buttons = new QButtonGroup(group);
    const bool logLevel = info.Control == TSettingsControl::LogLevel;
    const int count = logLevel ? static_cast<int>(std::size(LogLevelItems)) : static_cast<int>(std::size(ThreadPriorityItems));
    for (int i = 0; i < count; ++i) {
      auto* button = new QRadioButton(logLevel ? LogLevelItems[i] : ThreadPriorityItems[i], group);
      buttons->addButton(button, i);
      column->addWidget(button);
    }
    host->layout()->addWidget(group);
    FGroups[Index(info.Control)] = buttons;
  }
  for (int i = 0; i < FPages->count(); ++i)
    static_cast<QVBoxLayout*>(FPages->widget(i)->layout())->addStretch();

  // Read-only text rather than a label: a long folder name wraps anywhere
  // instead of running off the dialog.
  FNotice = new QTextEdit(this);
  FNotice->setObjectName("txtNotice");
  FNotice->setReadOnly(true);
  FNotice->setFocusPolicy(Qt::NoFocus);
  FNotice->setFrameShape(QFrame::NoFrame);
  FNotice->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FNotice->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FNotice->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  FNotice->viewport()->setAutoFillBackground(false);
  QPalette palette = FNotice->palette();
  palette.setColor(QPalette::Text, QColor(0xb0, 0x00, 0x20));
  FNotice->setPalette(palette);
  FNotice->hide();
  layout->addWidget(FNotice);

  auto* buttons = new QHBoxLayout;
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("btnOK");
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  buttons->addStretch();
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  FixSize();
}

void TQtSettingsDialog::FixSize() {
  if (FWidth == 0) FWidth = sizeHint().expandedTo(QSize(380, 330)).width();
  if (!FNotice->isHidden()) {
    // As tall as its lines wrapped to the dialog's width: nothing to scroll.
    // Measured on a copy: the box lays its own document out at its own width.
    const QMargins margins = layout()->contentsMargins();
    const int frame = 2 * FNotice->frameWidth();
    const std::unique_ptr<QTextDocument> text(FNotice->document()->clone());
    text->setTextWidth(FWidth - margins.left() - margins.right() - frame);
    FNotice->setFixedHeight(qCeil(text->size().height()) + frame);
  }
  layout()->invalidate();
  setFixedSize(FWidth, qMax(330, sizeHint().height()));
}

void TQtSettingsDialog::SetNotice(const std::string& AText) {
  FNotice->setPlainText(QString::fromStdString(AText));
  FNotice->setVisible(!AText.empty());
  FixSize();
}

bool TQtSettingsDialog::Checked(TSettingsControl ACheckBox) {
  QAbstractButton* box = FChecks[Index(ACheckBox)];
  return box && box->isChecked();
}

void TQtSettingsDialog::SetChecked(TSettingsControl ACheckBox, bool AChecked) {
  if (QAbstractButton* box = FChecks[Index(ACheckBox)]) box->setChecked(AChecked);
}

int TQtSettingsDialog::ItemIndex(TSettingsControl ARadioGroup) {
  QButtonGroup* group = FGroups[Index(ARadioGroup)];
  return group ? group->checkedId() : -1;
}

void TQtSettingsDialog::SetItemIndex(TSettingsControl ARadioGroup, int AIndex) {
  QButtonGroup* group = FGroups[Index(ARadioGroup)];
  if (!group) return;
  if (QAbstractButton* button = group->button(AIndex)) button->setChecked(true);
}

bool TQtSettingsDialog::ShowModal() {
  FPages->setCurrentIndex(0);
  return exec() == QDialog::Accepted;
}

}  // namespace zv::ui
