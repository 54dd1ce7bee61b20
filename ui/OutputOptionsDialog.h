// The "Output Options" dialog's window: the controls by their names, drawn
// as the logic (OutputOptionsController) tells them; the user's actions are forwarded to
// it. Its layout grows with the font and the texts; the logic's heights are
// the least ones, and the taller one shows the advanced panel.
#pragma once

#include <QDialog>
#include <QImage>
#include <array>

#include "profiles/OutputOptionsView.h"
#include "shell/MainView.h"

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QSlider;

namespace zv::ui {

// The black preview area: a canvas the picture is drawn into.
class PreviewCanvas : public QWidget {
 public:
  PreviewCanvas(QWidget* parent, QSize size);
  QImage& Canvas() { return canvas_; }
  std::function<void()> onClick;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QImage canvas_;
};

class QtOutputOptionsDialog : public QDialog, public profiles::OutputOptionsView, public shell::OutputOptionsWindow {
 public:
  explicit QtOutputOptionsDialog(QWidget* parent);

  // OutputOptionsWindow
  profiles::OutputOptionsView& View() override { return *this; }
  void SetChecked(profiles::OptionControl checkBox, bool checked) override;
  bool ShowModal(profiles::OutputOptionsController& dialog) override;

  // OutputOptionsView
  void ClearItems(profiles::OptionControl list) override;
  void AddItem(profiles::OptionControl list, const std::string& text) override;
  void ReplaceItem(profiles::OptionControl list, int index, const std::string& text) override;
  void SetText(profiles::OptionControl list, const std::string& text) override;
  void SetItemIndex(profiles::OptionControl list, int index) override;
  int ItemIndex(profiles::OptionControl list) override;
  void SetVisible(profiles::OptionControl control, bool visible) override;
  void SetEnabled(profiles::OptionControl control, bool enabled) override;
  void SetPosition(profiles::OptionControl trackBar, int position) override;
  void SetLabel(profiles::OptionControl label, const std::string& text) override;
  void SetPressed(profiles::OptionControl button, bool pressed) override;
  void SetHeight(int height) override;
  bool Checked(profiles::OptionControl checkBox) override;
  std::string PickFolder(const std::string& title, const std::string& root, const std::string& path) override;
  void FillPreviewBlack() override;
  profiles::Rect PreviewArea() override;
  void DrawPreview(const engine::Bitmap& bitmap, const profiles::Rect& rect) override;
  void SetScrubberPosition(int position) override;
  void SetScrubberMax(int max) override;
  void SetScrubberTickFrequency(int frequency) override;
  void SetScrubberPageSize(int pageSize) override;
  void SetScrubberSliderVisible(bool visible) override;
  int ScrubberPosition() override;
  int ScrubberMax() override;

  // Counts the pictures drawn (for the start-up benchmark and the tests).
  int PicturesDrawn() const { return picturesDrawn_; }

 protected:
  bool event(QEvent* event) override;
  void done(int result) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct RadioGroup {
    QGroupBox* box = nullptr;
    QButtonGroup* buttons = nullptr;
  };
  void BuildControls();
  void Connect();
  // The size the layout asks for, and never less than the logic's height.
  void FitSize();
  // Runs action on the logic when a dialog is shown, through the handler.
  void Forward(const std::function<void(profiles::OutputOptionsController&)>& action);
  QWidget* Control(profiles::OptionControl control) const { return controls_[static_cast<int>(control)]; }
  QComboBox* Combo(profiles::OptionControl list) const;
  RadioGroup* Radio(profiles::OptionControl list);
  QSlider* Slider(profiles::OptionControl trackBar) const;

  std::array<QWidget*, profiles::OptionControlCount> controls_{};
  // The caption beside a control, shown and enabled with it.
  std::array<QLabel*, profiles::OptionControlCount> captions_{};
  RadioGroup aspect_, norm_;
  QButtonGroup* categories_ = nullptr;
  PreviewCanvas* preview_ = nullptr;
  QGridLayout* videoGrid_ = nullptr;
  QGridLayout* audioGrid_ = nullptr;
  // The advanced panel's two halves, below the video settings and the preview.
  QWidget* advancedAudio_ = nullptr;
  QWidget* advancedVolume_ = nullptr;
  int leastHeight_ = 0;
  QAbstractButton* ok_ = nullptr;
  QAbstractButton* cancel_ = nullptr;
  profiles::OutputOptionsController* form_ = nullptr;
  int picturesDrawn_ = 0;
};

}  // namespace zv::ui
