// The Output Options view without a window.
#include "profiles/HeadlessOutputOptionsView.h"

#include <algorithm>

namespace zv::profiles {

namespace {

// Tells whether a button belongs to the mutually exclusive group that SetPressed manages.
bool IsCategory(OptionControl control) {
  for (const Category& category : Categories)
    if (category.button == control) return true;
  return false;
}

std::string Describe(const char* operation, OptionControl control, const std::string& value) {
  return std::string(operation) + "(" + ControlName(control) + ", " + value + ")";
}

}  // namespace

const char* ControlName(OptionControl control) {
  // Indexed by the enum's value, so the names must stand in the enum's order. An enumerator added
  // without a name leaves a null pointer at the end, which Describe would then append to a string.
  static constexpr const char* names[OptionControlCount] = {
      "profile",       "quality",           "videoCodec",        "frameSize",     "frameRate",    "audioCodec",
      "sampleRate",    "channels",          "aspectRatio",       "norm",          "videoBitrate", "audioBitrate",
      "volume",        "videoBitrateLabel", "audioBitrateLabel", "volumeLabel",   "previewTime",  "keepAspect",
      "adjustVolume",  "categoryPsp",       "categoryOlderPsp",  "categoryPspTv", "categoryPs3",  "categoryMp4",
      "categoryAudio", "advanced",          "scrubber",          "previewImage"};
  return names[static_cast<int>(control)];
}

void HeadlessOutputOptionsView::ClearItems(OptionControl list) {
  // A fresh state drops items, text and selection together; the index goes back to -1.
  ListOf(list) = {};
  Told(Describe("ClearItems", list, ""));
}

void HeadlessOutputOptionsView::AddItem(OptionControl list, const std::string& text) {
  // Appending leaves the text and the selected index alone, even when the new item equals the
  // current text.
  ListOf(list).items.push_back(text);
  Told(Describe("AddItem", list, text));
}

void HeadlessOutputOptionsView::ReplaceItem(OptionControl givenList, int index, const std::string& text) {
  ListState& list = ListOf(givenList);
  // An index outside the list changes nothing, yet the call is still reported below.
  if (index >= 0 && index < static_cast<int>(list.items.size())) list.items[index] = text;
  Told(Describe("ReplaceItem", givenList, std::to_string(index) + ", " + text));
}

// Keeps any text, listed or not. The index follows the first item that matches exactly; with no
// match it becomes -1 while the text stays.
void HeadlessOutputOptionsView::SetText(OptionControl givenList, const std::string& text) {
  ListState& list = ListOf(givenList);
  list.text = text;
  auto found = std::find(list.items.begin(), list.items.end(), text);
  list.itemIndex = found == list.items.end() ? -1 : static_cast<int>(found - list.items.begin());
  Told(Describe("SetText", givenList, text));
}

void HeadlessOutputOptionsView::SetItemIndex(OptionControl givenList, int index) {
  ListState& list = ListOf(givenList);
  // With three items, index 2 selects the last one; 3 or -1 clears both index and text. The report
  // carries the index as given, not the one stored.
  const bool inside = index >= 0 && index < static_cast<int>(list.items.size());
  list.itemIndex = inside ? index : -1;
  list.text = inside ? list.items[index] : "";
  Told(Describe("SetItemIndex", givenList, std::to_string(index)));
}

int HeadlessOutputOptionsView::ItemIndex(OptionControl list) { return ListOf(list).itemIndex; }

void HeadlessOutputOptionsView::SetVisible(OptionControl control, bool visible) {
  ControlOf(control).visible = visible;
  Told(Describe("SetVisible", control, visible ? "true" : "false"));
}

void HeadlessOutputOptionsView::SetEnabled(OptionControl control, bool enabled) {
  ControlOf(control).enabled = enabled;
  Told(Describe("SetEnabled", control, enabled ? "true" : "false"));
}

void HeadlessOutputOptionsView::SetPosition(OptionControl trackBar, int position) {
  ControlOf(trackBar).position = position;
  Told(Describe("SetPosition", trackBar, std::to_string(position)));
}

void HeadlessOutputOptionsView::SetLabel(OptionControl label, const std::string& text) {
  ControlOf(label).label = text;
  Told(Describe("SetLabel", label, text));
}

void HeadlessOutputOptionsView::SetPressed(OptionControl button, bool pressed) {
  // Pressing one category button first releases the whole group, then presses the one given.
  // Releasing a button touches no other, so the group may end with none pressed.
  if (pressed && IsCategory(button))
    for (const Category& category : Categories) ControlOf(category.button).pressed = false;
  ControlOf(button).pressed = pressed;
  Told(Describe("SetPressed", button, pressed ? "true" : "false"));
}

void HeadlessOutputOptionsView::SetHeight(int height) {
  height_ = height;
  Told("SetHeight(" + std::to_string(height) + ")");
}

// Changed through SetChecked, which stands for the user and so is not reported through Told.
bool HeadlessOutputOptionsView::Checked(OptionControl checkBox) { return ControlOf(checkBox).checked; }

// Returns the prepared answer whatever the arguments; they only appear in the report.
std::string HeadlessOutputOptionsView::PickFolder(const std::string& title, const std::string& root,
                                                  const std::string& path) {
  Told("PickFolder(" + title + ", " + root + ", " + path + ")");
  return folderAnswer;
}

void HeadlessOutputOptionsView::FillPreviewBlack() {
  ++blackFills_;
  Told("FillPreviewBlack()");
}

Rect HeadlessOutputOptionsView::PreviewArea() { return area; }

// The bitmap is ignored; only the count and the last rectangle are kept.
void HeadlessOutputOptionsView::DrawPreview(const engine::Bitmap&, const Rect& rect) {
  ++draws_;
  lastDrawRect_ = rect;
  Told("DrawPreview(" + std::to_string(rect.left) + ", " + std::to_string(rect.top) + ", " +
       std::to_string(rect.right) + ", " + std::to_string(rect.bottom) + ")");
}

void HeadlessOutputOptionsView::SetScrubberPosition(int givenPosition) {
  // The inner max keeps the upper bound from falling below 0, which std::clamp requires. With a
  // maximum of 10, 15 becomes 10; with a maximum of -1, every position becomes 0.
  const int position = std::clamp(givenPosition, 0, std::max(scrubber_.max, 0));
  const bool moved = position != scrubber_.position;
  scrubber_.position = position;
  // Reports the requested position, before the clamp, and does so ahead of the notification, so
  // calls made by the handler are reported after this one.
  Told("SetScrubberPosition(" + std::to_string(givenPosition) + ")");
  // The new position is already stored, so the handler reads the current value, and a handler that
  // sets the same position again does not trigger itself.
  if (moved && onScrubberChange) onScrubberChange();
}

void HeadlessOutputOptionsView::SetScrubberMax(int max) {
  scrubber_.max = max;
  Told("SetScrubberMax(" + std::to_string(max) + ")");
  // Shrinking the range pulls the position along and notifies: position 8 with a new maximum of 5
  // moves to 5. A maximum of -3 is stored as it is, but the position is clamped to 0.
  if (scrubber_.position > std::max(max, 0)) SetScrubberPosition(max);
}

void HeadlessOutputOptionsView::SetScrubberTickFrequency(int frequency) {
  scrubber_.tickFrequency = frequency;
  Told("SetScrubberTickFrequency(" + std::to_string(frequency) + ")");
}

void HeadlessOutputOptionsView::SetScrubberPageSize(int pageSize) {
  scrubber_.pageSize = pageSize;
  Told("SetScrubberPageSize(" + std::to_string(pageSize) + ")");
}

void HeadlessOutputOptionsView::SetScrubberSliderVisible(bool visible) {
  scrubber_.sliderVisible = visible;
  Told(std::string("SetScrubberSliderVisible(") + (visible ? "true" : "false") + ")");
}

int HeadlessOutputOptionsView::ScrubberPosition() { return scrubber_.position; }

int HeadlessOutputOptionsView::ScrubberMax() { return scrubber_.max; }

}  // namespace zv::profiles
