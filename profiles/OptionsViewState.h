// A view of the Output Options dialog without a window: it keeps what it is
// told the way a toolkit's controls would (a combo box's text follows its
// item index, a track bar's position stays inside its range, grouped buttons
// release each other, the scrubber reports its moves). The console program
// drives the dialog through it; tests look at what it holds.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "OptionsView.h"

namespace zv {

class TOptionsViewState : public TOptionsView {
 public:
  struct TList {
    std::vector<std::string> Items;
    std::string Text;
    int ItemIndex = -1;
  };
  struct TControl {
    bool Visible = true;
    bool Enabled = true;
    bool Pressed = false;
    bool Checked = false;
    int Position = 0;
    std::string Label;
  };
  struct TScrubber {
    int Position = 0;
    int Max = 10;
    int TickFrequency = 1;
    int PageSize = 2;
    bool SliderVisible = true;
  };

  // The scrubber's change notification, as a toolkit sends it whenever the
  // position changes.
  std::function<void()> OnScrubberChange;
  // What PickFolder answers.
  std::string FolderAnswer;
  TRect Area{0, 0, 320, 240};

  const TList& List(TOptionControl AList) const { return FLists[static_cast<int>(AList)]; }
  const TControl& Control(TOptionControl AControl) const { return FControls[static_cast<int>(AControl)]; }
  const TScrubber& Scrubber() const { return FScrubber; }
  int Height() const { return FHeight; }
  int BlackFills() const { return FBlackFills; }
  int Draws() const { return FDraws; }
  const TRect& LastDrawRect() const { return FLastDrawRect; }
  // The user ticks a check box, or picks an item of a radio group.
  void SetChecked(TOptionControl ACheckBox, bool AChecked) { FControls[static_cast<int>(ACheckBox)].Checked = AChecked; }
  void Choose(TOptionControl AList, int AIndex) { SetItemIndex(AList, AIndex); }
  // The user drags the scrubber.
  void MoveScrubber(int APosition) { SetScrubberPosition(APosition); }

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

 protected:
  // Every operation, described as "SetText(cmbQuality, 4 - Normal)".
  virtual void Told(const std::string& /*ACall*/) {}

 private:
  TList& ListOf(TOptionControl AList) { return FLists[static_cast<int>(AList)]; }
  TControl& ControlOf(TOptionControl AControl) { return FControls[static_cast<int>(AControl)]; }

  std::array<TList, OptionControlCount> FLists;
  std::array<TControl, OptionControlCount> FControls;
  TScrubber FScrubber;
  int FHeight = 0;
  int FBlackFills = 0;
  int FDraws = 0;
  TRect FLastDrawRect;
};

// The control's name as the dialog knows it: "cmbQuality".
const char* ControlName(TOptionControl AControl);

}  // namespace zv
