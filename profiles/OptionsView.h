// What the Output Options logic needs of a window: the dialog's controls by
// their names and the few operations done on them. A toolkit view implements
// TOptionsView; the logic (TfrmOption) never sees the toolkit.
#pragma once

#include <string>

namespace zv {

class TBitmap;

enum class TOptionControl {
  // Lists: combo boxes and radio groups.
  cmbFormats,
  cmbQuality,
  cmbVideoCodec,
  cmbFrameSize,
  cmbFrameRate,
  cmbAudioCodec,
  cmbAudioSampleRate,
  cmbAudioChannels,
  grpAspectRatio,
  grpNorm,
  // Track bars.
  trcBitRate,
  trcAudioBitrate,
  trcVolume,
  // Labels.
  labVideBit,
  labAudioBit,
  labVolume,
  lblPTS,
  // Check boxes.
  chkKeepAspect,
  chkAudioVolume,
  // Tool buttons: the six categories in tag order, then the advanced switch.
  bPSP,
  bPSPOld,
  bPSPTV,
  bPS3,
  bMP4,
  ToolButton1,
  btnAdv,
  // The source preview: scrubber and picture.
  trcPreview,
  imgPreview,
};
constexpr int OptionControlCount = static_cast<int>(TOptionControl::imgPreview) + 1;
// The list controls come first.
constexpr int ListControlCount = static_cast<int>(TOptionControl::grpNorm) + 1;

// One category button of the tool bar.
struct TCategory {
  int Tag;
  TOptionControl Button;
  const char* Caption;
  const char* Group;
  const char* Profile;  // the profile the category selects
};
inline constexpr TCategory Categories[] = {
    {0, TOptionControl::bPSP, "To PSP", "psp_v", "Sony PSP MPEG-4 H264 Movie (*.mp4)"},
    {1, TOptionControl::bPSPOld, "To Older PSP", "pspolder_v", "Sony PSP MPEG-4 Movie (*.mp4)"},
    {2, TOptionControl::bPSPTV, "PSP for TV Out", "psptv_v", "Sony PSP TV Out (*.mp4)"},
    {3, TOptionControl::bPS3, "To PS3", "ps3_v", "Sony PS3 NTSC H264 Movie  (*.mp4)"},
    {4, TOptionControl::bMP4, "   To MP4  General    ", "mp4_v", "MPEG-4 Movie (*.mp4)"},
    {5, TOptionControl::ToolButton1, "To Audio", "audio_a", "MP3 Audio (*.mp3)"},
};

// Pixels; Right and Bottom are exclusive.
struct TRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool operator==(const TRect&) const = default;
};

// A view reports the user's own actions to the logic (TfrmOption's handlers);
// it does not report the changes the logic makes through these operations,
// except the scrubber, whose moves it always reports (trcPreviewChange).
class TOptionsView {
 public:
  virtual ~TOptionsView() = default;

  // Lists. Setting the item index of a combo box also sets its text; setting
  // its text selects the item of that text, or none.
  virtual void ClearItems(TOptionControl AList) = 0;
  virtual void AddItem(TOptionControl AList, const std::string& AText) = 0;
  virtual void ReplaceItem(TOptionControl AList, int AIndex, const std::string& AText) = 0;
  virtual void SetText(TOptionControl AList, const std::string& AText) = 0;
  virtual void SetItemIndex(TOptionControl AList, int AIndex) = 0;
  virtual int ItemIndex(TOptionControl AList) = 0;

  virtual void SetVisible(TOptionControl AControl, bool AVisible) = 0;
  virtual void SetEnabled(TOptionControl AControl, bool AEnabled) = 0;
  virtual void SetPosition(TOptionControl ATrackBar, int APosition) = 0;
  virtual void SetLabel(TOptionControl ALabel, const std::string& AText) = 0;
  // Category buttons are grouped: pressing one releases the others.
  virtual void SetPressed(TOptionControl AButton, bool APressed) = 0;
  virtual void SetHeight(int AHeight) = 0;
  virtual bool Checked(TOptionControl ACheckBox) = 0;

  // A folder picker for file-system folders with an edit box, titled
  // ATitle, rooted at ARoot and preselecting APath when they are not empty,
  // centred, modal to the whole program. The chosen folder, or empty.
  virtual std::string PickFolder(const std::string& ATitle, const std::string& ARoot, const std::string& APath) = 0;

  // The source preview: a black area, the picture drawn scaled into a
  // rectangle of it, and the scrubber (enabled state through SetEnabled).
  virtual void FillPreviewBlack() = 0;
  virtual TRect PreviewArea() = 0;
  virtual void DrawPreview(const TBitmap& ABitmap, const TRect& ARect) = 0;
  virtual void SetScrubberPosition(int APosition) = 0;
  virtual void SetScrubberMax(int AMax) = 0;
  virtual void SetScrubberTickFrequency(int AFrequency) = 0;
  virtual void SetScrubberPageSize(int APageSize) = 0;
  virtual void SetScrubberSliderVisible(bool AVisible) = 0;
  virtual int ScrubberPosition() = 0;
  virtual int ScrubberMax() = 0;
};

}  // namespace zv
