// The Output Options dialog's controls, their places, and the forwarding of
// the user's actions to the logic.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>

#include "profiles/HeadlessOutputOptionsView.h"
#include "profiles/OutputOptionsController.h"
#include "ui/DialogButtons.h"
#include "ui/OutputOptionsDialog.h"

namespace zv::ui {

using C = profiles::OptionControl;

namespace {

constexpr int DialogWidth = 660;
constexpr int Row = 30;  // distance between two rows of controls
constexpr int CaptionX = 10, ControlX = 104, ControlW = 226;

template <class T>
T* Named(T* widget, profiles::OptionControl control) {
  widget->setObjectName(profiles::ControlName(control));
  return widget;
}

}  // namespace

void QtOutputOptionsDialog::BuildControls() {
  setWindowTitle("Output Options");
  setFixedWidth(DialogWidth);

  auto caption = [this](C control, const char* text, int y) {
    auto* label = new QLabel(text, this);
    label->setGeometry(CaptionX, y, ControlX - CaptionX - 4, 24);
    captions_[static_cast<int>(control)] = label;
  };
  auto combo = [this, &caption](C control, const char* givenCaption, int x, int y, int width, bool typing) {
    if (givenCaption) caption(control, givenCaption, y);
    auto* box = Named(new QComboBox(this), control);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    // Lists that refuse typing still show texts that are no item ("N/A").
    box->lineEdit()->setReadOnly(!typing);
    // A long profile name shows its start, not its end.
    QLineEdit* edit = box->lineEdit();
    connect(edit, &QLineEdit::textChanged, edit, [edit] {
      if (edit->isReadOnly()) edit->setCursorPosition(0);
    });
    box->setGeometry(x, y, width, 24);
    controls_[static_cast<int>(control)] = box;
  };
  auto slider = [this](C control, int min, int max, int x, int y, int width) {
    auto* bar = Named(new QSlider(Qt::Horizontal, this), control);
    bar->setRange(min, max);
    bar->setGeometry(x, y, width, 24);
    controls_[static_cast<int>(control)] = bar;
  };
  auto label = [this](C control, int x, int y, int width) {
    auto* text = Named(new QLabel(this), control);
    text->setGeometry(x, y, width, 24);
    controls_[static_cast<int>(control)] = text;
  };
  auto radio = [this](C control, RadioGroup& group, const char* title, QRect geometry) {
    group.box = Named(new QGroupBox(title, this), control);
    group.box->setGeometry(geometry);
    new QHBoxLayout(group.box);
    group.buttons = new QButtonGroup(group.box);
    controls_[static_cast<int>(control)] = group.box;
  };
  auto check = [this](C control, const char* text, QRect geometry) {
    auto* box = Named(new QCheckBox(text, this), control);
    box->setGeometry(geometry);
    controls_[static_cast<int>(control)] = box;
  };

  // The category tool bar.
  categories_ = new QButtonGroup(this);
  categories_->setExclusive(true);
  int x = 6;
  for (const profiles::Category& category : profiles::Categories) {
    auto* button = Named(new QToolButton(this), category.button);
    button->setText(category.caption);
    button->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setGeometry(x, 6, 106, 40);
    x += 108;
    categories_->addButton(button, category.tag);
    controls_[static_cast<int>(category.button)] = button;
  }

  // Profile and video settings on the left.
  int y = 58;
  combo(C::Profile, "Profile:", ControlX, y, ControlW, false);
  combo(C::Quality, "Quality:", ControlX, y += Row, ControlW, false);
  combo(C::VideoCodec, "Video Codec:", ControlX, y += Row, ControlW, false);
  combo(C::FrameSize, "Frame Size:", ControlX, y += Row, ControlW, false);
  combo(C::FrameRate, "Frame Rate:", ControlX, y += Row, ControlW, false);
  caption(C::VideoBitrate, "Video Bitrate:", y += Row);
  slider(C::VideoBitrate, 16, 5000, ControlX, y, 150);
  label(C::VideoBitrateLabel, ControlX + 156, y, 70);
  check(C::KeepAspect, "Keep Aspect Ratio", QRect(ControlX, y += Row, ControlW, 24));
  radio(C::AspectRatio, aspect_, "Aspect Ratio", QRect(CaptionX, y += Row, ControlX + ControlW - CaptionX, 52));

  // The source preview on the right: the picture, its time, the scrubber.
  auto* panel = new QWidget(this);
  panel->setObjectName("previewPanel");
  panel->setGeometry(344, 58, 306, 246);
  panel->setAutoFillBackground(true);
  QPalette black = panel->palette();
  black.setColor(QPalette::Window, Qt::black);
  black.setColor(QPalette::WindowText, Qt::white);
  panel->setPalette(black);
  preview_ = Named(new PreviewCanvas(panel, QSize(306, 226)), C::PreviewImage);
  preview_->move(0, 0);
  controls_[static_cast<int>(C::PreviewImage)] = preview_;
  auto* pts = Named(new QLabel("0.000 sec ", panel), C::PreviewTime);
  pts->setGeometry(0, 226, 306, 20);
  pts->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  controls_[static_cast<int>(C::PreviewTime)] = pts;
  slider(C::Scrubber, 0, 10, 344, 308, 306);
  Slider(C::Scrubber)->setTickPosition(QSlider::TicksAbove);
  Slider(C::Scrubber)->setFixedHeight(30);

  // The buttons at the foot of the compact dialog.
  auto* advanced = Named(new QToolButton(this), C::Advanced);
  advanced->setText("Advanced");
  advanced->setCheckable(true);
  advanced->setGeometry(CaptionX, 350, 110, 28);
  controls_[static_cast<int>(C::Advanced)] = advanced;
  QDialogButtonBox* buttons = DialogButtons(this, "OK", "Cancel");
  buttons->setGeometry(DialogWidth - 210, 350, 200, 28);
  ok_ = OkButton(buttons);
  cancel_ = CancelButton(buttons);

  // The advanced panel: audio, volume, TV type.
  y = 396;
  combo(C::AudioCodec, "Audio Codec:", ControlX, y, ControlW, false);
  combo(C::SampleRate, "Sample Rate:", ControlX, y += Row, ControlW, true);
  combo(C::Channels, "Channels:", ControlX, y += Row, ControlW, true);
  caption(C::AudioBitrate, "Audio Bitrate:", y += Row);
  slider(C::AudioBitrate, 16, 448, ControlX, y, 150);
  label(C::AudioBitrateLabel, ControlX + 156, y, 70);
  check(C::AdjustVolume, "Change Volume", QRect(344, 396, 300, 24));
  slider(C::Volume, 0, 512, 344, 426, 200);
  label(C::VolumeLabel, 550, 426, 100);
  radio(C::Norm, norm_, "TV Type", QRect(344, 460, 306, 52));
  setFixedHeight(profiles::CompactHeight);
}

void QtOutputOptionsDialog::Connect() {
  for (C list :
       {C::Profile, C::Quality, C::VideoCodec, C::FrameSize, C::FrameRate, C::AudioCodec, C::SampleRate, C::Channels}) {
    QComboBox* box = Combo(list);
    connect(box, &QComboBox::textActivated, this, [this, list](const QString& text) {
      Forward([&](profiles::OutputOptionsController& form) { form.ListTextChanged(list, text.toStdString()); });
    });
    connect(box->lineEdit(), &QLineEdit::textEdited, this, [this, list](const QString& text) {
      Forward([&](profiles::OutputOptionsController& form) { form.ListTextChanged(list, text.toStdString()); });
    });
  }
  for (C bar : {C::VideoBitrate, C::AudioBitrate, C::Volume})
    connect(Slider(bar), &QSlider::valueChanged, this, [this, bar](int value) {
      Forward([&](profiles::OutputOptionsController& form) { form.TrackBarChanged(bar, value); });
    });
  // Every move of the scrubber, the logic's own included.
  connect(Slider(C::Scrubber), &QSlider::valueChanged, this,
          [this] { Forward([](profiles::OutputOptionsController& form) { form.ScrubberMoved(); }); });
  connect(categories_, &QButtonGroup::idClicked, this,
          [this](int tag) { Forward([&](profiles::OutputOptionsController& form) { form.ButtonChoice(tag); }); });
  connect(static_cast<QToolButton*>(Control(C::Advanced)), &QToolButton::clicked, this,
          [this](bool down) { Forward([&](profiles::OutputOptionsController& form) { form.ToggleAdvanced(down); }); });
  connect(static_cast<QCheckBox*>(Control(C::AdjustVolume)), &QCheckBox::clicked, this,
          [this] { Forward([](profiles::OutputOptionsController& form) { form.AdjustVolumeToggled(); }); });
  preview_->onClick = [this] { Forward([](profiles::OutputOptionsController& form) { form.PreviewClicked(); }); };
  connect(ok_, &QAbstractButton::clicked, this, [this] {
    bool built = false;
    Forward([&](profiles::OutputOptionsController& form) {
      form.Accept();
      built = true;
    });
    // Options that could not be built add no job: the dialog stays.
    if (built) accept();
  });
  connect(cancel_, &QAbstractButton::clicked, this, &QDialog::reject);
}

}  // namespace zv::ui
