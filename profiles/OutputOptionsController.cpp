// OutputOptionsController: creation, showing, categories, confirming, the track-bar labels,
// the folder picker, and the control values it keeps for the view. Choosing a
// profile and a quality is in OutputOptionsCatalogue.cpp.
#include "profiles/OutputOptionsController.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "engine/Decoder.h"
#include "i18n/Translate.h"

namespace zv::profiles {

namespace {

// SetPosition clamps to min and max, and the constructor applies initial. The place of a row in
// the table below is also the index of its value in positions_.
struct TrackBarRange {
  OptionControl trackBar, label;
  int min, max, initial;
};
// Bit rates in kbit/s; the volume's 256 means unchanged.
constexpr TrackBarRange TrackBars[] = {
    {OptionControl::VideoBitrate, OptionControl::VideoBitrateLabel, 16, 5000, 16},
    {OptionControl::AudioBitrate, OptionControl::AudioBitrateLabel, 16, 448, 16},
    {OptionControl::Volume, OptionControl::VolumeLabel, 0, 512, 256},
};

int TrackBarIndex(OptionControl trackBar) {
  // The bound has to match the number of rows in TrackBars; a row added without raising it would
  // never be found.
  for (int i = 0; i < 3; ++i)
    if (TrackBars[i].trackBar == trackBar) return i;
  throw std::invalid_argument("not a track bar of the Output Options dialog");
}

// The error_code overload makes a path that cannot be examined count as no folder instead of
// throwing.
bool IsFolder(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_directory(path, error);
}

}  // namespace

// The view is called from in here, so it must be ready to take calls before the controller is
// made. The input options are built from whatever the decoder holds at this moment;
// OpenWithProfile and RebuildForLoadedSource build them again.
OutputOptionsController::OutputOptionsController(OutputOptionsView& view, engine::Decoder& decoder,
                                                 OutputOptionsTargets targets,
                                                 const std::function<zv::profiles::CatalogueRoot()>& loadCatalogue)
    : view_(view), decoder_(decoder), targets_(std::move(targets)), preview_(view, decoder) {
  // The view starts as the form was designed; make it agree with the model.
  for (const char* norm : {"PAL", "NTSC"}) AddItem(OptionControl::Norm, norm);
  // SetPosition also writes the labels, so the volume starts at 256 with its "Normal" text.
  for (const TrackBarRange& range : TrackBars) SetPosition(range.trackBar, range.initial);
  SetEnabled(OptionControl::Volume, false);

  BuildInputOptions();
  preview_.ResetPreview();
  // An empty loadCatalogue means the default catalogue; a caller can pass its own function to
  // supply another.
  catalogueRoot_ = loadCatalogue ? loadCatalogue() : LoadCatalogue("video");
  preview_.PreparePreview();
}

OutputOptionsController::ListModel& OutputOptionsController::List(OptionControl list) {
  // List controls take the lowest indexes, so one comparison tells them from the rest, and a label
  // or track bar passed by mistake throws.
  if (Index(list) >= static_cast<int>(lists_.size())) throw std::invalid_argument("not a list control");
  return lists_[Index(list)];
}

const OutputOptionsController::ListModel& OutputOptionsController::List(OptionControl list) const {
  // The cast only reuses the range check above; nothing is changed through it.
  return const_cast<OutputOptionsController*>(this)->List(list);
}

// This and the setters below change the controller's own copy first and then tell the view, so
// later reads of texts, items and states need not ask the view.
void OutputOptionsController::ClearItems(OptionControl list) {
  List(list) = {};
  view_.ClearItems(list);
}

void OutputOptionsController::AddItem(OptionControl list, const std::string& text) {
  List(list).items.push_back(text);
  view_.AddItem(list, text);
}

void OutputOptionsController::ReplaceItem(OptionControl list, int index, const std::string& text) {
  // A bad index throws from at() before the view is told, so the two do not drift apart.
  List(list).items.at(index) = text;
  view_.ReplaceItem(list, index, text);
}

void OutputOptionsController::SetText(OptionControl list, const std::string& text) {
  // The text need not be one of the items: "N/A" is shown this way.
  List(list).text = text;
  view_.SetText(list, text);
}

void OutputOptionsController::SetItemIndex(OptionControl givenList, int index) {
  ListModel& list = List(givenList);
  // An index outside the items, such as -1, empties the text. The view is handed the index
  // unchanged and has to treat it as no selection.
  list.text = index >= 0 && index < static_cast<int>(list.items.size()) ? list.items[index] : "";
  view_.SetItemIndex(givenList, index);
}

void OutputOptionsController::SetVisible(OptionControl control, bool visible) {
  state_[Index(control)].visible = visible;
  view_.SetVisible(control, visible);
}

void OutputOptionsController::SetEnabled(OptionControl control, bool enabled) {
  state_[Index(control)].enabled = enabled;
  view_.SetEnabled(control, enabled);
}

int OutputOptionsController::Position(OptionControl trackBar) const { return positions_[TrackBarIndex(trackBar)]; }

void OutputOptionsController::SetPosition(OptionControl trackBar, int position) {
  const int i = TrackBarIndex(trackBar);
  // A video bit rate of 6000 becomes 5000, and one of 0 becomes 16. The value must be stored
  // before the label is updated, because the label is made from the stored position.
  positions_[i] = std::clamp(position, TrackBars[i].min, TrackBars[i].max);
  view_.SetPosition(trackBar, positions_[i]);
  UpdateTrackBarLabel(trackBar);
}

void OutputOptionsController::UpdateTrackBarLabel(OptionControl trackBar) {
  switch (trackBar) {
    case OptionControl::VideoBitrate:
      VideoBitrateChanged();
      break;
    case OptionControl::AudioBitrate:
      AudioBitrateChanged();
      break;
    // Only the volume is left for this branch: SetPosition has already thrown for anything that is
    // not a track bar.
    default:
      VolumeChanged();
      break;
  }
}

void OutputOptionsController::VideoBitrateChanged() {
  view_.SetLabel(OptionControl::VideoBitrateLabel, std::to_string(Position(OptionControl::VideoBitrate)) + " kbps");
}

void OutputOptionsController::AudioBitrateChanged() {
  view_.SetLabel(OptionControl::AudioBitrateLabel, std::to_string(Position(OptionControl::AudioBitrate)) + " kbps");
}

void OutputOptionsController::VolumeChanged() {
  const int position = Position(OptionControl::Volume);
  view_.SetLabel(OptionControl::VolumeLabel,
                 position == 256
                     ? i18n::Translate("OutputOptions", "Volume: 0 - Normal")
                     : i18n::Fill(i18n::Translate("OutputOptions", "Volume: %1"),
                                  {std::string(position > 256 ? "+" : "") + std::to_string(position - 256)}));
}

void OutputOptionsController::Show() {
  view_.SetHeight(CompactHeight);
  // In edit mode the profile and values already in the controls are kept instead of being replaced
  // by the first category's.
  if (!editMode) OpenWithProfile(Categories[0].group, Categories[0].profile);
}

void OutputOptionsController::OpenWithProfile(const std::string& group, const std::string& title) {
  BuildInputOptions();
  KeepSourceSize();

  // The order matters. FillFormats selects the first profile of the group, so the wanted title is
  // set after it, and ApplyQuality comes last because it looks the profile up by that text and
  // overrides the list defaults.
  FillFormats(group);
  SelectProfile(title);
  SetText(OptionControl::Profile, title);
  // A group that matches no category presses no button.
  for (const Category& category : Categories)
    if (group == category.group) view_.SetPressed(category.button, true);
  ApplyQuality();
}

// The tag is matched against the table, not used as an index; an unknown one changes nothing.
void OutputOptionsController::ButtonChoice(int tag) {
  for (const Category& category : Categories) {
    if (category.tag != tag) continue;
    FillFormats(category.group);
    SelectProfile(category.profile);
    ApplyQuality();
    return;
  }
}

void OutputOptionsController::ListTextChanged(OptionControl list, const std::string& text) {
  // Stored before the handlers run, as they read the text back from the model. The view is not
  // told, since the change came from it.
  List(list).text = text;
  if (list == OptionControl::Profile) ProfileChanged();
  if (list == OptionControl::Quality) QualityChanged();
}

// Unlike a category, a profile chosen from the list keeps the list defaults
// until the user picks a quality.
void OutputOptionsController::ProfileChanged() { SelectProfile(Text(OptionControl::Profile)); }

void OutputOptionsController::QualityChanged() { ApplyQuality(); }

// The user's move takes the same path as the program's own, so it is clamped, sent back to the
// view and labelled.
void OutputOptionsController::TrackBarChanged(OptionControl trackBar, int position) { SetPosition(trackBar, position); }

void OutputOptionsController::AdjustVolumeToggled() {
  // Only the enabled state follows the check box; the volume position is kept when the box is
  // cleared.
  SetEnabled(OptionControl::Volume, view_.Checked(OptionControl::AdjustVolume));
}

void OutputOptionsController::ToggleAdvanced(bool down) { view_.SetHeight(down ? AdvancedHeight : CompactHeight); }

// The switch is released together with the height, so the dialog opens again with the two in
// agreement.
void OutputOptionsController::Close() {
  view_.SetPressed(OptionControl::Advanced, false);
  view_.SetHeight(CompactHeight);
}

void OutputOptionsController::Hide() { preview_.Hide(); }

void OutputOptionsController::BuildInputOptions() {
  // Started afresh each time, so a forced format of the former source cannot linger. For a format
  // "avi" the options become " -f avi", with the space in front.
  inputOptions_ = {};
  inputOptions_.fileName = decoder_.FileName();
  if (!decoder_.ForcedFormat().empty()) inputOptions_.options += " -f " + decoder_.ForcedFormat();
  targets_.inputOptions = inputOptions_;
}

void OutputOptionsController::Accept() {
  // A folder that exists is kept. Otherwise the source's own folder is used, up to and including
  // the slash: "/media/a.avi" gives "/media/". A bare file name gives an empty folder.
  if (!IsFolder(targets_.outputFolder)) {
    const std::string source = decoder_.FileName();
    const size_t slash = source.rfind('/');
    targets_.outputFolder = slash == std::string::npos ? std::string() : source.substr(0, slash + 1);
  }
  if (targets_.enableOutputFolderButton) targets_.enableOutputFolderButton();
  BuildOutputOptions();
}

DialogChoices OutputOptionsController::Choices() {
  using C = OptionControl;
  DialogChoices choices;
  // The group comes from the profile named in the box, not from vars.profileGroup, which holds the
  // group last used to fill the list.
  choices.profileGroup = FindProfile(catalogueRoot_, Text(C::Profile)).Groups();
  choices.quality = Text(C::Quality);
  choices.videoCodec = Text(C::VideoCodec);
  choices.videoCodecEnabled = Enabled(C::VideoCodec);
  choices.frameSize = Text(C::FrameSize);
  choices.frameSizeEnabled = Enabled(C::FrameSize);
  choices.frameRate = Text(C::FrameRate);
  choices.frameRateEnabled = Enabled(C::FrameRate);
  choices.audioCodec = Text(C::AudioCodec);
  choices.audioChannels = Text(C::Channels);
  choices.audioSampleRate = Text(C::SampleRate);
  choices.aspectVisible = Visible(C::AspectRatio);
  // The model keeps no item indexes, so they are read from the view, as the check boxes are. With
  // nothing selected, aspectItem stays empty.
  const int aspect = view_.ItemIndex(C::AspectRatio);
  const std::vector<std::string>& aspects = Items(C::AspectRatio);
  if (aspect >= 0 && aspect < static_cast<int>(aspects.size())) choices.aspectItem = aspects[aspect];
  choices.normVisible = Visible(C::Norm);
  choices.normIndex = view_.ItemIndex(C::Norm);
  choices.videoBitrate = Position(C::VideoBitrate);
  choices.audioBitrate = Position(C::AudioBitrate);
  choices.volume = Position(C::Volume);
  choices.adjustVolume = view_.Checked(C::AdjustVolume);
  choices.keepAspect = view_.Checked(C::KeepAspect);
  choices.editMode = editMode;
  choices.fromDVD = fromDVD;
  return choices;
}

// Size and frame rate stay at their defaults unless the decoder delivers stream information;
// hasVideo is decided separately.
SourceFacts OutputOptionsController::SourceFacts() const {
  zv::profiles::SourceFacts facts;
  facts.hasVideo = decoder_.FirstVideoStreamIndex() >= 0;
  engine::VideoStreamInfo info{};
  if (decoder_.VideoStreamCount() > 0 && decoder_.GetVideoStreamInfo(info)) {
    facts.width = info.width;
    facts.height = info.height;
    facts.frameRateNum = info.frameRateNum;
    facts.frameRateDen = info.frameRateDen;
  }
  return facts;
}

void OutputOptionsController::KeepSourceSize() {
  engine::VideoStreamInfo info{};
  const bool hasVideo = decoder_.VideoStreamCount() > 0 && decoder_.GetVideoStreamInfo(info);
  // -1 stands for an unknown size, so the numbers of an earlier source are never left behind.
  vars.sourceWidth = hasVideo ? info.width : -1;
  vars.sourceHeight = hasVideo ? info.height : -1;
}

void OutputOptionsController::BuildOutputOptions() {
  // The choices are kept, not just used, so that RebuildForLoadedSource can apply them to the next
  // file.
  confirmed_ = Choices();
  BuildOutputOptions(*confirmed_);
}

void OutputOptionsController::BuildOutputOptions(const DialogChoices& choices) {
  BuildResult result = zv::profiles::BuildOutputOptions(choices, SourceFacts(), services, vars);
  outputOptions_ = std::move(result.output);
  filterChain_ = std::move(result.filterChain);
  // Copied from the member, because the result's own output has already been moved away.
  targets_.outputOptions = outputOptions_;
}

// The closed dialog's controls are not read again: what OK confirmed is the
// rule for every file of the add.
void OutputOptionsController::RebuildForLoadedSource() {
  // The input options and source size are renewed first: the build below receives vars, which must
  // already describe the new source. Before any confirmation the current controls are used
  // instead.
  BuildInputOptions();
  KeepSourceSize();
  BuildOutputOptions(confirmed_ ? *confirmed_ : Choices());
}

bool OutputOptionsController::ProfileFitsLoadedSource() const {
  // A profile that needs no picture fits any source; the others require at least one video stream.
  return !ProfileNeedsPicture(FindProfile(catalogueRoot_, Text(OptionControl::Profile)).Groups()) ||
         decoder_.VideoStreamCount() > 0;
}

bool OutputOptionsController::SelectFolder(const std::string& title, const std::string& root, std::string& path) {
  std::string start;
  if (IsFolder(path)) {
    std::error_code error;
    // An existing folder is made absolute and tidied, so "/a/b/../c" is preselected as "/a/c".
    // Anything else leaves the picker without a preselection.
    start = std::filesystem::absolute(path, error).lexically_normal().string();
  }
  std::string chosen = view_.PickFolder(title, root, start);
  // Cancelling leaves the caller's path as it was.
  if (chosen.empty()) return false;
  // The path is handed back with a trailing slash, the same form Accept produces; one that already
  // has it is not given a second.
  if (chosen.back() != '/') chosen += '/';
  path = chosen;
  return true;
}

}  // namespace zv::profiles
