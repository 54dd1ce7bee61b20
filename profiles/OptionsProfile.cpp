// TfrmOption: filling the dialog from the catalogue - the profiles of a
// category, the lists and values of a profile, and a quality's values.
#include "OptionsU.h"

#include <cmath>
#include <string>

namespace zv {

namespace {

using C = TOptionControl;

// The two overloads let FillList take catalogue lists with text values as well as lists with whole
// numbers.
std::string ItemText(const std::string& AValue) { return AValue; }
std::string ItemText(int32_t AValue) { return std::to_string(AValue); }

// "0", "1", "2" of the catalogue; other values add no item.
const char* AspectLabel(const std::string& AValue) {
  if (AValue == "0") return "Auto";
  if (AValue == "1") return "4:3";
  if (AValue == "2") return "16:9";
  return nullptr;
}

std::string ChannelLabel(const std::string& AValue) {
  if (AValue == "1") return "1 Mono";
  if (AValue == "2") return "2 Stereo";
  if (AValue == "4") return "4 Dolby";
  if (AValue == "6") return "6 Surround 5.1";
  return AValue;
}

// The value comes as a callable so that the catalogue item is read only when the list has one; an
// empty list gives an empty string.
std::string FirstValue(const TXMLListBase& AList, const std::function<std::string()>& AValue) {
  return AList.Count() > 0 ? AValue() : std::string();
}

}  // namespace

// Fills the profile list only. Selecting the first item sets the list's text but loads none of
// that profile's values, so callers go on to SelectProfile.
void TfrmOption::FillFormats(const std::string& AGroup) {
  Vars.ProfileGroup = AGroup;
  ClearItems(C::cmbFormats);
  // Whatever the catalogue does, the list ends selected and the video boxes
  // follow the category.
  struct TAfterwards {
    TfrmOption& Self;
    const std::string& Group;
    // A destructor does this so that it also runs when reading the catalogue throws half way
    // through the loop below.
    ~TAfterwards() {
      if (!Self.Items(C::cmbFormats).empty()) Self.SetItemIndex(C::cmbFormats, 0);
      const bool video = Group != "audio_a";
      for (C box : {C::cmbFrameRate, C::cmbVideoCodec, C::cmbFrameSize}) Self.SetEnabled(box, video);
    }
  } afterwards{*this, AGroup};
  TXMLProfilesType profiles = FCatalogueRoot.Profiles();
  for (int i = 0, n = profiles.Count(); i < n; ++i)
    if (TXMLProfileType profile = profiles.Items(i); profile.Groups() == AGroup) AddItem(C::cmbFormats, profile.Desc());
}

// The items must be in before the index is set, because SetItemIndex looks the text up among them.
// A default index outside the list leaves the text empty.
template <class TList>
void TfrmOption::FillList(TOptionControl AList, const TList& ASource) {
  for (int i = 0, n = ASource.Count(); i < n; ++i) AddItem(AList, ItemText(ASource.Value(i)));
  SetItemIndex(AList, ASource.DefaultIndex());
}

// The catalogue's optional switches of a control. The shipped catalogue sets
// none of them; "readonly" 1 disables, "enabled" other than 1 disables.
static void ApplySwitches(const TXMLNode& AList, bool AHasEnabled, const std::function<void(bool)>& ASetEnabled) {
  // "readonly" is read first, so where both attributes count, "enabled" has the last word. An
  // absent attribute leaves the control's state as it is.
  if (AList.HasAttribute("readonly")) ASetEnabled(!(AList.Attribute("readonly") == 1));
  if (AHasEnabled && AList.HasAttribute("enabled")) ASetEnabled(AList.Attribute("enabled") == 1);
}

// Each list is cleared before its element is looked at, so a profile without that element shows an
// empty list and not the items of the profile chosen before.
void TfrmOption::SelectVideoLists(const TXMLVideoType& AVideo) {
  ClearItems(C::cmbVideoCodec);
  if (TXMLCodecType codec = AVideo.Codec(); codec.Count() > 0) {
    SetVisible(C::cmbVideoCodec, codec.Visible() == 1);
    FillList(C::cmbVideoCodec, codec);
  }

  ClearItems(C::cmbFrameSize);
  if (TXMLSizeType size = AVideo.Size(); size.Count() > 0) {
    // For the frame size the catalogue's "visible" value greys the box out instead of hiding it;
    // the codec above is really hidden. The audio lists follow the frame size's way.
    SetEnabled(C::cmbFrameSize, size.Visible() == 1);
    FillList(C::cmbFrameSize, size);
  }

  ClearItems(C::grpAspectRatio);
  if (TXMLAspectType aspect = AVideo.Aspect(); aspect.Count() == 0) {
    SetVisible(C::grpAspectRatio, false);
  } else {
    ApplySwitches(aspect, false, [&](bool on) { SetEnabled(C::grpAspectRatio, on); });
    SetVisible(C::grpAspectRatio, aspect.Visible() == 1);
    for (int i = 0, n = aspect.Count(); i < n; ++i)
      if (const char* label = AspectLabel(aspect.Value(i))) AddItem(C::grpAspectRatio, label);
    // The index is the default item's value, not its place in the list: value 2 selects the third
    // label, "16:9". This fits as long as the catalogue lists its values from 0 upwards without
    // gaps.
    SetItemIndex(C::grpAspectRatio, aspect.Items(aspect.DefaultIndex()).Integer());
  }

  if (TXMLBitrateType bitrate = AVideo.Bitrate(); bitrate.Count() > 0) {
    ApplySwitches(bitrate, false, [&](bool on) { SetEnabled(C::trcBitRate, on); });
    SetVisible(C::trcBitRate, bitrate.Visible() == 1);
    // Fractions are cut off and SetPosition clamps the rest to the track bar's range. A profile
    // without a bitrate element leaves the bar where it stands.
    SetPosition(C::trcBitRate, static_cast<int>(std::trunc(bitrate.Value(bitrate.DefaultIndex()))));
  }

  ClearItems(C::cmbFrameRate);
  if (TXMLFramerateType rate = AVideo.Framerate(); rate.Count() > 0) {
    ApplySwitches(rate, true, [&](bool on) { SetEnabled(C::cmbFrameRate, on); });
    SetVisible(C::cmbFrameRate, rate.Visible() == 1);
    FillList(C::cmbFrameRate, rate);
  }

  Vars.VideoTag = AVideo.Videotag().Name().empty() ? "" : AVideo.Videotag().Value();
  // The default is set first and replaced only if the profile has a level element; an empty node
  // name marks an element that is absent.
  Vars.Level = "31";
  if (!AVideo.Level().Name().empty()) Vars.Level = AVideo.Level().Value().Text();
  TXMLVideopresetType preset = AVideo.Videopreset();
  // Takes the first preset and ignores the list's default index, unlike the disable values in
  // SelectProfile.
  Vars.PresetFile = FirstValue(preset, [&] { return preset.Value(0); });

  if (TXMLTvtypeType tv = AVideo.Tvtype(); tv.Count() == 0) {
    SetVisible(C::grpNorm, false);
  } else {
    SetVisible(C::grpNorm, true);
    // Enabled before the switches are applied, so that a disable left by an earlier profile does
    // not last into one that sets no switch.
    SetEnabled(C::grpNorm, true);
    ApplySwitches(tv, true, [&](bool on) { SetEnabled(C::grpNorm, on); });
    // The item's value is the index into the two entries the constructor added: 0 is PAL, 1 is
    // NTSC.
    SetItemIndex(C::grpNorm, tv.Items(tv.DefaultIndex()).Integer());
  }
}

void TfrmOption::SelectAudioLists(const TXMLAudioType2& AAudio) {
  for (C box : {C::cmbAudioCodec, C::cmbAudioSampleRate, C::cmbAudioChannels}) ClearItems(box);
  if (TXMLCodecType codec = AAudio.Codec(); codec.Count() > 0) {
    SetEnabled(C::cmbAudioCodec, codec.Visible() == 1);
    FillList(C::cmbAudioCodec, codec);
  }
  if (TXMLBitrateType bitrate = AAudio.Bitrate(); bitrate.Count() > 0) {
    SetEnabled(C::trcAudioBitrate, bitrate.Visible() == 1);
    SetPosition(C::trcAudioBitrate, static_cast<int>(std::trunc(bitrate.Value(bitrate.DefaultIndex()))));
  }
  if (TXMLSamplerateType rate = AAudio.Samplerate(); rate.Count() > 0) {
    SetEnabled(C::cmbAudioSampleRate, rate.Visible() == 1);
    FillList(C::cmbAudioSampleRate, rate);
  }
  if (TXMLChannelType channel = AAudio.Channel(); channel.Count() > 0) {
    SetEnabled(C::cmbAudioChannels, channel.Visible() == 1);
    FillList(C::cmbAudioChannels, channel);
  }
  // A copy, because ReplaceItem changes the list while the loop runs. The labels go in after
  // FillList, which adds the catalogue's bare numbers.
  const std::vector<std::string> channels = Items(C::cmbAudioChannels);
  for (int i = 0, n = static_cast<int>(channels.size()); i < n; ++i)
    if (std::string label = ChannelLabel(channels[i]); label != channels[i]) ReplaceItem(C::cmbAudioChannels, i, label);
  // ReplaceItem changes the item but not the selected text, so the text is relabelled too: "2"
  // becomes "2 Stereo".
  SetText(C::cmbAudioChannels, ChannelLabel(Text(C::cmbAudioChannels)));
}

// Loads a profile in full: values kept in Vars, then the quality, video and audio lists with their
// defaults. A quality's own values are not applied here; ApplyQuality does that afterwards, on top
// of these defaults.
void TfrmOption::SelectProfile(const std::string& ATitle) {
  // These belong to one profile, so they are emptied before the lookup and nothing of the previous
  // profile survives, even when the title is unknown.
  Vars.PictureValues = {};
  Vars.PictureSwitches = {};
  Vars.Margins = {};
  Vars.ExtraOptions.clear();
  Vars.OutputFormat.clear();
  const size_t paren = ATitle.rfind('(');
  // Takes up to ten characters after the last "(" and then drops the final one, normally the ")".
  // "Movie (*.mp4)" gives "*.mp4)" and then "*.mp4". Without a parenthesis it starts at the
  // beginning of the title.
  std::string mask = ATitle.substr(paren == std::string::npos ? 0 : paren + 1, 10);
  if (!mask.empty()) mask.pop_back();
  Vars.ExtensionMask = mask;
  Vars.ProfileTitle = ATitle;

  TXMLProfileType profile = FindProfile(FCatalogueRoot, ATitle);
  // An unknown title leaves the lists as they were, but Vars already holds the new title and mask.
  if (!profile.Exists()) return;
  const std::string group = profile.Groups();
  const TXMLVideoType video = profile.Params().Video();
  const TXMLAudioType2 audio = profile.Params().Audio();

  ClearItems(C::cmbQuality);
  if (TXMLQualityType quality = video.Quality(); quality.Count() > 0) {
    if (quality.HasAttribute("visible")) SetVisible(C::cmbQuality, quality.Visible() == 1);
    for (int i = 0, n = quality.Count(); i < n; ++i) AddItem(C::cmbQuality, quality.Items(i).Name());
    SetText(C::cmbQuality, quality.Items(quality.DefaultIndex()).Name());
  }
  // For sound profiles the audio element's qualities replace those just read from the video
  // element.
  if (group == "audio_a") {
    ClearItems(C::cmbQuality);
    if (TXMLQualityType quality = audio.Quality(); quality.Count() > 0) {
      if (quality.HasAttribute("visible")) SetEnabled(C::cmbQuality, quality.Visible() == 1);
      for (int i = 0, n = quality.Count(); i < n; ++i) AddItem(C::cmbQuality, quality.Items(i).Name());
      SetText(C::cmbQuality, quality.Items(quality.DefaultIndex()).Name());
    }
    // Replaces the default set above. ApplyQuality skips this name, so the audio lists keep the
    // profile's own defaults.
    SetText(C::cmbQuality, "Same as source");
  }

  SelectVideoLists(video);

  TXMLDisable_streamvideoType disableVideo = audio.Disable_streamvideo();
  Vars.DisableVideo = FirstValue(disableVideo, [&] { return disableVideo.Value(disableVideo.DefaultIndex()); });

  // The first command carrying each attribute wins, and the two may come from different commands.
  bool haveOutput = false, haveExtra = false;
  TXMLCommandsType commands = profile.Commands();
  for (int i = 0, n = commands.Count(); i < n; ++i) {
    TXMLCommandType command = commands.Items(i);
    if (!haveOutput && command.HasAttribute("output")) {
      Vars.OutputFormat = command.Output();
      haveOutput = true;
    }
    if (!haveExtra && command.HasAttribute("extra")) {
      Vars.ExtraOptions = command.Extra();
      haveExtra = true;
    }
  }

  SelectAudioLists(audio);

  TXMLDisable_streamType disableAudio = audio.Disable_stream();
  // The profile's value is its default item, not its first: the PS3 profiles
  // list "Yes" first and keep their sound.
  Vars.DisableAudio = FirstValue(disableAudio, [&] { return disableAudio.Value(disableAudio.DefaultIndex()); });

  // Must come after SelectVideoLists, which clears and fills the same boxes. "N/A" is set as text
  // only and is not an item of the lists.
  if (group == "audio_a")
    for (C box : {C::cmbFrameRate, C::cmbVideoCodec, C::cmbFrameSize}) SetText(box, "N/A");
}

// Overwrites bit rates, frame rate and sample rate with those of the chosen quality, so it has to
// run after SelectProfile. It finds the profile by the text of the profile list and the quality by
// name; without a match nothing changes.
void TfrmOption::ApplyQuality() {
  if (!Enabled(C::cmbQuality)) return;
  TXMLProfileType profile = FindProfile(FCatalogueRoot, Text(C::cmbFormats));
  TXMLQualityType quality = profile.Params().Video().Quality();
  for (int i = 0, n = quality.Count(); i < n; ++i) {
    TXMLOptionType option = quality.Items(i);
    // Its values read "Auto": it means "leave everything as it is".
    if (option.Name() == "Same as source" || option.Name() != Text(C::cmbQuality)) continue;
    SetPosition(C::trcBitRate, option.Video().Bitrate());
    // SetText does not need the value to be among the list's items, so a quality may name a rate
    // the profile's list lacks.
    SetText(C::cmbFrameRate, option.Video().Framerate());
    SetText(C::cmbAudioSampleRate, std::to_string(option.Audio().Samplerate()));
    SetPosition(C::trcAudioBitrate, option.Audio().Bitrate());
    return;
  }
}

}  // namespace zv
