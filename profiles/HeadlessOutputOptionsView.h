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

#include "profiles/OutputOptionsView.h"

namespace zv::profiles {

class HeadlessOutputOptionsView : public OutputOptionsView {
 public:
  struct ListState {
    std::vector<std::string> items;
    std::string text;
    int itemIndex = -1;
  };
  struct ControlState {
    bool visible = true;
    bool enabled = true;
    bool pressed = false;
    bool checked = false;
    int position = 0;
    std::string label;
  };
  struct ScrubberState {
    int position = 0;
    int max = 10;
    int tickFrequency = 1;
    int pageSize = 2;
    bool sliderVisible = true;
  };

  // The scrubber's change notification, as a toolkit sends it whenever the
  // position changes.
  std::function<void()> onScrubberChange;
  // What PickFolder answers.
  std::string folderAnswer;
  // Without a window nothing shows a picture, so none is made; a test that
  // looks at the preview's pictures turns this on.
  bool showsPreview = false;
  Rect area{0, 0, 320, 240};

  const ListState& List(OptionControl list) const { return lists_[static_cast<int>(list)]; }
  const ControlState& Control(OptionControl control) const { return controls_[static_cast<int>(control)]; }
  const ScrubberState& Scrubber() const { return scrubber_; }
  int Height() const { return height_; }
  int BlackFills() const { return blackFills_; }
  int Draws() const { return draws_; }
  const Rect& LastDrawRect() const { return lastDrawRect_; }
  // The user ticks a check box, or picks an item of a radio group.
  void SetChecked(OptionControl checkBox, bool checked) { controls_[static_cast<int>(checkBox)].checked = checked; }
  void Choose(OptionControl list, int index) { SetItemIndex(list, index); }
  // The user drags the scrubber.
  void MoveScrubber(int position) { SetScrubberPosition(position); }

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
  bool ShowsPreview() override { return showsPreview; }
  void FillPreviewBlack() override;
  Rect PreviewArea() override;
  void DrawPreview(const engine::Bitmap& bitmap, const Rect& rect) override;
  void SetScrubberPosition(int position) override;
  void SetScrubberMax(int max) override;
  void SetScrubberTickFrequency(int frequency) override;
  void SetScrubberPageSize(int pageSize) override;
  void SetScrubberSliderVisible(bool visible) override;
  int ScrubberPosition() override;
  int ScrubberMax() override;

 protected:
  // Every operation, described as "SetText(quality, 4 - Normal)".
  virtual void Told(const std::string& /*call*/) {}

 private:
  ListState& ListOf(OptionControl list) { return lists_[static_cast<int>(list)]; }
  ControlState& ControlOf(OptionControl control) { return controls_[static_cast<int>(control)]; }

  std::array<ListState, OptionControlCount> lists_;
  std::array<ControlState, OptionControlCount> controls_;
  ScrubberState scrubber_;
  int height_ = 0;
  int blackFills_ = 0;
  int draws_ = 0;
  Rect lastDrawRect_;
};

// The control's name as the dialog knows it: "quality".
const char* ControlName(OptionControl control);

}  // namespace zv::profiles
