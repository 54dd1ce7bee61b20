// TfrmOption: creation, showing, categories, confirming, the track-bar labels,
// the folder picker, and the control values it keeps for the view. Choosing a
// profile and a quality is in OptionsProfile.cpp.
#include "OptionsU.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "FFDecode.h"

namespace zv {

namespace {

// The order of the rows below is also the order of FPositions: TrackBarIndex returns a row number
// that is used for both.
struct TTrackBarRange {
  TOptionControl TrackBar, Label;
  int Min, Max, Initial;
};
// Bit rates in kbit/s; the volume's 256 means unchanged.
constexpr TTrackBarRange TrackBars[] = {
    {TOptionControl::trcBitRate, TOptionControl::labVideBit, 16, 5000, 16},
    {TOptionControl::trcAudioBitrate, TOptionControl::labAudioBit, 16, 448, 16},
    {TOptionControl::trcVolume, TOptionControl::labVolume, 0, 512, 256},
};

// The bound 3 must stay equal to the number of rows in TrackBars and the size of FPositions. Any
// other control throws.
int TrackBarIndex(TOptionControl ATrackBar) {
  for (int i = 0; i < 3; ++i)
    if (TrackBars[i].TrackBar == ATrackBar) return i;
  throw std::invalid_argument("not a track bar of the Output Options dialog");
}

// The error_code overload makes a path that cannot be examined count as no folder instead of
// throwing.
bool IsFolder(const std::string& APath) {
  std::error_code error;
  return !APath.empty() && std::filesystem::is_directory(APath, error);
}

}  // namespace

// The object keeps references to the view, the decoder and the main window's records, so all of
// them must outlive it.
TfrmOption::TfrmOption(TOptionsView& AView, TFFDecoder& ADecoder, TOptionsTargets ATargets,
                       const std::function<TXMLRootType()>& ALoadCatalogue)
    : FView(AView), FDecoder(ADecoder), FTargets(std::move(ATargets)), FPreview(AView, ADecoder) {
  // The view starts as the form was designed; make it agree with the model.
  for (const char* norm : {"PAL", "NTSC"}) AddItem(TOptionControl::grpNorm, norm);
  // FPositions starts as zeros, below the bit rates' minimum of 16; this brings positions, view
  // and labels into range together.
  for (const TTrackBarRange& range : TrackBars) SetPosition(range.TrackBar, range.Initial);
  SetEnabled(TOptionControl::trcVolume, false);

  BuildInputOptions();
  FPreview.ResetPreview();
  // An exception from the loader leaves the constructor, so no dialog exists without a catalogue.
  FCatalogueRoot = ALoadCatalogue ? ALoadCatalogue() : LoadCatalogue("video");
  FPreview.PreparePreview();
}

// Controls that have a list must come first in TOptionControl, because the enum value is the index
// into FLists. A control beyond them throws.
TfrmOption::TListModel& TfrmOption::List(TOptionControl AList) {
  if (Index(AList) >= static_cast<int>(FLists.size())) throw std::invalid_argument("not a list control");
  return FLists[Index(AList)];
}

const TfrmOption::TListModel& TfrmOption::List(TOptionControl AList) const {
  return const_cast<TfrmOption*>(this)->List(AList);
}

// Resets the selected text along with the items.
void TfrmOption::ClearItems(TOptionControl AList) {
  List(AList) = {};
  FView.ClearItems(AList);
}

void TfrmOption::AddItem(TOptionControl AList, const std::string& AText) {
  List(AList).Items.push_back(AText);
  FView.AddItem(AList, AText);
}

// An index outside the list throws at the model, before the view is touched. The selected text
// stays as it was.
void TfrmOption::ReplaceItem(TOptionControl AList, int AIndex, const std::string& AText) {
  List(AList).Items.at(AIndex) = AText;
  FView.ReplaceItem(AList, AIndex, AText);
}

void TfrmOption::SetText(TOptionControl AList, const std::string& AText) {
  List(AList).Text = AText;
  FView.SetText(AList, AText);
}

// The model keeps the selection as text only. An index outside the list, such as -1, empties that
// text and is still passed on to the view.
void TfrmOption::SetItemIndex(TOptionControl AList, int AIndex) {
  TListModel& list = List(AList);
  list.Text = AIndex >= 0 && AIndex < static_cast<int>(list.Items.size()) ? list.Items[AIndex] : "";
  FView.SetItemIndex(AList, AIndex);
}

void TfrmOption::SetVisible(TOptionControl AControl, bool AVisible) {
  FState[Index(AControl)].Visible = AVisible;
  FView.SetVisible(AControl, AVisible);
}

void TfrmOption::SetEnabled(TOptionControl AControl, bool AEnabled) {
  FState[Index(AControl)].Enabled = AEnabled;
  FView.SetEnabled(AControl, AEnabled);
}

int TfrmOption::Position(TOptionControl ATrackBar) const { return FPositions[TrackBarIndex(ATrackBar)]; }

// The position is stored before the label is updated, because the label methods read it back. A
// bit rate of 9000 is stored as 5000 and labelled "5000 kbps".
void TfrmOption::SetPosition(TOptionControl ATrackBar, int APosition) {
  const int i = TrackBarIndex(ATrackBar);
  FPositions[i] = std::clamp(APosition, TrackBars[i].Min, TrackBars[i].Max);
  FView.SetPosition(ATrackBar, FPositions[i]);
  UpdateTrackBarLabel(ATrackBar);
}

void TfrmOption::UpdateTrackBarLabel(TOptionControl ATrackBar) {
  switch (ATrackBar) {
    case TOptionControl::trcBitRate: trcBitRateChange(); break;
    case TOptionControl::trcAudioBitrate: trcAudioBitrateChange(); break;
    default: trcVolumeChange(); break;
  }
}

void TfrmOption::trcBitRateChange() {
  FView.SetLabel(TOptionControl::labVideBit, std::to_string(Position(TOptionControl::trcBitRate)) + " kbps");
}

void TfrmOption::trcAudioBitrateChange() {
  FView.SetLabel(TOptionControl::labAudioBit, std::to_string(Position(TOptionControl::trcAudioBitrate)) + " kbps");
}

// The label counts from 256: position 300 reads "Volume: +44" and 200 reads "Volume: -56", where
// to_string supplies the minus.
void TfrmOption::trcVolumeChange() {
  const int position = Position(TOptionControl::trcVolume);
  FView.SetLabel(TOptionControl::labVolume, position == 256 ? std::string("Volume: 0 - Normal")
                                                             : "Volume: " + std::string(position > 256 ? "+" : "") +
                                                                   std::to_string(position - 256));
}

void TfrmOption::FormShow() {
  FView.SetHeight(CompactHeight);
  // In edit mode no profile is loaded, so the values the caller has put in stay.
  if (!EditMode) OpenWithProfile(Categories[0].Group, Categories[0].Profile);
}

// Input options and source size are read again first, because the decoder may hold another file
// than when the dialog was created.
void TfrmOption::OpenWithProfile(const std::string& AGroup, const std::string& ATitle) {
  BuildInputOptions();
  KeepSourceSize();

  FillFormats(AGroup);
  SelectProfile(ATitle);
  // FillFormats has selected the first profile of the group. The text must name ATitle before
  // ApplyQuality runs, as that looks the profile up by this text.
  SetText(TOptionControl::cmbFormats, ATitle);
  for (const TCategory& category : Categories)
    if (AGroup == category.Group) FView.SetPressed(category.Button, true);
  ApplyQuality();
}

// A tag of no category changes nothing. The list's text is left on the first profile of the group,
// where ApplyQuality looks, so a category's Profile has to be that first one for both steps to
// mean the same profile.
void TfrmOption::ButtonChoice(int ATag) {
  for (const TCategory& category : Categories) {
    if (category.Tag != ATag) continue;
    FillFormats(category.Group);
    SelectProfile(category.Profile);
    ApplyQuality();
    return;
  }
}

void TfrmOption::ListTextChanged(TOptionControl AList, const std::string& AText) {
  // Only the model is written, since the text comes from the view. Profile and quality then load
  // their values; other lists need no follow-up.
  List(AList).Text = AText;
  if (AList == TOptionControl::cmbFormats) cmbFormatsChange();
  if (AList == TOptionControl::cmbQuality) cmbQualityChange();
}

// Unlike a category, a profile chosen from the list keeps the list defaults
// until the user picks a quality.
void TfrmOption::cmbFormatsChange() { SelectProfile(Text(TOptionControl::cmbFormats)); }

void TfrmOption::cmbQualityChange() { ApplyQuality(); }

// Going through SetPosition clamps the user's value too and updates the label.
void TfrmOption::TrackBarChanged(TOptionControl ATrackBar, int APosition) { SetPosition(ATrackBar, APosition); }

void TfrmOption::chkAudioVolumeClick() {
  SetEnabled(TOptionControl::trcVolume, FView.Checked(TOptionControl::chkAudioVolume));
}

void TfrmOption::btnAdvClick(bool ADown) { FView.SetHeight(ADown ? AdvancedHeight : CompactHeight); }

void TfrmOption::FormClose() {
  FView.SetPressed(TOptionControl::btnAdv, false);
  FView.SetHeight(CompactHeight);
}

void TfrmOption::FormHide() { FPreview.FormHide(); }

// Starts from an empty record, so no option of an earlier file is left. A forced format "mpeg"
// gives the text " -f mpeg". The result is also copied into the main window's record.
void TfrmOption::BuildInputOptions() {
  FInputOptions = {};
  FInputOptions.FileName = FDecoder.FileName();
  if (!FDecoder.ForcedFormat().empty()) FInputOptions.Options += " -f " + FDecoder.ForcedFormat();
  FTargets.InputOptions = FInputOptions;
}

void TfrmOption::btnOkClick() {
  // Without a usable output folder the source's own is taken, with its slash: "/media/film.avi"
  // gives "/media/". A name without a slash gives an empty folder.
  if (!IsFolder(FTargets.OutputFolder)) {
    const std::string source = FDecoder.FileName();
    const size_t slash = source.rfind('/');
    FTargets.OutputFolder = slash == std::string::npos ? std::string() : source.substr(0, slash + 1);
  }
  // Calling an empty std::function would throw, so the callback may be left out.
  if (FTargets.EnableOutputFolderButton) FTargets.EnableOutputFolderButton();
  BuildOutputOptions();
}

// Not const, because check boxes and item indexes are asked of the view; texts, positions and
// states come from the model.
TDialogChoices TfrmOption::Choices() {
  using C = TOptionControl;
  TDialogChoices choices;
  choices.ProfileGroup = FindProfile(FCatalogueRoot, Text(C::cmbFormats)).Groups();
  choices.Quality = Text(C::cmbQuality);
  choices.VideoCodec = Text(C::cmbVideoCodec);
  choices.VideoCodecEnabled = Enabled(C::cmbVideoCodec);
  choices.FrameSize = Text(C::cmbFrameSize);
  choices.FrameSizeEnabled = Enabled(C::cmbFrameSize);
  choices.FrameRate = Text(C::cmbFrameRate);
  choices.FrameRateEnabled = Enabled(C::cmbFrameRate);
  choices.AudioCodec = Text(C::cmbAudioCodec);
  choices.AudioChannels = Text(C::cmbAudioChannels);
  choices.AudioSampleRate = Text(C::cmbAudioSampleRate);
  choices.AspectVisible = Visible(C::grpAspectRatio);
  const int aspect = FView.ItemIndex(C::grpAspectRatio);
  const std::vector<std::string>& aspects = Items(C::grpAspectRatio);
  // With nothing selected the index is outside the list and AspectItem stays empty.
  if (aspect >= 0 && aspect < static_cast<int>(aspects.size())) choices.AspectItem = aspects[aspect];
  choices.NormVisible = Visible(C::grpNorm);
  choices.NormIndex = FView.ItemIndex(C::grpNorm);
  choices.VideoBitrate = Position(C::trcBitRate);
  choices.AudioBitrate = Position(C::trcAudioBitrate);
  choices.Volume = Position(C::trcVolume);
  choices.AdjustVolume = FView.Checked(C::chkAudioVolume);
  choices.KeepAspect = FView.Checked(C::chkKeepAspect);
  choices.EditMode = EditMode;
  choices.FromDVD = FromDVD;
  return choices;
}

// Where no stream information can be read, the defaults stay: -1 for the size and 0 for the frame
// rate.
TSourceFacts TfrmOption::SourceFacts() const {
  TSourceFacts facts;
  facts.HasVideo = FDecoder.FirstVideoStreamIndex() >= 0;
  TVideoStreamInfo info{};
  if (FDecoder.VideoStreamCount() > 0 && FDecoder.GetVideoStreamInfo(info)) {
    facts.Width = info.Width;
    facts.Height = info.Height;
    facts.FrameRateNum = info.FrameRateNum;
    facts.FrameRateDen = info.FrameRateDen;
  }
  return facts;
}

// Writes -1 for a file without video, so the size of the file before it does not linger in Vars.
void TfrmOption::KeepSourceSize() {
  TVideoStreamInfo info{};
  const bool hasVideo = FDecoder.VideoStreamCount() > 0 && FDecoder.GetVideoStreamInfo(info);
  Vars.SourceWidth = hasVideo ? info.Width : -1;
  Vars.SourceHeight = hasVideo ? info.Height : -1;
}

void TfrmOption::BuildOutputOptions() {
  // Kept before building, so that RebuildForLoadedSource can apply the same choices to further
  // files.
  FConfirmed = Choices();
  BuildOutputOptions(*FConfirmed);
}

void TfrmOption::BuildOutputOptions(const TDialogChoices& AChoices) {
  // The zv:: is needed: inside the class the plain name finds the member functions and hides the
  // builder's. Vars is passed to be changed as well as read.
  TBuildResult result = zv::BuildOutputOptions(AChoices, SourceFacts(), Services, Vars);
  FOutputOptions = std::move(result.Output);
  FFilterChain = std::move(result.FilterChain);
  FTargets.OutputOptions = FOutputOptions;
}

// The closed dialog's controls are not read again: what OK confirmed is the
// rule for every file of the add.
void TfrmOption::RebuildForLoadedSource() {
  BuildInputOptions();
  // Has to come before the build, which takes the "original" frame size from Vars.
  KeepSourceSize();
  // Without a confirmed set the current controls are read, and they are not kept as confirmed.
  BuildOutputOptions(FConfirmed ? *FConfirmed : Choices());
}

bool TfrmOption::ProfileFitsLoadedSource() const {
  return !ProfileNeedsPicture(FindProfile(FCatalogueRoot, Text(TOptionControl::cmbFormats)).Groups()) ||
         FDecoder.VideoStreamCount() > 0;
}

// APath is both the starting folder and the result. It changes only when a folder is picked.
bool TfrmOption::SelectFolder(const std::string& ATitle, const std::string& ARoot, std::string& APath) {
  std::string start;
  if (IsFolder(APath)) {
    std::error_code error;
    // Makes the start absolute and removes "." and ".." parts by text alone, without following
    // links: "/a/b/../c" becomes "/a/c".
    start = std::filesystem::absolute(APath, error).lexically_normal().string();
  }
  std::string chosen = FView.PickFolder(ATitle, ARoot, start);
  if (chosen.empty()) return false;
  // The result ends in a slash, the same form btnOkClick gives the output folder.
  if (chosen.back() != '/') chosen += '/';
  APath = chosen;
  return true;
}

}  // namespace zv
