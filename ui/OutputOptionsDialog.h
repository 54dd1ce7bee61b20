// The "Output Options" dialog's window: the controls by their names, drawn
// as the logic (OutputOptionsController) tells them; the user's actions are forwarded to
// it. The advanced panel lies below the compact height, so the dialog's
// height alone shows or hides it.
#pragma once

#include <QDialog>
#include <QImage>
#include <array>

#include "profiles/OutputOptionsView.h"
#include "shell/MainView.h"

class QAbstractButton;
class QButtonGroup;
class QComboBox;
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

class QtOutputOptionsDialog : public QDialog, public OutputOptionsView, public OutputOptionsWindow {
 public:
  explicit QtOutputOptionsDialog(QWidget* parent);

  // OutputOptionsWindow
  OutputOptionsView& View() override { return *this; }
  void SetChecked(OptionControl checkBox, bool checked) override;
  bool ShowModal(OutputOptionsController& dialog) override;

  // OutputOptionsView
  void ClearItems(OptionControl list) override;
  void AddItem(OptionControl list, const std::string& text) override;
  void ReplaceItem(OptionControl list, int index, const std::string& text) override;
  void SetText(OptionControl list, const std::string& text) override;
  void SetItemIndex(OptionControl list, int index) override;
  int ItemIndex(OptionControl list) override;
  void SetVisible(OptionControl control, bool visible) override;
  void SetEnabled(OptionControl control, bool enabled) override;
  void SetPosition(OptionControl trackBar, int position) override;
  void SetLabel(OptionControl label, const std::string& text) override;
  void SetPressed(OptionControl button, bool pressed) override;
  void SetHeight(int height) override;
  bool Checked(OptionControl checkBox) override;
  std::string PickFolder(const std::string& title, const std::string& root, const std::string& path) override;
  void FillPreviewBlack() override;
  Rect PreviewArea() override;
  void DrawPreview(const Bitmap& bitmap, const Rect& rect) override;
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
  void done(int result) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct RadioGroup {
    QGroupBox* box = nullptr;
    QButtonGroup* buttons = nullptr;
  };
  void BuildControls();
  void Connect();
  // Runs action on the logic when a dialog is shown, through the handler.
  void Forward(const std::function<void(OutputOptionsController&)>& action);
  QWidget* Control(OptionControl control) const { return controls_[static_cast<int>(control)]; }
  QComboBox* Combo(OptionControl list) const;
  RadioGroup* Radio(OptionControl list);
  QSlider* Slider(OptionControl trackBar) const;

  std::array<QWidget*, OptionControlCount> controls_{};
  // The caption beside a control, shown and enabled with it.
  std::array<QLabel*, OptionControlCount> captions_{};
  RadioGroup aspect_, norm_;
  QButtonGroup* categories_ = nullptr;
  PreviewCanvas* preview_ = nullptr;
  QAbstractButton* ok_ = nullptr;
  QAbstractButton* cancel_ = nullptr;
  OutputOptionsController* form_ = nullptr;
  int picturesDrawn_ = 0;
};

}  // namespace zv::ui
