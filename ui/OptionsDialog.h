// The "Output Options" dialog's window: the controls by their names, drawn
// as the logic (TfrmOption) tells them; the user's actions are forwarded to
// it. The advanced panel lies below the compact height, so the dialog's
// height alone shows or hides it.
#pragma once

#include <QDialog>
#include <QImage>
#include <array>

#include "MainView.h"
#include "OptionsView.h"

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QSlider;

namespace zv::ui {

// The black preview area: a canvas the picture is drawn into.
class TPreviewArea : public QWidget {
 public:
  TPreviewArea(QWidget* AParent, QSize ASize);
  QImage& Canvas() { return FCanvas; }
  std::function<void()> OnClick;

 protected:
  void paintEvent(QPaintEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;

 private:
  QImage FCanvas;
};

class TQtOptionsDialog : public QDialog, public TOptionsView, public TOptionsWindow {
 public:
  explicit TQtOptionsDialog(QWidget* AParent);

  // TOptionsWindow
  TOptionsView& View() override { return *this; }
  void SetChecked(TOptionControl ACheckBox, bool AChecked) override;
  bool ShowModal(TfrmOption& ADialog) override;

  // TOptionsView
  void ClearItems(TOptionControl AList) override;
  void AddItem(TOptionControl AList, const std::string& AText) override;
  void ReplaceItem(TOptionControl AList, int AIndex, const std::string& AText) override;
  void SetText(TOptionControl AList, const std::string& AText) override;
  void SetItemIndex(TOptionControl AList, int AIndex) override;
  int ItemIndex(TOptionControl AList) override;
  void SetVisible(TOptionControl AControl, bool AVisible) override;
  void SetEnabled(TOptionControl AControl, bool AEnabled) override;
  void SetPosition(TOptionControl ATrackBar, int APosition) override;
  void SetLabel(TOptionControl ALabel, const std::string& AText) override;
  void SetPressed(TOptionControl AButton, bool APressed) override;
  void SetHeight(int AHeight) override;
  bool Checked(TOptionControl ACheckBox) override;
  std::string PickFolder(const std::string& ATitle, const std::string& ARoot, const std::string& APath) override;
  void FillPreviewBlack() override;
  TRect PreviewArea() override;
  void DrawPreview(const TBitmap& ABitmap, const TRect& ARect) override;
  void SetScrubberPosition(int APosition) override;
  void SetScrubberMax(int AMax) override;
  void SetScrubberTickFrequency(int AFrequency) override;
  void SetScrubberPageSize(int APageSize) override;
  void SetScrubberSliderVisible(bool AVisible) override;
  int ScrubberPosition() override;
  int ScrubberMax() override;

  // Counts the pictures drawn (for the start-up benchmark and the tests).
  int PicturesDrawn() const { return FPicturesDrawn; }

 protected:
  void done(int AResult) override;
  void hideEvent(QHideEvent* AEvent) override;

 private:
  struct TRadioGroup {
    QGroupBox* Box = nullptr;
    QButtonGroup* Buttons = nullptr;
  };
  void BuildControls();
  void Connect();
  // Runs AAction on the logic when a dialog is shown, through the handler.
  void Forward(const std::function<void(TfrmOption&)>& AAction);
  QWidget* Control(TOptionControl AControl) const { return FControls[static_cast<int>(AControl)]; }
  QComboBox* Combo(TOptionControl AList) const;
  TRadioGroup* Radio(TOptionControl AList);
  QSlider* Slider(TOptionControl ATrackBar) const;

  std::array<QWidget*, OptionControlCount> FControls{};
  // The caption beside a control, shown and enabled with it.
  std::array<QLabel*, OptionControlCount> FCaptions{};
  TRadioGroup FAspect, FNorm;
  QButtonGroup* FCategories = nullptr;
  TPreviewArea* FPreview = nullptr;
  QAbstractButton* FOK = nullptr;
  QAbstractButton* FCancel = nullptr;
  TfrmOption* FForm = nullptr;
  int FPicturesDrawn = 0;
};

}  // namespace zv::ui
