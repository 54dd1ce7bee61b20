// What the Output Options logic needs of a window: the dialog's controls by
// their names and the few operations done on them. A toolkit view implements
// OutputOptionsView; the logic (OutputOptionsController) never sees the toolkit.
#pragma once

#include <string>

#include "i18n/Translate.h"

namespace zv::engine {
class Bitmap;
}  // namespace zv::engine

namespace zv::profiles {

enum class OptionControl {
  // Lists: combo boxes and radio groups.
  Profile,
  Quality,
  VideoCodec,
  FrameSize,
  FrameRate,
  AudioCodec,
  SampleRate,
  Channels,
  AspectRatio,
  Norm,
  // Track bars.
  VideoBitrate,
  AudioBitrate,
  Volume,
  // Labels.
  VideoBitrateLabel,
  AudioBitrateLabel,
  VolumeLabel,
  PreviewTime,
  // Check boxes.
  KeepAspect,
  AdjustVolume,
  // Tool buttons: the six categories in tag order, then the advanced switch.
  CategoryPsp,
  CategoryOlderPsp,
  CategoryPspTv,
  CategoryPs3,
  CategoryMp4,
  CategoryAudio,
  Advanced,
  // The source preview: scrubber and picture.
  Scrubber,
  PreviewImage,
};
constexpr int OptionControlCount = static_cast<int>(OptionControl::PreviewImage) + 1;
// The list controls come first.
constexpr int ListControlCount = static_cast<int>(OptionControl::Norm) + 1;

// One category button of the tool bar.
struct Category {
  int tag;
  OptionControl button;
  const char* caption;
  const char* group;
  const char* profile;  // the profile the category selects
};
inline constexpr Category Categories[] = {
    {0, OptionControl::CategoryPsp, ZV_TRANSLATE_NOOP("OutputOptions", "To PSP"), "psp_v",
     "Sony PSP MPEG-4 H264 Movie (*.mp4)"},
    {1, OptionControl::CategoryOlderPsp, ZV_TRANSLATE_NOOP("OutputOptions", "To Older PSP"), "pspolder_v",
     "Sony PSP MPEG-4 Movie (*.mp4)"},
    {2, OptionControl::CategoryPspTv, ZV_TRANSLATE_NOOP("OutputOptions", "PSP for TV Out"), "psptv_v",
     "Sony PSP TV Out (*.mp4)"},
    {3, OptionControl::CategoryPs3, ZV_TRANSLATE_NOOP("OutputOptions", "To PS3"), "ps3_v",
     "Sony PS3 NTSC H264 Movie  (*.mp4)"},
    {4, OptionControl::CategoryMp4, ZV_TRANSLATE_NOOP("OutputOptions", "   To MP4  General    "), "mp4_v",
     "MPEG-4 Movie (*.mp4)"},
    {5, OptionControl::CategoryAudio, ZV_TRANSLATE_NOOP("OutputOptions", "To Audio"), "audio_a", "MP3 Audio (*.mp3)"},
};

// Pixels; Right and Bottom are exclusive.
struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

// A view reports the user's own actions to the logic (OutputOptionsController's handlers);
// it does not report the changes the logic makes through these operations,
// except the scrubber, whose moves it always reports (ScrubberMoved).
class OutputOptionsView {
 public:
  virtual ~OutputOptionsView() = default;

  // Lists. Setting the item index of a combo box also sets its text; setting
  // its text selects the item of that text, or none.
  virtual void ClearItems(OptionControl list) = 0;
  virtual void AddItem(OptionControl list, const std::string& text) = 0;
  virtual void ReplaceItem(OptionControl list, int index, const std::string& text) = 0;
  virtual void SetText(OptionControl list, const std::string& text) = 0;
  virtual void SetItemIndex(OptionControl list, int index) = 0;
  virtual int ItemIndex(OptionControl list) = 0;

  virtual void SetVisible(OptionControl control, bool visible) = 0;
  virtual void SetEnabled(OptionControl control, bool enabled) = 0;
  virtual void SetPosition(OptionControl trackBar, int position) = 0;
  virtual void SetLabel(OptionControl label, const std::string& text) = 0;
  // Category buttons are grouped: pressing one releases the others.
  virtual void SetPressed(OptionControl button, bool pressed) = 0;
  virtual void SetHeight(int height) = 0;
  virtual bool Checked(OptionControl checkBox) = 0;

  // A folder picker for file-system folders with an edit box, titled
  // title, rooted at root and preselecting path when they are not empty,
  // centred, modal to the whole program. The chosen folder, or empty.
  virtual std::string PickFolder(const std::string& title, const std::string& root, const std::string& path) = 0;

  // The source preview: a black area, the picture drawn scaled into a
  // rectangle of it, and the scrubber (enabled state through SetEnabled).
  // A view that shows no picture at all (one without a window) says so:
  // the logic then decodes and converts none for it.
  virtual bool ShowsPreview() { return true; }
  virtual void FillPreviewBlack() = 0;
  virtual Rect PreviewArea() = 0;
  virtual void DrawPreview(const engine::Bitmap& bitmap, const Rect& rect) = 0;
  virtual void SetScrubberPosition(int position) = 0;
  virtual void SetScrubberMax(int max) = 0;
  virtual void SetScrubberTickFrequency(int frequency) = 0;
  virtual void SetScrubberPageSize(int pageSize) = 0;
  virtual void SetScrubberSliderVisible(bool visible) = 0;
  virtual int ScrubberPosition() = 0;
  virtual int ScrubberMax() = 0;
};

}  // namespace zv::profiles
