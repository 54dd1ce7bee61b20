// OutputOptionsController: filling the dialog from the catalogue - the profiles of a
// category, the lists and values of a profile, and a quality's values.
#include "profiles/OutputOptionsController.h"

#include <cmath>
#include <string>

namespace zv::profiles {

namespace {

using C = OptionControl;

// The two overloads let the one FillList template serve catalogue lists of strings and of whole
// numbers.
std::string ItemText(const std::string& value) { return value; }
std::string ItemText(int32_t value) { return std::to_string(value); }

// "0", "1", "2" of the catalogue; other values add no item.
const char* AspectLabel(const std::string& value) {
  if (value == "0") return "Auto";
  if (value == "1") return "4:3";
  if (value == "2") return "16:9";
  return nullptr;
}

// Values without a label come back unchanged, which is how SelectAudioLists tells that an item
// needs no replacing.
std::string ChannelLabel(const std::string& value) {
  if (value == "1") return "1 Mono";
  if (value == "2") return "2 Stereo";
  if (value == "4") return "4 Dolby";
  if (value == "6") return "6 Surround 5.1";
  return value;
}

// The value is passed as a function so that it is fetched only when the list has an item; an empty
// list gives an empty string without any index being asked for.
std::string FirstValue(const XmlListBase& list, const std::function<std::string()>& value) {
  return list.Count() > 0 ? value() : std::string();
}

}  // namespace

void OutputOptionsController::FillFormats(const std::string& group) {
  vars.profileGroup = group;
  ClearItems(C::Profile);
  // Whatever the catalogue does, the list ends selected and the video boxes
  // follow the category.
  struct Afterwards {
    // References are enough here, as this object ends with FillFormats itself. Its destructor also
    // runs when reading the catalogue throws.
    OutputOptionsController& self;
    const std::string& group;
    ~Afterwards() {
      if (!self.Items(C::Profile).empty()) self.SetItemIndex(C::Profile, 0);
      const bool video = group != "audio_a";
      for (C box : {C::FrameRate, C::VideoCodec, C::FrameSize}) self.SetEnabled(box, video);
    }
  } afterwards{*this, group};
  ProfileList profiles = catalogueRoot_.Profiles();
  // Groups are compared as whole strings, so a profile appears only under the category whose group
  // it names exactly.
  for (int i = 0, n = profiles.Count(); i < n; ++i)
    if (Profile profile = profiles.Items(i); profile.Groups() == group) AddItem(C::Profile, profile.Desc());
}

template <class TList>
void OutputOptionsController::FillList(OptionControl list, const TList& source) {
  // Nothing is cleared here, so callers empty the list first or the old items would stay. The
  // default is selected after the loop because SetItemIndex takes the text from the items already
  // added.
  for (int i = 0, n = source.Count(); i < n; ++i) AddItem(list, ItemText(source.Value(i)));
  SetItemIndex(list, source.DefaultIndex());
}

// The catalogue's optional switches of a control. The shipped catalogue sets
// none of them; "readonly" 1 disables, "enabled" other than 1 disables.
static void ApplySwitches(const XmlNode& list, bool hasEnabled, const std::function<void(bool)>& setEnabled) {
  if (list.HasAttribute("readonly")) setEnabled(!(list.Attribute("readonly") == 1));
  // Applied after "readonly", so when a control has both switches "enabled" decides. Callers
  // passing false for hasEnabled have the attribute ignored.
  if (hasEnabled && list.HasAttribute("enabled")) setEnabled(list.Attribute("enabled") == 1);
}

// The lists are cleared even if the profile offers nothing for them, so no item of the previous
// profile stays. Visibility, enabled state and the bit rate change only where the profile has
// entries of that kind.
void OutputOptionsController::SelectVideoLists(const VideoParams& video) {
  ClearItems(C::VideoCodec);
  if (CodecList codec = video.Codec(); codec.Count() > 0) {
    SetVisible(C::VideoCodec, codec.Visible() == 1);
    FillList(C::VideoCodec, codec);
  }

  ClearItems(C::FrameSize);
  if (SizeList size = video.Size(); size.Count() > 0) {
    SetEnabled(C::FrameSize, size.Visible() == 1);
    FillList(C::FrameSize, size);
  }

  ClearItems(C::AspectRatio);
  if (AspectList aspect = video.Aspect(); aspect.Count() == 0) {
    SetVisible(C::AspectRatio, false);
  } else {
    // The switches touch only the enabled state; showing or hiding the group is decided separately
    // by the line below.
    ApplySwitches(aspect, false, [&](bool on) { SetEnabled(C::AspectRatio, on); });
    SetVisible(C::AspectRatio, aspect.Visible() == 1);
    for (int i = 0, n = aspect.Count(); i < n; ++i)
      if (const char* label = AspectLabel(aspect.Value(i))) AddItem(C::AspectRatio, label);
    // The default item's own value, not its place in the list, is the index. With 0, 1 and 2
    // listed in that order, a default of 2 selects "16:9".
    SetItemIndex(C::AspectRatio, aspect.Items(aspect.DefaultIndex()).Integer());
  }

  if (BitrateList bitrate = video.Bitrate(); bitrate.Count() > 0) {
    ApplySwitches(bitrate, false, [&](bool on) { SetEnabled(C::VideoBitrate, on); });
    SetVisible(C::VideoBitrate, bitrate.Visible() == 1);
    // The fraction is cut off, not rounded: 768.9 gives 768. SetPosition then holds the result
    // inside the track bar's range.
    SetPosition(C::VideoBitrate, static_cast<int>(std::trunc(bitrate.Value(bitrate.DefaultIndex()))));
  }

  ClearItems(C::FrameRate);
  if (FramerateList rate = video.Framerate(); rate.Count() > 0) {
    ApplySwitches(rate, true, [&](bool on) { SetEnabled(C::FrameRate, on); });
    SetVisible(C::FrameRate, rate.Visible() == 1);
    FillList(C::FrameRate, rate);
  }

  vars.videoTag = video.Videotag().Name().empty() ? "" : video.Videotag().Value();
  // The level falls back to this value on every profile change, so one without a level does not
  // inherit that of the profile chosen before.
  vars.level = "31";
  if (!video.Level().Name().empty()) vars.level = video.Level().Value().Text();
  VideoPresetList preset = video.Videopreset();
  vars.presetFile = FirstValue(preset, [&] { return preset.Value(0); });

  if (TvTypeList tv = video.Tvtype(); tv.Count() == 0) {
    SetVisible(C::Norm, false);
  } else {
    SetVisible(C::Norm, true);
    // Enabled first, because the previous profile may have disabled the group and the switches
    // below act only when the catalogue has them.
    SetEnabled(C::Norm, true);
    ApplySwitches(tv, true, [&](bool on) { SetEnabled(C::Norm, on); });
    SetItemIndex(C::Norm, tv.Items(tv.DefaultIndex()).Integer());
  }
}

void OutputOptionsController::SelectAudioLists(const AudioParams& audio) {
  // All three are emptied before any is filled, so a profile without, say, channels ends with an
  // empty box.
  for (C box : {C::AudioCodec, C::SampleRate, C::Channels}) ClearItems(box);
  if (CodecList codec = audio.Codec(); codec.Count() > 0) {
    SetEnabled(C::AudioCodec, codec.Visible() == 1);
    FillList(C::AudioCodec, codec);
  }
  if (BitrateList bitrate = audio.Bitrate(); bitrate.Count() > 0) {
    SetEnabled(C::AudioBitrate, bitrate.Visible() == 1);
    SetPosition(C::AudioBitrate, static_cast<int>(std::trunc(bitrate.Value(bitrate.DefaultIndex()))));
  }
  if (SampleRateList rate = audio.Samplerate(); rate.Count() > 0) {
    SetEnabled(C::SampleRate, rate.Visible() == 1);
    FillList(C::SampleRate, rate);
  }
  if (ChannelList channel = audio.Channel(); channel.Count() > 0) {
    SetEnabled(C::Channels, channel.Visible() == 1);
    FillList(C::Channels, channel);
  }
  // A copy of the raw values is taken, as the loop rewrites the items of the same list.
  const std::vector<std::string> channels = Items(C::Channels);
  for (int i = 0, n = static_cast<int>(channels.size()); i < n; ++i)
    if (std::string label = ChannelLabel(channels[i]); label != channels[i]) ReplaceItem(C::Channels, i, label);
  // Replacing items does not touch the box's text, which still holds the raw default such as "2".
  // It is set to "2 Stereo" after the items are relabelled, so that the view finds an item of that
  // text.
  SetText(C::Channels, ChannelLabel(Text(C::Channels)));
}

void OutputOptionsController::SelectProfile(const std::string& title) {
  // What belongs to the former profile is reset before the lookup, so it is gone even when the
  // title is not found.
  vars.pictureValues = {};
  vars.pictureSwitches = {};
  vars.margins = {};
  vars.extraOptions.clear();
  vars.outputFormat.clear();
  // The last parenthesis counts, so earlier ones in a title do no harm. "MP3 Audio (*.mp3)" leaves
  // "*.mp3)", and dropping the last character gives "*.mp3". The check for empty keeps pop_back
  // off an empty string.
  const size_t paren = title.rfind('(');
  std::string mask = title.substr(paren == std::string::npos ? 0 : paren + 1, 10);
  if (!mask.empty()) mask.pop_back();
  vars.extensionMask = mask;
  vars.profileTitle = title;

  Profile profile = FindProfile(catalogueRoot_, title);
  // An unknown title ends here, and the lists keep what they showed.
  if (!profile.Exists()) return;
  const std::string group = profile.Groups();
  const VideoParams video = profile.Params().Video();
  const AudioParams audio = profile.Params().Audio();

  ClearItems(C::Quality);
  if (QualityList quality = video.Quality(); quality.Count() > 0) {
    if (quality.HasAttribute("visible")) SetVisible(C::Quality, quality.Visible() == 1);
    for (int i = 0, n = quality.Count(); i < n; ++i) AddItem(C::Quality, quality.Items(i).Name());
    SetText(C::Quality, quality.Items(quality.DefaultIndex()).Name());
  }
  // Sound-only profiles replace the video qualities with their own list. The text then ends on
  // "Same as source" whatever the default is, and ApplyQuality skips that name, leaving the
  // profile's values in place.
  if (group == "audio_a") {
    ClearItems(C::Quality);
    if (QualityList quality = audio.Quality(); quality.Count() > 0) {
      if (quality.HasAttribute("visible")) SetEnabled(C::Quality, quality.Visible() == 1);
      for (int i = 0, n = quality.Count(); i < n; ++i) AddItem(C::Quality, quality.Items(i).Name());
      SetText(C::Quality, quality.Items(quality.DefaultIndex()).Name());
    }
    SetText(C::Quality, "Same as source");
  }

  SelectVideoLists(video);

  DisableVideoList disableVideo = audio.DisableStreamVideo();
  vars.disableVideo = FirstValue(disableVideo, [&] { return disableVideo.Value(disableVideo.DefaultIndex()); });

  // The first command carrying each attribute wins, and the two may come from different commands.
  // Flags are used instead of testing for an empty string, so an attribute that is present but
  // empty still counts as found.
  bool haveOutput = false, haveExtra = false;
  ProfileCommands commands = profile.Commands();
  for (int i = 0, n = commands.Count(); i < n; ++i) {
    ProfileCommand command = commands.Items(i);
    if (!haveOutput && command.HasAttribute("output")) {
      vars.outputFormat = command.Output();
      haveOutput = true;
    }
    if (!haveExtra && command.HasAttribute("extra")) {
      vars.extraOptions = command.Extra();
      haveExtra = true;
    }
  }

  SelectAudioLists(audio);

  DisableStreamList disableAudio = audio.DisableStream();
  // The profile's value is its default item, not its first: the PS3 profiles
  // list "Yes" first and keep their sound.
  vars.disableAudio = FirstValue(disableAudio, [&] { return disableAudio.Value(disableAudio.DefaultIndex()); });

  // Must come after SelectVideoLists, whose defaults would otherwise replace the text.
  if (group == "audio_a")
    for (C box : {C::FrameRate, C::VideoCodec, C::FrameSize}) SetText(box, "N/A");
}

// Lays the chosen quality's bit rates, frame rate and sample rate over the values SelectProfile
// has set. It finds the profile by the text of the Profile box, so that text has to be right
// before the call.
void OutputOptionsController::ApplyQuality() {
  if (!Enabled(C::Quality)) return;
  Profile profile = FindProfile(catalogueRoot_, Text(C::Profile));
  QualityList quality = profile.Params().Video().Quality();
  for (int i = 0, n = quality.Count(); i < n; ++i) {
    QualityOption option = quality.Items(i);
    // Its values read "Auto": it means "leave everything as it is".
    if (option.Name() == "Same as source" || option.Name() != Text(C::Quality)) continue;
    // The track bars clamp what they are given, while the two boxes take the text as it is, even
    // if it is not among their items.
    SetPosition(C::VideoBitrate, option.Video().Bitrate());
    SetText(C::FrameRate, option.Video().Framerate());
    SetText(C::SampleRate, std::to_string(option.Audio().Samplerate()));
    SetPosition(C::AudioBitrate, option.Audio().Bitrate());
    // The first option of that name is used; if none matches, no control changes.
    return;
  }
}

}  // namespace zv::profiles
