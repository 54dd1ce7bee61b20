// The Output Options dialog's controls, their layout, and the forwarding of
// the user's actions to the logic.
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "profiles/HeadlessOutputOptionsView.h"
#include "profiles/OutputOptionsController.h"
#include "ui/DialogButtons.h"
#include "ui/OutputOptionsDialog.h"

namespace zv::ui {

using C = profiles::OptionControl;

namespace {

// The least sizes: the dialog as it looked at the default font.
constexpr int DialogWidth = 660;
constexpr int CaptionWidth = 90, ValueWidth = 70, VolumeValueWidth = 100;
constexpr int RowHeight = 24, RadioGroupHeight = 52;
constexpr int CategoryHeight = 40;
constexpr QSize AdvancedSize(110, 28), PreviewSize(306, 226);

// A control the profile hides leaves its place empty, so the others stay put.
void KeepPlace(QWidget* widget) {
  QSizePolicy policy = widget->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  widget->setSizePolicy(policy);
}

// Set a widget's size policy before naming it: naming keeps its place.
template <class T>
T* Named(T* widget, profiles::OptionControl control) {
  widget->setObjectName(profiles::ControlName(control));
  KeepPlace(widget);
  return widget;
}

// Rows of caption and control; a track bar's value in a third column.
QGridLayout* ControlGrid(QVBoxLayout* column) {
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(6);
  grid->setColumnMinimumWidth(0, CaptionWidth);
  grid->setColumnMinimumWidth(2, ValueWidth);
  grid->setColumnStretch(1, 1);
  column->addLayout(grid);
  column->addStretch();
  return grid;
}

QVBoxLayout* Column(QWidget* host, const QMargins& margins) {
  auto* column = new QVBoxLayout(host);
  column->setContentsMargins(margins);
  return column;
}

}  // namespace

void QtOutputOptionsDialog::BuildControls() {
  setWindowTitle(QCoreApplication::translate("OutputOptions", "Output Options"));
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(6, 6, 6, 10);
  page->setSpacing(12);

  // Controls are made in the order Tab visits them; host and grid say where they go.
  QWidget* host = this;
  QGridLayout* grid = nullptr;
  int row = 0;
  auto caption = [&](C control, const char* text) {
    auto* label = new QLabel(QCoreApplication::translate("OutputOptions", text), host);
    KeepPlace(label);
    grid->addWidget(label, row, 0);
    captions_[static_cast<int>(control)] = label;
  };
  auto combo = [&](C control, const char* givenCaption, bool typing) {
    caption(control, givenCaption);
    auto* box = new QComboBox(host);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    // Long items (profile names) must not widen the dialog.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(8);
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Named(box, control);
    // Lists that refuse typing still show texts that are no item ("N/A").
    box->lineEdit()->setReadOnly(!typing);
    // A long profile name shows its start, not its end.
    QLineEdit* edit = box->lineEdit();
    connect(edit, &QLineEdit::textChanged, edit, [edit] {
      if (edit->isReadOnly()) edit->setCursorPosition(0);
    });
    grid->setRowMinimumHeight(row, RowHeight);
    grid->addWidget(box, row++, 1, 1, 2);
    controls_[static_cast<int>(control)] = box;
  };
  auto slider = [&](C control, int min, int max) {
    auto* bar = Named(new QSlider(Qt::Horizontal, host), control);
    bar->setRange(min, max);
    controls_[static_cast<int>(control)] = bar;
    return bar;
  };
  auto label = [&](C control, int leastWidth) {
    auto* text = Named(new QLabel(host), control);
    text->setMinimumWidth(leastWidth);
    controls_[static_cast<int>(control)] = text;
    return text;
  };
  // A track bar with its caption and its value.
  auto track = [&](C control, const char* givenCaption, int min, int max, C value) {
    caption(control, givenCaption);
    grid->setRowMinimumHeight(row, RowHeight);
    grid->addWidget(slider(control, min, max), row, 1);
    grid->addWidget(label(value, ValueWidth), row++, 2);
  };
  auto radio = [&](C control, RadioGroup& group, const char* title) {
    group.box = Named(new QGroupBox(QCoreApplication::translate("OutputOptions", title), host), control);
    new QHBoxLayout(group.box);
    group.buttons = new QButtonGroup(group.box);
    controls_[static_cast<int>(control)] = group.box;
    return group.box;
  };
  auto check = [&](C control, const char* text) {
    auto* box = Named(new QCheckBox(QCoreApplication::translate("OutputOptions", text), host), control);
    box->setMinimumHeight(RowHeight);
    controls_[static_cast<int>(control)] = box;
    return box;
  };

  // The category tool bar.
  auto* toolBar = new QHBoxLayout;
  toolBar->setSpacing(2);
  page->addLayout(toolBar);
  categories_ = new QButtonGroup(this);
  categories_->setExclusive(true);
  for (const profiles::Category& category : profiles::Categories) {
    auto* button = new QToolButton(this);
    button->setText(QCoreApplication::translate("OutputOptions", category.caption));
    button->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Least widths set by FitSize.
    button->setMinimumHeight(CategoryHeight);
    button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    Named(button, category.button);
    toolBar->addWidget(button, 1);
    categories_->addButton(button, category.tag);
    controls_[static_cast<int>(category.button)] = button;
  }

  // Two columns: video settings and the preview, the foot, then the
  // advanced panel (audio, volume, TV type), which only shows when asked for.
  auto* columns = new QGridLayout;
  columns->setContentsMargins(4, 0, 4, 0);
  columns->setHorizontalSpacing(14);
  columns->setVerticalSpacing(12);
  columns->setColumnStretch(0, 1);
  page->addLayout(columns);
  page->addStretch();

  auto* videoColumn = new QVBoxLayout;
  columns->addLayout(videoColumn, 0, 0);
  grid = videoGrid_ = ControlGrid(videoColumn);
  combo(C::Profile, QT_TRANSLATE_NOOP("OutputOptions", "Profile:"), false);
  combo(C::Quality, QT_TRANSLATE_NOOP("OutputOptions", "Quality:"), false);
  combo(C::VideoCodec, QT_TRANSLATE_NOOP("OutputOptions", "Video Codec:"), false);
  combo(C::FrameSize, QT_TRANSLATE_NOOP("OutputOptions", "Frame Size:"), false);
  combo(C::FrameRate, QT_TRANSLATE_NOOP("OutputOptions", "Frame Rate:"), false);
  track(C::VideoBitrate, QT_TRANSLATE_NOOP("OutputOptions", "Video Bitrate:"), 16, 5000, C::VideoBitrateLabel);
  grid->addWidget(check(C::KeepAspect, QT_TRANSLATE_NOOP("OutputOptions", "Keep Aspect Ratio")), row++, 1, 1, 2);
  grid->setRowMinimumHeight(row, RadioGroupHeight);
  grid->addWidget(radio(C::AspectRatio, aspect_, QT_TRANSLATE_NOOP("OutputOptions", "Aspect Ratio")), row++, 0, 1, 3);

  // The source preview: the picture, its time, the scrubber.
  auto* previewColumn = new QVBoxLayout;
  previewColumn->setSpacing(4);
  columns->addLayout(previewColumn, 0, 1);
  auto* panel = new QWidget(this);
  panel->setObjectName("previewPanel");
  panel->setAutoFillBackground(true);
  QPalette black = panel->palette();
  black.setColor(QPalette::Window, Qt::black);
  black.setColor(QPalette::WindowText, Qt::white);
  panel->setPalette(black);
  auto* pictureAndTime = Column(panel, QMargins());
  pictureAndTime->setSpacing(0);
  preview_ = Named(new PreviewCanvas(panel, PreviewSize), C::PreviewImage);
  pictureAndTime->addWidget(preview_, 0, Qt::AlignHCenter);
  controls_[static_cast<int>(C::PreviewImage)] = preview_;
  auto* pts = Named(new QLabel("0.000 sec ", panel), C::PreviewTime);
  pts->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  auto* timeRow = new QHBoxLayout;
  timeRow->addStrut(20);
  timeRow->addWidget(pts);
  pictureAndTime->addLayout(timeRow);
  controls_[static_cast<int>(C::PreviewTime)] = pts;
  previewColumn->addWidget(panel);
  QSlider* scrubber = slider(C::Scrubber, 0, 10);
  scrubber->setTickPosition(QSlider::TicksAbove);
  scrubber->setFixedHeight(30);
  previewColumn->addWidget(scrubber);
  previewColumn->addStretch();

  // The buttons at the foot of the compact dialog.
  auto* foot = new QHBoxLayout;
  columns->addLayout(foot, 1, 0, 1, 2);
  auto* advanced = Named(new QToolButton(this), C::Advanced);
  advanced->setText(QCoreApplication::translate("OutputOptions", "Advanced"));
  advanced->setCheckable(true);
  advanced->setMinimumSize(AdvancedSize);
  foot->addWidget(advanced);
  controls_[static_cast<int>(C::Advanced)] = advanced;
  foot->addStretch();
  QDialogButtonBox* buttons =
      DialogButtons(this, QT_TRANSLATE_NOOP("DialogButtons", "OK"), QT_TRANSLATE_NOOP("DialogButtons", "Cancel"));
  foot->addWidget(buttons);
  ok_ = OkButton(buttons);
  cancel_ = CancelButton(buttons);

  // The advanced panel: audio below the video settings, volume and TV type
  // below the preview.
  const QMargins belowFoot(0, 6, 0, 0);
  host = advancedAudio_ = new QWidget(this);
  advancedAudio_->setObjectName("advancedAudio");
  columns->addWidget(advancedAudio_, 2, 0);
  row = 0;
  grid = audioGrid_ = ControlGrid(Column(host, belowFoot));
  combo(C::AudioCodec, QT_TRANSLATE_NOOP("OutputOptions", "Audio Codec:"), false);
  combo(C::SampleRate, QT_TRANSLATE_NOOP("OutputOptions", "Sample Rate:"), true);
  combo(C::Channels, QT_TRANSLATE_NOOP("OutputOptions", "Channels:"), true);
  track(C::AudioBitrate, QT_TRANSLATE_NOOP("OutputOptions", "Audio Bitrate:"), 16, 448, C::AudioBitrateLabel);

  host = advancedVolume_ = new QWidget(this);
  advancedVolume_->setObjectName("advancedVolume");
  columns->addWidget(advancedVolume_, 2, 1);
  QVBoxLayout* volumeColumn = Column(host, belowFoot);
  volumeColumn->addWidget(check(C::AdjustVolume, QT_TRANSLATE_NOOP("OutputOptions", "Change Volume")));
  auto* volumeRow = new QHBoxLayout;
  volumeRow->setSpacing(6);
  volumeRow->addWidget(slider(C::Volume, 0, 512), 1);
  volumeRow->addWidget(label(C::VolumeLabel, VolumeValueWidth));
  volumeColumn->addLayout(volumeRow);
  volumeColumn->addSpacing(4);
  auto* norm = radio(C::Norm, norm_, QT_TRANSLATE_NOOP("OutputOptions", "TV Type"));
  norm->setMinimumHeight(RadioGroupHeight);
  volumeColumn->addWidget(norm);
  volumeColumn->addStretch();
  SetHeight(profiles::CompactHeight);
}

void QtOutputOptionsDialog::FitSize() {
  // A category button is as wide as its words need; a caption's padding
  // spaces may go. The tool bar's least width shares out the rest.
  for (const profiles::Category& category : profiles::Categories) {
    QWidget* button = Control(category.button);
    const QString text = static_cast<const QToolButton*>(button)->text();
    const QFontMetrics metrics = button->fontMetrics();
    const int width =
        button->sizeHint().width() - metrics.horizontalAdvance(text) + metrics.horizontalAdvance(text.trimmed());
    if (button->minimumWidth() != width) button->setMinimumWidth(width);
  }
  // Audio captions line up with the video ones.
  int captionWidth = 0;
  for (const QLabel* caption : captions_)
    if (caption) captionWidth = std::max(captionWidth, caption->sizeHint().width());
  for (QGridLayout* grid : {videoGrid_, audioGrid_})
    if (grid->columnMinimumWidth(0) < captionWidth) grid->setColumnMinimumWidth(0, captionWidth);
  setFixedSize(sizeHint().expandedTo(QSize(DialogWidth, leastHeight_)));
}

// Texts that change (a value, a longer language) may ask for more room.
bool QtOutputOptionsDialog::event(QEvent* event) {
  const bool handled = QDialog::event(event);
  if (event->type() == QEvent::LayoutRequest) FitSize();
  return handled;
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
