// The Output Options dialog's window: the view operations the logic uses.
#include "OptionsDialog.h"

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

#include "BitmapImage.h"
#include "Guard.h"
#include "OptionsU.h"

namespace zv::ui {

using C = TOptionControl;

// Pictures are drawn into an image of the widget's own size, and painting only copies that image.
// The fixed size keeps the two equal, so the canvas covers the whole widget and Qt need not erase
// the background first. A new QImage holds undefined pixels, hence the fill.
TPreviewArea::TPreviewArea(QWidget* AParent, QSize ASize) : QWidget(AParent), FCanvas(ASize, QImage::Format_RGB32) {
  setFixedSize(ASize);
  setAttribute(Qt::WA_OpaquePaintEvent);
  FCanvas.fill(Qt::black);
}

void TPreviewArea::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, FCanvas);
}

void TPreviewArea::mousePressEvent(QMouseEvent*) {
  if (OnClick) OnClick();
}

TQtOptionsDialog::TQtOptionsDialog(QWidget* AParent) : QDialog(AParent) {
  setObjectName("frmOption");
  BuildControls();
  Connect();
}

// FForm is set only while ShowModal runs. Signals from the controls outside that time, for example
// while the dialog is being filled beforehand, go nowhere.
void TQtOptionsDialog::Forward(const std::function<void(TfrmOption&)>& AAction) {
  if (!FForm) return;
  TfrmOption& form = *FForm;
  Guarded([&] { AAction(form); });
}

// The cast gives null for a missing control or one of another type. The list methods rely on this:
// they try a combo box, then a radio group, and otherwise do nothing.
QComboBox* TQtOptionsDialog::Combo(TOptionControl AList) const { return qobject_cast<QComboBox*>(Control(AList)); }

TQtOptionsDialog::TRadioGroup* TQtOptionsDialog::Radio(TOptionControl AList) {
  return AList == C::grpAspectRatio ? &FAspect : AList == C::grpNorm ? &FNorm : nullptr;
}

QSlider* TQtOptionsDialog::Slider(TOptionControl ATrackBar) const {
  return qobject_cast<QSlider*>(Control(ATrackBar));
}

void TQtOptionsDialog::SetChecked(TOptionControl ACheckBox, bool AChecked) {
  if (auto* box = qobject_cast<QCheckBox*>(Control(ACheckBox))) {
    // Blocks the box's signals so that a value set by the logic does not come back to it as a
    // user's change. The other setters with a blocker do it for the same reason.
    const QSignalBlocker blocker(box);
    box->setChecked(AChecked);
  }
}

// The form must be known before exec(), whose event loop delivers the user's actions, and is
// forgotten afterwards because the dialog does not own it.
bool TQtOptionsDialog::ShowModal(TfrmOption& ADialog) {
  FForm = &ADialog;
  const bool ok = exec() == QDialog::Accepted;
  FForm = nullptr;
  return ok;
}

// Accepting and rejecting both end here. FormClose runs first; QDialog::done() then hides the
// dialog, which brings hideEvent and FormHide. Both come before exec() returns, so FForm is still
// set.
void TQtOptionsDialog::done(int AResult) {
  Forward([](TfrmOption& AForm) { AForm.FormClose(); });
  QDialog::done(AResult);
}

void TQtOptionsDialog::hideEvent(QHideEvent* AEvent) {
  Forward([](TfrmOption& AForm) { AForm.FormHide(); });
  QDialog::hideEvent(AEvent);
}

void TQtOptionsDialog::ClearItems(TOptionControl AList) {
  if (QComboBox* box = Combo(AList)) {
    const QSignalBlocker blocker(box);
    box->clear();
  } else if (TRadioGroup* group = Radio(AList)) {
    // buttons() returns a copy of the list, so removing buttons inside the loop is fine. Deleting
    // a button also takes it out of the box's layout.
    for (QAbstractButton* button : group->Buttons->buttons()) {
      group->Buttons->removeButton(button);
      delete button;
    }
  }
}

void TQtOptionsDialog::AddItem(TOptionControl AList, const std::string& AText) {
  if (QComboBox* box = Combo(AList)) {
    const QSignalBlocker blocker(box);
    // Qt selects the first item added to an empty combo box and overwrites the edit text with it.
    // The text is therefore saved here and put back after the selection is cleared.
    const QString text = box->currentText();
    box->addItem(QString::fromStdString(AText));
    // Adding an item to an empty list must not select it.
    if (box->count() == 1) {
      box->setCurrentIndex(-1);
      box->setEditText(text);
    }
  } else if (TRadioGroup* group = Radio(AList)) {
    auto* button = new QRadioButton(QString::fromStdString(AText), group->Box);
    // The id is the number of buttons already in the group, so the ids run 0, 1, 2 and equal the
    // item index. The other radio methods depend on that.
    group->Buttons->addButton(button, static_cast<int>(group->Buttons->buttons().size()));
    group->Box->layout()->addWidget(button);
  }
}

void TQtOptionsDialog::ReplaceItem(TOptionControl AList, int AIndex, const std::string& AText) {
  if (QComboBox* box = Combo(AList)) {
    const QSignalBlocker blocker(box);
    box->setItemText(AIndex, QString::fromStdString(AText));
  } else if (TRadioGroup* group = Radio(AList)) {
    if (QAbstractButton* button = group->Buttons->button(AIndex)) button->setText(QString::fromStdString(AText));
  }
}

// A text that is not in a combo box becomes free text, if the box is editable. In a radio group an
// unknown text changes nothing.
void TQtOptionsDialog::SetText(TOptionControl AList, const std::string& AText) {
  const QString text = QString::fromStdString(AText);
  if (QComboBox* box = Combo(AList)) {
    const QSignalBlocker blocker(box);
    const int index = box->findText(text, Qt::MatchExactly);
    box->setCurrentIndex(index);
    // Must follow setCurrentIndex(), because index -1 clears the edit text.
    if (index < 0) box->setEditText(text);
  } else if (TRadioGroup* group = Radio(AList)) {
    for (QAbstractButton* button : group->Buttons->buttons())
      if (button->text() == text) SetItemIndex(AList, group->Buttons->id(button));
  }
}

// An index without a button, such as -1, leaves the radio group with nothing checked.
void TQtOptionsDialog::SetItemIndex(TOptionControl AList, int AIndex) {
  if (QComboBox* box = Combo(AList)) {
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(AIndex);
  } else if (TRadioGroup* group = Radio(AList)) {
    if (QAbstractButton* button = group->Buttons->button(AIndex)) {
      button->setChecked(true);
    } else if (QAbstractButton* checked = group->Buttons->checkedButton()) {
      // No item: an exclusive group must let go of its checked button first.
      group->Buttons->setExclusive(false);
      checked->setChecked(false);
      group->Buttons->setExclusive(true);
    }
  }
}

// Both kinds of list report -1 when nothing is selected, the same value as for a control that is
// not a list.
int TQtOptionsDialog::ItemIndex(TOptionControl AList) {
  if (QComboBox* box = Combo(AList)) return box->currentIndex();
  if (TRadioGroup* group = Radio(AList)) return group->Buttons->checkedId();
  return -1;
}

void TQtOptionsDialog::SetVisible(TOptionControl AControl, bool AVisible) {
  if (QWidget* widget = Control(AControl)) widget->setVisible(AVisible);
  // FCaptions is indexed by the control's number and is null for controls without a separate
  // caption.
  if (QLabel* caption = FCaptions[static_cast<int>(AControl)]) caption->setVisible(AVisible);
}

void TQtOptionsDialog::SetEnabled(TOptionControl AControl, bool AEnabled) {
  if (QWidget* widget = Control(AControl)) widget->setEnabled(AEnabled);
  if (QLabel* caption = FCaptions[static_cast<int>(AControl)]) caption->setEnabled(AEnabled);
}

void TQtOptionsDialog::SetPosition(TOptionControl ATrackBar, int APosition) {
  if (QSlider* slider = Slider(ATrackBar)) {
    const QSignalBlocker blocker(slider);
    slider->setValue(APosition);
  }
}

void TQtOptionsDialog::SetLabel(TOptionControl ALabel, const std::string& AText) {
  if (auto* label = qobject_cast<QLabel*>(Control(ALabel))) label->setText(QString::fromStdString(AText));
}

void TQtOptionsDialog::SetPressed(TOptionControl AButton, bool APressed) {
  if (auto* button = qobject_cast<QAbstractButton*>(Control(AButton))) {
    // Only a checkable button can stay pressed; on others setChecked() has no effect.
    const QSignalBlocker blocker(button);
    button->setChecked(APressed);
  }
}

void TQtOptionsDialog::SetHeight(int AHeight) { setFixedHeight(AHeight); }

bool TQtOptionsDialog::Checked(TOptionControl ACheckBox) {
  // Casts to the common button class, so it also reads the state set by SetPressed. A missing
  // control counts as unchecked.
  auto* box = qobject_cast<QAbstractButton*>(Control(ACheckBox));
  return box && box->isChecked();
}

std::string TQtOptionsDialog::PickFolder(const std::string& ATitle, const std::string& ARoot, const std::string& APath) {
  // ARoot is used only when there is no path yet. Cancelling returns an empty string.
  const std::string start = APath.empty() ? ARoot : APath;
  return QFileDialog::getExistingDirectory(this, QString::fromStdString(ATitle), QString::fromStdString(start),
                                           QFileDialog::ShowDirsOnly)
      .toStdString();
}

void TQtOptionsDialog::FillPreviewBlack() {
  FPreview->Canvas().fill(Qt::black);
  FPreview->update();
}

TRect TQtOptionsDialog::PreviewArea() { return {0, 0, FPreview->width(), FPreview->height()}; }

// Draws into the canvas, not onto the widget, so the picture survives later repaints. It is scaled
// to fill ARect, and whatever lies outside ARect stays from before; FillPreviewBlack clears it.
void TQtOptionsDialog::DrawPreview(const TBitmap& ABitmap, const TRect& ARect) {
  QPainter painter(&FPreview->Canvas());
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  painter.drawImage(QRect(ARect.Left, ARect.Top, ARect.Width(), ARect.Height()), BitmapImage(ABitmap));
  painter.end();
  ++FPicturesDrawn;
  FPreview->update();
}

// The scrubber reports every move, the logic's own included.
void TQtOptionsDialog::SetScrubberPosition(int APosition) { Slider(C::trcPreview)->setValue(APosition); }

// Lowering the maximum below the current position makes Qt pull the position down, and with no
// blocker here that move is reported too.
void TQtOptionsDialog::SetScrubberMax(int AMax) { Slider(C::trcPreview)->setMaximum(AMax); }

void TQtOptionsDialog::SetScrubberTickFrequency(int AFrequency) { Slider(C::trcPreview)->setTickInterval(AFrequency); }

void TQtOptionsDialog::SetScrubberPageSize(int APageSize) { Slider(C::trcPreview)->setPageStep(APageSize); }

void TQtOptionsDialog::SetScrubberSliderVisible(bool AVisible) {
  QSlider* slider = Slider(C::trcPreview);
  // The property records the state, while the style sheet makes only the handle transparent. The
  // slider itself stays visible and keeps its value.
  slider->setProperty("sliderVisible", AVisible);
  slider->setStyleSheet(AVisible ? QString() : QString("QSlider::handle:horizontal { background: transparent; }"));
}

int TQtOptionsDialog::ScrubberPosition() { return Slider(C::trcPreview)->value(); }

int TQtOptionsDialog::ScrubberMax() { return Slider(C::trcPreview)->maximum(); }

}  // namespace zv::ui
