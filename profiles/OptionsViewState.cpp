// The Output Options view without a window.
#include "OptionsViewState.h"

#include <algorithm>

namespace zv {

namespace {

// Looks the control up in Categories, so a button added to that table joins the group SetPressed
// releases. The advanced switch is not in it and gives false.
bool IsCategory(TOptionControl AControl) {
  for (const TCategory& category : Categories)
    if (category.Button == AControl) return true;
  return false;
}

// Builds the line given to Told. An empty value still leaves the separator, so clearing the format
// list reads "ClearItems(cmbFormats, )".
std::string Describe(const char* AOperation, TOptionControl AControl, const std::string& AValue) {
  return std::string(AOperation) + "(" + ControlName(AControl) + ", " + AValue + ")";
}

}  // namespace

// The enum value is the index, so the names must stand in exactly the order of TOptionControl. A
// name left out would shift those after it and leave a null pointer at the end.
const char* ControlName(TOptionControl AControl) {
  static constexpr const char* names[OptionControlCount] = {
      "cmbFormats",      "cmbQuality",     "cmbVideoCodec",  "cmbFrameSize", "cmbFrameRate", "cmbAudioCodec",
      "cmbAudioSampleRate", "cmbAudioChannels", "grpAspectRatio", "grpNorm",   "trcBitRate",   "trcAudioBitrate",
      "trcVolume",       "labVideBit",     "labAudioBit",    "labVolume",    "lblPTS",       "chkKeepAspect",
      "chkAudioVolume",  "bPSP",           "bPSPOld",        "bPSPTV",       "bPS3",         "bMP4",
      "ToolButton1",     "btnAdv",         "trcPreview",     "imgPreview"};
  return names[static_cast<int>(AControl)];
}

void TOptionsViewState::ClearItems(TOptionControl AList) {
  // Assigning a fresh TList drops the text and sets the index back to -1 along with the items.
  ListOf(AList) = {};
  Told(Describe("ClearItems", AList, ""));
}

void TOptionsViewState::AddItem(TOptionControl AList, const std::string& AText) {
  // Adding never selects: the text and index stay as they were until SetText or SetItemIndex.
  ListOf(AList).Items.push_back(AText);
  Told(Describe("AddItem", AList, AText));
}

void TOptionsViewState::ReplaceItem(TOptionControl AList, int AIndex, const std::string& AText) {
  TList& list = ListOf(AList);
  // An index outside the list changes nothing, yet the call is still told. Replacing the selected
  // item leaves Text with the old wording until the text or index is set again.
  if (AIndex >= 0 && AIndex < static_cast<int>(list.Items.size())) list.Items[AIndex] = AText;
  Told(Describe("ReplaceItem", AList, std::to_string(AIndex) + ", " + AText));
}

void TOptionsViewState::SetText(TOptionControl AList, const std::string& AText) {
  TList& list = ListOf(AList);
  list.Text = AText;
  // The text is kept even when no item matches, with the index at -1; "N/A" on a list without such
  // an item is an example. Among equal items the first one is selected.
  auto found = std::find(list.Items.begin(), list.Items.end(), AText);
  list.ItemIndex = found == list.Items.end() ? -1 : static_cast<int>(found - list.Items.begin());
  Told(Describe("SetText", AList, AText));
}

void TOptionsViewState::SetItemIndex(TOptionControl AList, int AIndex) {
  TList& list = ListOf(AList);
  // With three items, 2 selects the last, while 3 or -1 ends as index -1 with an empty text. The
  // told call carries the index as it was given.
  const bool inside = AIndex >= 0 && AIndex < static_cast<int>(list.Items.size());
  list.ItemIndex = inside ? AIndex : -1;
  list.Text = inside ? list.Items[AIndex] : "";
  Told(Describe("SetItemIndex", AList, std::to_string(AIndex)));
}

int TOptionsViewState::ItemIndex(TOptionControl AList) { return ListOf(AList).ItemIndex; }

void TOptionsViewState::SetVisible(TOptionControl AControl, bool AVisible) {
  ControlOf(AControl).Visible = AVisible;
  Told(Describe("SetVisible", AControl, AVisible ? "true" : "false"));
}

void TOptionsViewState::SetEnabled(TOptionControl AControl, bool AEnabled) {
  ControlOf(AControl).Enabled = AEnabled;
  Told(Describe("SetEnabled", AControl, AEnabled ? "true" : "false"));
}

void TOptionsViewState::SetPosition(TOptionControl ATrackBar, int APosition) {
  ControlOf(ATrackBar).Position = APosition;
  Told(Describe("SetPosition", ATrackBar, std::to_string(APosition)));
}

void TOptionsViewState::SetLabel(TOptionControl ALabel, const std::string& AText) {
  ControlOf(ALabel).Label = AText;
  Told(Describe("SetLabel", ALabel, AText));
}

void TOptionsViewState::SetPressed(TOptionControl AButton, bool APressed) {
  // The whole group is released first, the pressed button included, so its own state must be set
  // afterwards. Releasing a button, or pressing one outside the group, leaves the others alone.
  if (APressed && IsCategory(AButton))
    for (const TCategory& category : Categories) ControlOf(category.Button).Pressed = false;
  ControlOf(AButton).Pressed = APressed;
  Told(Describe("SetPressed", AButton, APressed ? "true" : "false"));
}

void TOptionsViewState::SetHeight(int AHeight) {
  FHeight = AHeight;
  Told("SetHeight(" + std::to_string(AHeight) + ")");
}

bool TOptionsViewState::Checked(TOptionControl ACheckBox) { return ControlOf(ACheckBox).Checked; }

std::string TOptionsViewState::PickFolder(const std::string& ATitle, const std::string& ARoot,
                                          const std::string& APath) {
  // The answer is FolderAnswer whatever the arguments are; left empty, it plays a user who
  // cancels.
  Told("PickFolder(" + ATitle + ", " + ARoot + ", " + APath + ")");
  return FolderAnswer;
}

void TOptionsViewState::FillPreviewBlack() {
  ++FBlackFills;
  Told("FillPreviewBlack()");
}

TRect TOptionsViewState::PreviewArea() { return Area; }

// The bitmap is not looked at; only the number of draws and the last rectangle are kept.
void TOptionsViewState::DrawPreview(const TBitmap&, const TRect& ARect) {
  ++FDraws;
  FLastDrawRect = ARect;
  Told("DrawPreview(" + std::to_string(ARect.Left) + ", " + std::to_string(ARect.Top) + ", " +
       std::to_string(ARect.Right) + ", " + std::to_string(ARect.Bottom) + ")");
}

void TOptionsViewState::SetScrubberPosition(int APosition) {
  // With Max 10, a request for 15 becomes 10 and one for -3 becomes 0. The inner max keeps the
  // upper bound from falling below the lower one, which std::clamp requires.
  const int position = std::clamp(APosition, 0, std::max(FScrubber.Max, 0));
  const bool moved = position != FScrubber.Position;
  FScrubber.Position = position;
  Told("SetScrubberPosition(" + std::to_string(APosition) + ")");
  // Sent last, so the handler already reads the new position, and only on a real move, so a
  // handler that sets the same position again does not call itself endlessly.
  if (moved && OnScrubberChange) OnScrubberChange();
}

void TOptionsViewState::SetScrubberMax(int AMax) {
  FScrubber.Max = AMax;
  Told("SetScrubberMax(" + std::to_string(AMax) + ")");
  // The new maximum must be stored first, since SetScrubberPosition clamps against it. At position
  // 8, a maximum of 5 pulls the scrubber to 5 and sends the change notification.
  if (FScrubber.Position > std::max(AMax, 0)) SetScrubberPosition(AMax);
}

void TOptionsViewState::SetScrubberTickFrequency(int AFrequency) {
  FScrubber.TickFrequency = AFrequency;
  Told("SetScrubberTickFrequency(" + std::to_string(AFrequency) + ")");
}

void TOptionsViewState::SetScrubberPageSize(int APageSize) {
  FScrubber.PageSize = APageSize;
  Told("SetScrubberPageSize(" + std::to_string(APageSize) + ")");
}

void TOptionsViewState::SetScrubberSliderVisible(bool AVisible) {
  FScrubber.SliderVisible = AVisible;
  Told(std::string("SetScrubberSliderVisible(") + (AVisible ? "true" : "false") + ")");
}

int TOptionsViewState::ScrubberPosition() { return FScrubber.Position; }

int TOptionsViewState::ScrubberMax() { return FScrubber.Max; }

}  // namespace zv
