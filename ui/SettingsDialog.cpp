// The program settings dialog.
#include "ui/SettingsDialog.h"
#include "ui/DialogButtons.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtMath>
#include <algorithm>
#include <memory>

namespace zv::ui {
namespace {

// The enumerator's value is the slot in checks_ and groups_, so it must stay below
// SettingsControlCount.
int Index(shell::SettingsControl control) { return static_cast<int>(control); }

constexpr QSize LeastSize(380, 330);

}  // namespace

// Builds the widgets from the shell::SettingsControls table, in its order. A control fills its
// slot in either checks_ or groups_; the slot in the other array stays null, which the getters and
// setters below test for.
QtSettingsDialog::QtSettingsDialog(QWidget* parent) : QDialog(parent), pages_(new QTabWidget(this)) {
  setObjectName("settingsDialog");
  setWindowTitle(QCoreApplication::translate("Settings", shell::SettingsCaption));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pages_);
  // Every page's tab in sight: the dialog grows to hold them all.
  pages_->setUsesScrollButtons(false);

  auto page = [this](const char* givenTitle) {
    const QString title = QCoreApplication::translate("Settings", givenTitle);
    // Controls of one page share a tab, found by its translated title; a title not met before adds
    // a tab, so tabs stand in order of first use.
    for (int i = 0; i < pages_->count(); ++i)
      if (pages_->tabText(i) == title) return pages_->widget(i);
    auto* widget = new QWidget(pages_);
    new QVBoxLayout(widget);
    pages_->addTab(widget, title);
    return widget;
  };
  for (const shell::SettingsControlInfo& info : shell::SettingsControls) {
    QWidget* host = page(info.page);
    if (info.isCheckBox) {
      auto* box = new QCheckBox(QCoreApplication::translate("Settings", info.caption), host);
      box->setObjectName(info.name);
      // "Join Multiple Files" is never shown.
      box->setVisible(info.control != shell::SettingsControl::JoinFiles);
      host->layout()->addWidget(box);
      // Stored even for the box that is not shown, so Checked and SetChecked work on it too.
      checks_[Index(info.control)] = box;
      continue;
    }
    auto* group = new QGroupBox(QCoreApplication::translate("Settings", info.caption), host);
    group->setObjectName(info.name);
    auto* column = new QVBoxLayout(group);
    auto* buttons = new QButtonGroup(group);
    int id = 0;
    for (const char* item : shell::RadioItems(info.control)) {
      auto* button = new QRadioButton(QCoreApplication::translate("Settings", item), group);
      // Ids count from 0 in the order of RadioItems, so the checked id is also the item's index:
      // the third item has id 2.
      buttons->addButton(button, id++);
      column->addWidget(button);
    }
    host->layout()->addWidget(group);
    groups_[Index(info.control)] = buttons;
  }
  // Only once all controls are in: a stretch added earlier would push later controls to the bottom
  // of the page.
  for (int i = 0; i < pages_->count(); ++i) static_cast<QVBoxLayout*>(pages_->widget(i)->layout())->addStretch();

  // Read-only text rather than a label: a long folder name wraps anywhere
  // instead of running off the dialog.
  notice_ = new QTextEdit(this);
  notice_->setObjectName("notice");
  notice_->setReadOnly(true);
  notice_->setFocusPolicy(Qt::NoFocus);
  notice_->setFrameShape(QFrame::NoFrame);
  notice_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  notice_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  notice_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // The pages and buttons set the width; the notice wraps to it.
  notice_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  notice_->viewport()->setAutoFillBackground(false);
  QPalette palette = notice_->palette();
  palette.setColor(QPalette::Text, QColor(0xb0, 0x00, 0x20));
  notice_->setPalette(palette);
  notice_->hide();
  layout->addWidget(notice_);

  QDialogButtonBox* buttons = DialogButtons(this, QT_TRANSLATE_NOOP("DialogButtons", "OK"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
  FixSize();
}

// The width is settled first because the notice's height depends on it. With a size hint 420 wide,
// margins of 11 on each side and no frame, the text is wrapped at 420 - 22 = 398 and the notice
// made as tall as the result.
void QtSettingsDialog::FixSize() {
  const int width = std::max(LeastSize.width(), sizeHint().width());
  // isHidden tells whether the notice itself was hidden; isVisible would also be false while the
  // dialog is closed, and a notice set before showing would not be measured.
  if (!notice_->isHidden()) {
    // As tall as its lines wrapped to the dialog's width: nothing to scroll.
    // Measured on a copy: the box lays its own document out at its own width.
    const QMargins margins = layout()->contentsMargins();
    const int frame = 2 * notice_->frameWidth();
    const std::unique_ptr<QTextDocument> text(notice_->document()->clone());
    text->setTextWidth(width - margins.left() - margins.right() - frame);
    notice_->setFixedHeight(qCeil(text->size().height()) + frame);
  }
  // Lets the layout take in the notice's new height before sizeHint is read for the dialog's.
  layout()->activate();
  setFixedSize(width, std::max(LeastSize.height(), sizeHint().height()));
}

// Texts that change (a longer language, a larger font) may ask for more room.
bool QtSettingsDialog::event(QEvent* event) {
  // The base class goes first, so the size is worked out after its own handling of the request.
  const bool handled = QDialog::event(event);
  if (event->type() == QEvent::LayoutRequest) FixSize();
  return handled;
}

void QtSettingsDialog::SetNotice(const std::string& text) {
  notice_->setPlainText(QString::fromStdString(text));
  // Before FixSize, which counts the notice only when it is not hidden; an empty text thus gives
  // its room back.
  notice_->setVisible(!text.empty());
  FixSize();
}

bool QtSettingsDialog::Checked(shell::SettingsControl checkBox) {
  QAbstractButton* box = checks_[Index(checkBox)];
  // False for a radio group, which has no box in its slot.
  return box && box->isChecked();
}

void QtSettingsDialog::SetChecked(shell::SettingsControl checkBox, bool checked) {
  if (QAbstractButton* box = checks_[Index(checkBox)]) box->setChecked(checked);
}

int QtSettingsDialog::ItemIndex(shell::SettingsControl radioGroup) {
  QButtonGroup* group = groups_[Index(radioGroup)];
  // -1 stands both for a control that is no radio group and for a group with nothing chosen.
  return group ? group->checkedId() : -1;
}

void QtSettingsDialog::SetItemIndex(shell::SettingsControl radioGroup, int index) {
  QButtonGroup* group = groups_[Index(radioGroup)];
  if (!group) return;
  // An index without a button, such as -1, leaves the present choice as it is.
  if (QAbstractButton* button = group->button(index)) button->setChecked(true);
}

bool QtSettingsDialog::ShowModal() {
  // The same dialog is shown again each time, so it would otherwise open on the page last used.
  pages_->setCurrentIndex(0);
  return exec() == QDialog::Accepted;
}

}  // namespace zv::ui
