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

#include "OptionsDialog.h"
#include "OptionsU.h"
#include "OptionsViewState.h"

namespace zv::ui {

using C = TOptionControl;

namespace {

// Positions counted from the right edge use this too: OK starts at 660 - 200 = 460 and Cancel at
// 560, so Cancel ends 10 short of the edge.
constexpr int DialogWidth = 660;
constexpr int Row = 30;          // distance between two rows of controls
// Captions get 104 - 10 - 4 = 90 pixels; the controls end at 104 + 226 = 330, which leaves 14
// before the right column at 344.
constexpr int CaptionX = 10, ControlX = 104, ControlW = 226;

// Returns the widget it was given, so a control can be created, named and stored in one
// expression.
template <class T>
T* Named(T* AWidget, TOptionControl AControl) {
  AWidget->setObjectName(ControlName(AControl));
  return AWidget;
}

}  // namespace

// Must run before Connect, which uses the stored pointers without testing them. Places are
// absolute, and Qt's parent links own the widgets; FControls and FCaptions are plain lookups by
// the control's enum value.
void TQtOptionsDialog::BuildControls() {
  setWindowTitle("Output Options");
  setFixedWidth(DialogWidth);

  auto caption = [this](C AControl, const char* AText, int AY) {
    auto* label = new QLabel(AText, this);
    label->setGeometry(CaptionX, AY, ControlX - CaptionX - 4, 24);
    // Filed under the index of the control it describes, not one of its own; a control without a
    // caption keeps a null entry.
    FCaptions[static_cast<int>(AControl)] = label;
  };
  auto combo = [this, &caption](C AControl, const char* ACaption, int AX, int AY, int AWidth, bool ATyping) {
    if (ACaption) caption(AControl, ACaption, AY);
    auto* box = Named(new QComboBox(this), AControl);
    box->setEditable(true);
    // Otherwise Enter in an editable box would add the typed text as an item, and the indexes
    // would drift from the list the logic filled.
    box->setInsertPolicy(QComboBox::NoInsert);
    // Lists that refuse typing still show texts that are no item ("N/A").
    box->lineEdit()->setReadOnly(!ATyping);
    // A long profile name shows its start, not its end.
    QLineEdit* edit = box->lineEdit();
    // The edit is also the context object, so the connection ends with it and the captured pointer
    // cannot outlive it. Moving the cursor does not change the text, so the handler does not
    // trigger itself.
    connect(edit, &QLineEdit::textChanged, edit, [edit] {
      if (edit->isReadOnly()) edit->setCursorPosition(0);
    });
    box->setGeometry(AX, AY, AWidth, 24);
    FControls[static_cast<int>(AControl)] = box;
  };
  auto slider = [this](C AControl, int AMin, int AMax, int AX, int AY, int AWidth) {
    auto* bar = Named(new QSlider(Qt::Horizontal, this), AControl);
    // A minimum above 0 moves the fresh slider's value at once, for example from 0 to 16; nothing
    // hears this, since Connect comes later.
    bar->setRange(AMin, AMax);
    bar->setGeometry(AX, AY, AWidth, 24);
    FControls[static_cast<int>(AControl)] = bar;
  };
  auto label = [this](C AControl, int AX, int AY, int AWidth) {
    auto* text = Named(new QLabel(this), AControl);
    text->setGeometry(AX, AY, AWidth, 24);
    FControls[static_cast<int>(AControl)] = text;
  };
  auto radio = [this](C AControl, TRadioGroup& AGroup, const char* ATitle, QRect AGeometry) {
    AGroup.Box = Named(new QGroupBox(ATitle, this), AControl);
    AGroup.Box->setGeometry(AGeometry);
    // The constructor installs the layout on the box, which then owns it; it stays reachable
    // through Box->layout(). The group starts without radio buttons.
    new QHBoxLayout(AGroup.Box);
    AGroup.Buttons = new QButtonGroup(AGroup.Box);
    FControls[static_cast<int>(AControl)] = AGroup.Box;
  };
  auto check = [this](C AControl, const char* AText, QRect AGeometry) {
    auto* box = Named(new QCheckBox(AText, this), AControl);
    box->setGeometry(AGeometry);
    FControls[static_cast<int>(AControl)] = box;
  };

  // The category tool bar.
  FCategories = new QButtonGroup(this);
  // Checking one category releases the previous one, and clicking the checked one leaves it
  // checked.
  FCategories->setExclusive(true);
  int x = 6;
  for (const TCategory& category : Categories) {
    auto* button = Named(new QToolButton(this), category.Button);
    button->setText(category.Caption);
    button->setCheckable(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setGeometry(x, 6, 106, 40);
    // 106 for the button and 2 for the gap: buttons start at 6, 114, 222 and so on. Six end at
    // 652; a seventh would start at 654 and run past the width of 660.
    x += 108;
    // The tag becomes the button's id, which idClicked later hands to ButtonChoice. It must not be
    // -1, as Qt would then choose an id itself.
    FCategories->addButton(button, category.Tag);
    FControls[static_cast<int>(category.Button)] = button;
  }

  // Profile and video settings on the left.
  int y = 58;
  combo(C::cmbFormats, "Profile:", ControlX, y, ControlW, false);
  // From here y advances inside the argument list, giving rows at 58, 88, 118 and so on; moving a
  // call moves every row after it.
  combo(C::cmbQuality, "Quality:", ControlX, y += Row, ControlW, false);
  combo(C::cmbVideoCodec, "Video Codec:", ControlX, y += Row, ControlW, false);
  combo(C::cmbFrameSize, "Frame Size:", ControlX, y += Row, ControlW, false);
  combo(C::cmbFrameRate, "Frame Rate:", ControlX, y += Row, ControlW, false);
  // The caption call takes the step to the next row; the slider and the value label then reuse y
  // to stay on that row.
  caption(C::trcBitRate, "Video Bitrate:", y += Row);
  slider(C::trcBitRate, 16, 5000, ControlX, y, 150);
  label(C::labVideBit, ControlX + 156, y, 70);
  check(C::chkKeepAspect, "Keep Aspect Ratio", QRect(ControlX, y += Row, ControlW, 24));
  radio(C::grpAspectRatio, FAspect, "Aspect Ratio", QRect(CaptionX, y += Row, ControlX + ControlW - CaptionX, 52));

  // The source preview on the right: the picture, its time, the scrubber.
  auto* panel = new QWidget(this);
  panel->setObjectName("pnlPreview");
  panel->setGeometry(344, 58, 306, 246);
  // A plain child widget does not paint its palette's background without this.
  panel->setAutoFillBackground(true);
  QPalette black = panel->palette();
  black.setColor(QPalette::Window, Qt::black);
  // The time label is a child of the panel and inherits this colour, which keeps it readable on
  // black.
  black.setColor(QPalette::WindowText, Qt::white);
  panel->setPalette(black);
  // The picture takes 226 of the panel's 246 pixels in height; the remaining 20 hold the time
  // label.
  FPreview = Named(new TPreviewArea(panel, QSize(306, 226)), C::imgPreview);
  FPreview->move(0, 0);
  FControls[static_cast<int>(C::imgPreview)] = FPreview;
  auto* pts = Named(new QLabel("0.000 sec ", panel), C::lblPTS);
  pts->setGeometry(0, 226, 306, 20);
  pts->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  FControls[static_cast<int>(C::lblPTS)] = pts;
  slider(C::trcPreview, 0, 10, 344, 308, 306);
  Slider(C::trcPreview)->setTickPosition(QSlider::TicksAbove);
  // Replaces the 24 pixels set by the helper, to leave room for the tick marks.
  Slider(C::trcPreview)->setFixedHeight(30);

  // The buttons at the foot of the compact dialog.
  auto* advanced = Named(new QToolButton(this), C::btnAdv);
  advanced->setText("Advanced");
  // Being checkable, the button reports its new state with each click, and btnAdvClick receives
  // it.
  advanced->setCheckable(true);
  advanced->setGeometry(CaptionX, 350, 110, 28);
  FControls[static_cast<int>(C::btnAdv)] = advanced;
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("btnOK");
  ok->setDefault(true);
  ok->setGeometry(DialogWidth - 200, 350, 90, 28);
  // OK and Cancel have no TOptionControl value here, so they are kept in fields of their own
  // instead of FControls.
  FOK = ok;
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("btnCancel");
  cancel->setGeometry(DialogWidth - 100, 350, 90, 28);
  FCancel = cancel;

  // The advanced panel: audio, volume, TV type.
  y = 396;
  combo(C::cmbAudioCodec, "Audio Codec:", ControlX, y, ControlW, false);
  // Sample rate and channels are the two lists that accept typed text; the others are built
  // read-only.
  combo(C::cmbAudioSampleRate, "Sample Rate:", ControlX, y += Row, ControlW, true);
  combo(C::cmbAudioChannels, "Channels:", ControlX, y += Row, ControlW, true);
  caption(C::trcAudioBitrate, "Audio Bitrate:", y += Row);
  slider(C::trcAudioBitrate, 16, 448, ControlX, y, 150);
  label(C::labAudioBit, ControlX + 156, y, 70);
  check(C::chkAudioVolume, "Change Volume", QRect(344, 396, 300, 24));
  slider(C::trcVolume, 0, 512, 344, 426, 200);
  label(C::labVolume, 550, 426, 100);
  radio(C::grpNorm, FNorm, "TV Type", QRect(344, 460, 306, 52));
  // The dialog starts compact: the controls from y = 396 down already exist, but lie outside the
  // window until the height grows.
  setFixedHeight(CompactHeight);
}

void TQtOptionsDialog::Connect() {
  for (C list : {C::cmbFormats, C::cmbQuality, C::cmbVideoCodec, C::cmbFrameSize, C::cmbFrameRate, C::cmbAudioCodec,
                 C::cmbAudioSampleRate, C::cmbAudioChannels}) {
    QComboBox* box = Combo(list);
    // textActivated comes from the user's choice and not from an index set in code, so filling a
    // list does not echo back to the logic.
    connect(box, &QComboBox::textActivated, this, [this, list](const QString& AText) {
      Forward([&](TfrmOption& AForm) { AForm.ListTextChanged(list, AText.toStdString()); });
    });
    // textEdited likewise reports typing but not text set by code; textChanged would report both.
    connect(box->lineEdit(), &QLineEdit::textEdited, this, [this, list](const QString& AText) {
      Forward([&](TfrmOption& AForm) { AForm.ListTextChanged(list, AText.toStdString()); });
    });
  }
  // valueChanged also fires when code moves the slider, so a setter that should stay unheard has
  // to block the signals.
  for (C bar : {C::trcBitRate, C::trcAudioBitrate, C::trcVolume})
    connect(Slider(bar), &QSlider::valueChanged, this,
            [this, bar](int AValue) { Forward([&](TfrmOption& AForm) { AForm.TrackBarChanged(bar, AValue); }); });
  // Every move of the scrubber, the logic's own included.
  connect(Slider(C::trcPreview), &QSlider::valueChanged, this,
          [this] { Forward([](TfrmOption& AForm) { AForm.trcPreviewChange(); }); });
  connect(FCategories, &QButtonGroup::idClicked, this,
          [this](int ATag) { Forward([&](TfrmOption& AForm) { AForm.ButtonChoice(ATag); }); });
  // The cast is unchecked and relies on BuildControls having stored a QToolButton under this
  // value.
  connect(static_cast<QToolButton*>(Control(C::btnAdv)), &QToolButton::clicked, this,
          [this](bool ADown) { Forward([&](TfrmOption& AForm) { AForm.btnAdvClick(ADown); }); });
  connect(static_cast<QCheckBox*>(Control(C::chkAudioVolume)), &QCheckBox::clicked, this,
          [this] { Forward([](TfrmOption& AForm) { AForm.chkAudioVolumeClick(); }); });
  FPreview->OnClick = [this] { Forward([](TfrmOption& AForm) { AForm.imgPreviewClick(); }); };
  connect(FOK, &QAbstractButton::clicked, this, [this] {
    // Set after btnOkClick returns, so it stays false if that call throws or if Forward has no
    // dialog to run the action on.
    bool built = false;
    Forward([&](TfrmOption& AForm) {
      AForm.btnOkClick();
      built = true;
    });
    // Options that could not be built add no job: the dialog stays.
    if (built) accept();
  });
  // Cancel skips btnOkClick; reject() ends in done(), as accept() does.
  connect(FCancel, &QAbstractButton::clicked, this, &QDialog::reject);
}

}  // namespace zv::ui
