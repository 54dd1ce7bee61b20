// The Output Options dialog's window: the view operations the logic uses.
#include "ui/OutputOptionsDialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include "profiles/OutputOptionsController.h"
#include "ui/BitmapImage.h"
#include "ui/ExceptionGuard.h"

namespace zv::ui {

using C = profiles::OptionControl;

// The fixed size matches the canvas, so painting at 0, 0 covers the whole widget. That is what
// permits the opaque attribute, with which Qt no longer erases the background. A new QImage holds
// undefined pixels, hence the fill.
PreviewCanvas::PreviewCanvas(QWidget* parent, QSize size) : QWidget(parent), canvas_(size, QImage::Format_RGB32) {
  setFixedSize(size);
  setAttribute(Qt::WA_OpaquePaintEvent);
  canvas_.fill(Qt::black);
}

// Copies the kept canvas, so an exposed window can be repainted without asking the logic for the
// picture again.
void PreviewCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, canvas_);
}

void PreviewCanvas::mousePressEvent(QMouseEvent*) {
  // Calling an empty std::function would throw, so a click without a handler is ignored.
  if (onClick) onClick();
}

QtOutputOptionsDialog::QtOutputOptionsDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("outputOptionsDialog");
  // The controls must exist before their signals are connected. form_ is still null here, so
  // anything forwarded during construction is dropped.
  BuildControls();
  Connect();
}

// Outside ShowModal form_ is null and the action is dropped. This lets signals fire at any time
// without each handler testing for a controller.
void QtOutputOptionsDialog::Forward(const std::function<void(profiles::OutputOptionsController&)>& action) {
  if (!form_) return;
  profiles::OutputOptionsController& form = *form_;
  Guarded([&] { action(form); });
}

// Gives null for a missing control or one of another type; the list methods rely on this to fall
// through to the radio groups.
QComboBox* QtOutputOptionsDialog::Combo(profiles::OptionControl list) const {
  return qobject_cast<QComboBox*>(Control(list));
}

// Two controls are radio groups; any other yields null, so a list call on it does nothing.
QtOutputOptionsDialog::RadioGroup* QtOutputOptionsDialog::Radio(profiles::OptionControl list) {
  return list == C::AspectRatio ? &aspect_ : list == C::Norm ? &norm_ : nullptr;
}

QSlider* QtOutputOptionsDialog::Slider(profiles::OptionControl trackBar) const {
  return qobject_cast<QSlider*>(Control(trackBar));
}

void QtOutputOptionsDialog::SetChecked(profiles::OptionControl checkBox, bool checked) {
  if (auto* box = qobject_cast<QCheckBox*>(Control(checkBox))) {
    // Signals are held back so that a state set by the logic does not return to it as a user's
    // action. The other setters with a blocker do the same.
    const QSignalBlocker blocker(box);
    box->setChecked(checked);
  }
}

bool QtOutputOptionsDialog::ShowModal(profiles::OutputOptionsController& dialog) {
  // Set before exec() and cleared after it, so done() and hideEvent(), which run inside exec(),
  // still reach the controller.
  form_ = &dialog;
  const bool ok = exec() == QDialog::Accepted;
  form_ = nullptr;
  return ok;
}

// Accepting, rejecting and closing the window all pass through here. Close must be forwarded
// first: QDialog::done hides the dialog, so the controller hears Close and then Hide.
void QtOutputOptionsDialog::done(int result) {
  Forward([](profiles::OutputOptionsController& form) { form.Close(); });
  QDialog::done(result);
}

// A window system may also send this on minimising, so Hide can arrive without a Close before it.
void QtOutputOptionsDialog::hideEvent(QHideEvent* event) {
  Forward([](profiles::OutputOptionsController& form) { form.Hide(); });
  QDialog::hideEvent(event);
}

void QtOutputOptionsDialog::ClearItems(profiles::OptionControl list) {
  if (QComboBox* box = Combo(list)) {
    const QSignalBlocker blocker(box);
    box->clear();
  } else if (RadioGroup* group = Radio(list)) {
    // buttons() returns a list of its own, so removing from the group does not disturb the loop.
    // Deleting a button also takes it out of the box's layout.
    for (QAbstractButton* button : group->buttons->buttons()) {
      group->buttons->removeButton(button);
      delete button;
    }
  }
}

void QtOutputOptionsDialog::AddItem(profiles::OptionControl list, const std::string& givenText) {
  if (QComboBox* box = Combo(list)) {
    const QSignalBlocker blocker(box);
    // Read before addItem, because Qt selects the first item of an empty box and shows its text. A
    // box showing "N/A" would switch to the new item; index -1 undoes the selection but empties
    // the edit, so the saved text is put back last.
    const QString text = box->currentText();
    box->addItem(QString::fromStdString(givenText));
    // Adding an item to an empty list must not select it.
    if (box->count() == 1) {
      box->setCurrentIndex(-1);
      box->setEditText(text);
    }
  } else if (RadioGroup* group = Radio(list)) {
    auto* button = new QRadioButton(QString::fromStdString(givenText), group->box);
    // The id is the count before adding, so buttons get 0, 1, 2 in order and an id equals the
    // item's index. ReplaceItem, SetItemIndex and ItemIndex depend on this; after ClearItems the
    // count restarts at 0.
    group->buttons->addButton(button, static_cast<int>(group->buttons->buttons().size()));
    group->box->layout()->addWidget(button);
  }
}

void QtOutputOptionsDialog::ReplaceItem(profiles::OptionControl list, int index, const std::string& text) {
  if (QComboBox* box = Combo(list)) {
    const QSignalBlocker blocker(box);
    box->setItemText(index, QString::fromStdString(text));
  } else if (RadioGroup* group = Radio(list)) {
    // An index without a button, such as 2 in a group of two, changes nothing.
    if (QAbstractButton* button = group->buttons->button(index)) button->setText(QString::fromStdString(text));
  }
}

void QtOutputOptionsDialog::SetText(profiles::OptionControl list, const std::string& givenText) {
  const QString text = QString::fromStdString(givenText);
  if (QComboBox* box = Combo(list)) {
    const QSignalBlocker blocker(box);
    const int index = box->findText(text, Qt::MatchExactly);
    // Without a match the index is -1, which clears the selection and the edit; the free text
    // therefore has to be set afterwards.
    box->setCurrentIndex(index);
    if (index < 0) box->setEditText(text);
  } else if (RadioGroup* group = Radio(list)) {
    // A text that matches no button leaves the current choice as it is, unlike a combo box, which
    // then shows the text without a selected item.
    for (QAbstractButton* button : group->buttons->buttons())
      if (button->text() == text) SetItemIndex(list, group->buttons->id(button));
  }
}

void QtOutputOptionsDialog::SetItemIndex(profiles::OptionControl list, int index) {
  if (QComboBox* box = Combo(list)) {
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(index);
  } else if (RadioGroup* group = Radio(list)) {
    if (QAbstractButton* button = group->buttons->button(index)) {
      button->setChecked(true);
    } else if (QAbstractButton* checked = group->buttons->checkedButton()) {
      // No item: an exclusive group must let go of its checked button first.
      group->buttons->setExclusive(false);
      checked->setChecked(false);
      // Restored at once, so that checking a button later releases the others again.
      group->buttons->setExclusive(true);
    }
  }
}

// -1 means no item for both kinds of list: a combo box showing free text, or a group with nothing
// checked. An unknown control gives the same result.
int QtOutputOptionsDialog::ItemIndex(profiles::OptionControl list) {
  if (QComboBox* box = Combo(list)) return box->currentIndex();
  if (RadioGroup* group = Radio(list)) return group->buttons->checkedId();
  return -1;
}

void QtOutputOptionsDialog::SetVisible(profiles::OptionControl control, bool visible) {
  if (QWidget* widget = Control(control)) widget->setVisible(visible);
  // Captions share the control's index; the entry is null for a control without one.
  if (QLabel* caption = captions_[static_cast<int>(control)]) caption->setVisible(visible);
}

void QtOutputOptionsDialog::SetEnabled(profiles::OptionControl control, bool enabled) {
  if (QWidget* widget = Control(control)) widget->setEnabled(enabled);
  if (QLabel* caption = captions_[static_cast<int>(control)]) caption->setEnabled(enabled);
}

void QtOutputOptionsDialog::SetPosition(profiles::OptionControl trackBar, int position) {
  if (QSlider* slider = Slider(trackBar)) {
    const QSignalBlocker blocker(slider);
    // Qt clamps the value to the slider's range, so a position of 600 on a slider ending at 512
    // becomes 512.
    slider->setValue(position);
  }
}

void QtOutputOptionsDialog::SetLabel(profiles::OptionControl givenLabel, const std::string& text) {
  if (auto* label = qobject_cast<QLabel*>(Control(givenLabel))) label->setText(QString::fromStdString(text));
}

void QtOutputOptionsDialog::SetPressed(profiles::OptionControl givenButton, bool pressed) {
  if (auto* button = qobject_cast<QAbstractButton*>(Control(givenButton))) {
    const QSignalBlocker blocker(button);
    button->setChecked(pressed);
  }
}

void QtOutputOptionsDialog::SetHeight(int height) {
  // Stored before FitSize, which must not go below it.
  leastHeight_ = height;
  // A height equal to CompactHeight still counts as compact; one pixel more shows both advanced
  // halves.
  const bool advanced = height > profiles::CompactHeight;
  advancedAudio_->setVisible(advanced);
  advancedVolume_->setVisible(advanced);
  // Showing or hiding the halves only marks the layout as outdated; activating it now lets FitSize
  // work with current sizes.
  layout()->activate();
  FitSize();
}

bool QtOutputOptionsDialog::Checked(profiles::OptionControl checkBox) {
  // Cast to the common button class, so checkable tool buttons can be asked as well; a control
  // that is no button counts as unchecked.
  auto* box = qobject_cast<QAbstractButton*>(Control(checkBox));
  return box && box->isChecked();
}

std::string QtOutputOptionsDialog::PickFolder(const std::string& title, const std::string& root,
                                              const std::string& path) {
  // The root is a fallback start folder, used when no path is given; it does not confine the
  // user's choice. Cancelling returns an empty string.
  const std::string start = path.empty() ? root : path;
  return QFileDialog::getExistingDirectory(this, QString::fromStdString(title), QString::fromStdString(start),
                                           QFileDialog::ShowDirsOnly)
      .toStdString();
}

void QtOutputOptionsDialog::FillPreviewBlack() {
  preview_->Canvas().fill(Qt::black);
  preview_->update();
}

// The origin is 0, 0 because DrawPreview paints in canvas coordinates, and the canvas has the
// widget's size.
profiles::Rect QtOutputOptionsDialog::PreviewArea() { return {0, 0, preview_->width(), preview_->height()}; }

void QtOutputOptionsDialog::DrawPreview(const engine::Bitmap& bitmap, const profiles::Rect& rect) {
  QPainter painter(&preview_->Canvas());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  // The bitmap is scaled to the rectangle, and pixels outside it keep their old content. A smaller
  // picture after a larger one needs FillPreviewBlack first, or the old edges remain.
  painter.drawImage(QRect(rect.left, rect.top, rect.Width(), rect.Height()), BitmapImage(bitmap));
  painter.end();
  ++picturesDrawn_;
  preview_->update();
}

// The scrubber reports every move, the logic's own included.
void QtOutputOptionsDialog::SetScrubberPosition(int position) { Slider(C::Scrubber)->setValue(position); }

// A maximum below the current position pulls the position down and reports the move: at 8, a new
// maximum of 5 gives 5 and a valueChanged signal.
void QtOutputOptionsDialog::SetScrubberMax(int max) { Slider(C::Scrubber)->setMaximum(max); }

void QtOutputOptionsDialog::SetScrubberTickFrequency(int frequency) { Slider(C::Scrubber)->setTickInterval(frequency); }

void QtOutputOptionsDialog::SetScrubberPageSize(int pageSize) { Slider(C::Scrubber)->setPageStep(pageSize); }

// Hides just the handle, so the groove and ticks stay and the slider keeps its value.
void QtOutputOptionsDialog::SetScrubberSliderVisible(bool visible) {
  QSlider* slider = Slider(C::Scrubber);
  slider->setProperty("sliderVisible", visible);
  // An empty style sheet removes the override and brings the normal handle back.
  slider->setStyleSheet(visible ? QString() : QString("QSlider::handle:horizontal { background: transparent; }"));
}

int QtOutputOptionsDialog::ScrubberPosition() { return Slider(C::Scrubber)->value(); }

int QtOutputOptionsDialog::ScrubberMax() { return Slider(C::Scrubber)->maximum(); }

}  // namespace zv::ui
