// The encoder option builder. The order of the pieces in the option text is
// part of what the engine is handed; keep the steps in their order.
#include "profiles/OptionBuilder.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <system_error>

#include "engine/LibraryLoader.h"
#include "engine/MediaApi.h"
#include "profiles/OptionText.h"

namespace zv::profiles {

namespace {

// Width/height as floating point: a zero side gives infinity or NaN, never a
// trap.
double Ratio(int32_t width, int32_t height) { return static_cast<double>(width) / static_cast<double>(height); }

// Rejects infinity, NaN, zero and negative ratios, so the divisions in FitKeepingAspect stay
// meaningful.
bool UsableRatio(double value) { return std::isfinite(value) && value > 0; }

// The error_code overload reports a failed lookup as false instead of throwing.
bool IsFile(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// Expects a lower-case name. "none" maps to an empty string, which makes the caller leave out
// -c:a; a name not listed passes through unchanged. Only "aac" depends on the services, and it
// stays "aac" when no callback is set.
std::string MapAudioCodec(const std::string& codec, const BuilderServices& services) {
  if (codec == "aac") return services.audioEncoderName ? services.audioEncoderName() : "aac";
  if (codec == "mp3") return "libmp3lame";
  if (codec == "pcm") return "pcm_s16le";
  if (codec == "amr nb") return "libopencore_amrnb";
  if (codec == "vorbis") return "libvorbis";
  if (codec == "mmf") return "adpcm_yamaha";
  if (codec == "none") return "";
  return codec;
}

// The catalogue's disable values read "Yes" and "No".
bool SaysYes(std::string_view value) { return LowerCase(value) == "yes"; }

}  // namespace

// Every group other than "audio_a" counts as having a picture, an empty one included.
bool ProfileNeedsPicture(std::string_view profileGroup) { return profileGroup != "audio_a"; }

// Each piece brings its own leading blank, so the finished text begins with one.
void AddOutputOption(std::string& options, std::string_view piece) {
  options += ' ';
  options += piece;
}

void AddVideoFilter(std::string& chain, std::string_view piece) {
  // Skipping empty pieces prevents a stray comma, which would leave an empty filter in the chain.
  if (piece.empty()) return;
  if (!chain.empty()) chain += ',';
  chain += piece;
}

// Divides as floating point: "16:9" gives about 1.778, and "16:0" gives infinity, which
// UsableRatio later rejects.
double AspectValue(std::string_view text) {
  return static_cast<double>(IntValue(Trim(Before(text, ':')))) / static_cast<double>(IntValue(Trim(After(text, ':'))));
}

// Takes the total of both bars on each axis: "640x480" with 0 and 120 gives "640:360".
std::string InnerScale(std::string_view size, int horizontal, int vertical) {
  return std::to_string(IntValue(Before(size, 'x')) - horizontal) + ":" +
         std::to_string(IntValue(After(size, 'x')) - vertical);
}

std::string PadFilter(int top, int bottom, int left, int right, std::string_view givenSize, const ProfileValues& vars) {
  std::string size = LowerCase(givenSize);
  if (size == "original") size = std::to_string(vars.sourceWidth) + "x" + std::to_string(vars.sourceHeight);
  size = Trim(CutAtInnerBlank(size));
  if (top <= 0 && bottom <= 0 && left <= 0 && right <= 0) return "";
  // Size is the full frame, followed by the picture's offset, left before top. "640x480" with bars
  // of 60 above and below gives "pad=640:480:0:60:black". Bottom and right serve only the test
  // above.
  return "pad=" + std::to_string(IntValue(Before(size, 'x'))) + ":" + std::to_string(IntValue(After(size, 'x'))) + ":" +
         std::to_string(left) + ":" + std::to_string(top) + ":black";
}

// Works out the black bars that let the source keep its shape in the target frame. It reads the
// aspects and the frame size from vars, so those must be set first.
KeepAspect FitKeepingAspect(const ProfileValues& vars, std::string_view sizeText) {
  KeepAspect result;
  const double s = vars.sourceAspect, r = vars.targetAspect;
  // A zero or missing side makes a ratio infinite or NaN; padding by it would
  // fill the whole frame with black.
  if (!UsableRatio(s) || !UsableRatio(r)) return result;
  if (s > r) {
    const double g = s / r;
    // Source wider than target: bars above and below. A 16:9 source in a 640x480 frame at 4:3
    // gives g = 1.333, a picture height of 360 and bars of (480 - 360) / 2 = 60. The cast drops a
    // half pixel.
    const int32_t m = static_cast<int32_t>((vars.height - RoundHalfEven(vars.height / g)) / 2);
    result.top = result.bottom = m;
    result.active = true;
    result.filter = PadFilter(m, m, 0, 0, sizeText, vars);
  } else if (s < r) {
    const double g = r / s;
    // Source narrower than target: bars at the sides. A 4:3 source in 1280x720 at 16:9 gives a
    // picture width of 960 and bars of 160.
    const int32_t m = static_cast<int32_t>((vars.width - RoundHalfEven(vars.width / g)) / 2);
    result.left = result.right = m;
    result.active = true;
    result.filter = PadFilter(0, 0, m, m, sizeText, vars);
  }
  return result;
}

// Translates the dialog's choices into option text and a filter chain. It also writes to vars:
// frame width and height, both aspects and the extension, which the later steps and the caller
// then read.
BuildResult BuildOutputOptions(const DialogChoices& choices, const SourceFacts& source, const BuilderServices& services,
                               ProfileValues& vars) {
  BuildResult result;
  std::string& options = result.output.options;
  std::string& chain = result.filterChain;

  // A mask such as "*.flv" becomes ".flv".
  std::string ext = ReplaceAll(vars.extensionMask, "*", "");
  const std::string fmt = vars.outputFormat;
  const bool isVideo = ProfileNeedsPicture(choices.profileGroup);
  const std::string quality = LowerCase(choices.quality);

  std::string vcodec;
  // While the codec control is disabled, vcodec stays empty and the whole video block below is
  // skipped.
  bool videoOn = false;
  if (choices.videoCodecEnabled) {
    vcodec = LowerCase(choices.videoCodec);
    videoOn = true;
  }
  const std::string acodec = MapAudioCodec(LowerCase(choices.audioCodec), services);
  std::string channels = Trim(Before(choices.audioChannels, ' '));
  std::string sampleRate = choices.audioSampleRate;
  const std::string volume = std::to_string(choices.volume);

  std::string size;
  // When this is skipped, vars keeps the caller's width and height, and the target aspect below is
  // computed from those.
  if (choices.frameSizeEnabled && isVideo) {
    std::string t = LowerCase(choices.frameSize);
    if (t != "original") {
      size = Trim(CutAtInnerBlank(t));
      vars.width = IntValue(Before(size, 'x'));
      vars.height = IntValue(After(size, 'x'));
    } else {
      vars.width = source.width;
      vars.height = source.height;
      size = std::to_string(source.width) + "x" + std::to_string(source.height);
    }
  }

  std::string rate;
  if (choices.frameRateEnabled && isVideo) {
    std::string t = LowerCase(choices.frameRate);
    // A source without a picture has no rate to keep; "0/0" would fail the output.
    if (t != "auto")
      rate = t;
    else if (source.frameRateNum > 0 && source.frameRateDen > 0)
      rate = std::to_string(source.frameRateNum) + "/" + std::to_string(source.frameRateDen);
  }

  // In edit mode the source size comes from vars, otherwise from the probed source.
  vars.sourceAspect =
      choices.editMode ? Ratio(vars.sourceWidth, vars.sourceHeight) : Ratio(source.width, source.height);
  // Must follow the frame size step. It serves as the default when the aspect control is hidden,
  // since FitKeepingAspect reads it either way.
  vars.targetAspect = Ratio(vars.width, vars.height);

  std::string aspect;
  if (choices.aspectVisible && isVideo) {
    // Only the part before the dash counts: "16/9 - Wide" becomes "16:9".
    std::string t = CutAtInnerBlank(ReplaceAll(LowerCase(Trim(Before(choices.aspectItem, '-'))), "/", ":"));
    if (t != "auto" && !t.empty()) {
      vars.targetAspect = AspectValue(t);
      aspect = t;
    } else {
      vars.targetAspect = Ratio(vars.width, vars.height);
      aspect = FixedText(vars.targetAspect, 3);
    }
    // Goes in first, so setdar stands ahead of scale and pad. The chain is returned in the result
    // even when no -vf option is written.
    AddVideoFilter(chain, "setdar=" + aspect);
  }

  const std::string vbitrate = std::to_string(choices.videoBitrate);
  const std::string abitrate = std::to_string(choices.audioBitrate);

  std::string norm;
  if (choices.normVisible) {
    // Index 0 is PAL and 1 is NTSC; another index stays a number and adds no prefix to -target.
    norm = std::to_string(choices.normIndex);
    if (norm == "0")
      norm = "pal";
    else if (norm == "1")
      norm = "ntsc";
  }

  // Container rules.
  if (fmt != "psp" && fmt != ".ipod") {
    if (fmt == "3gp" || fmt == "3g2") {
      // These containers get mono sound unless the encoder is an AAC one; the sample rate below is
      // replaced in either case.
      if (acodec != "aac" && acodec != "libfaac") channels = "1";
      sampleRate = "8000";
    } else if (ext == ".flv" && vcodec == "x264") {
      // Has to run before "x264" is rewritten to "libx264" further down, or the test would no
      // longer match.
      ext = ".f4v";
    }
  }

  if (fmt == "vcd" || fmt == "svcd" || fmt == "dvd") {
    // With PAL chosen, "dvd" becomes "-target pal-dvd"; without a norm the bare name is used.
    std::string target = fmt;
    if (UpperCase(norm) == "PAL")
      target = "pal-" + target;
    else if (UpperCase(norm) == "NTSC")
      target = "ntsc-" + target;
    AddOutputOption(options, "-target " + target);
  }

  // Encoders other than these take at most two channels.
  if (!Trim(channels).empty() && acodec != "libfaac" && acodec != "aac" && acodec != "ac3" &&
      acodec.substr(0, 3) != "pcm" && IntValue(channels) > 2)
    channels = "2";

  if (videoOn) {
    // Turns catalogue names into encoder names. Later tests for "libx264" (level, threads) rely on
    // this having run.
    if (vcodec == "divx") {
      vcodec = "mpeg4";
      AddOutputOption(options, "-vstrict unofficial");
      AddOutputOption(options, "-tag:v " + UpperCase(vars.videoTag));
    } else if (vcodec == "xvid") {
      vcodec = "libxvid";
    } else if (vcodec == "x264") {
      vcodec = "libx264";
    }
  }

  if (!fmt.empty()) AddOutputOption(options, "-f " + fmt);
  // Without it, a container that takes video (ASF) would get the source's
  // picture beside the sound.
  if (!isVideo || SaysYes(vars.disableVideo)) AddOutputOption(options, "-vn");

  if (videoOn && isVideo) {
    if (!vcodec.empty()) AddOutputOption(options, "-c:v " + vcodec);
    if (!aspect.empty()) AddOutputOption(options, "-aspect " + aspect);
    if (!rate.empty()) AddOutputOption(options, "-r " + rate);
    if (!vbitrate.empty()) AddOutputOption(options, "-b:v " + vbitrate + "k");
    if (vcodec == "libx264" && !vars.level.empty()) AddOutputOption(options, "-level " + vars.level);
    // Quoted because the path may contain blanks; a preset that is not an existing file is left
    // out.
    if (IsFile(vars.presetFile)) AddOutputOption(options, "-fpre \"" + vars.presetFile + "\"");
  }

  if (SaysYes(vars.disableAudio)) AddOutputOption(options, "-an");
  // Applies to the built-in encoder only; "libfaac" goes without it.
  if (acodec == "aac") AddOutputOption(options, "-astrict experimental");
  if (!acodec.empty()) AddOutputOption(options, "-c:a " + acodec);
  if (!channels.empty()) AddOutputOption(options, "-ac " + Before(channels, ' '));
  if (!sampleRate.empty()) AddOutputOption(options, "-ar " + sampleRate);
  if (!abitrate.empty()) AddOutputOption(options, "-b:a " + abitrate + "k");
  // A volume of 256 adds no option, nor does any volume while adjustVolume is off.
  if (!volume.empty() && volume != "256" && choices.adjustVolume) AddOutputOption(options, "-vol " + volume);
  if (!vars.extraOptions.empty()) AddOutputOption(options, vars.extraOptions);
  if (quality == "same as source") AddOutputOption(options, "-sameq");
  // The callback may be unset, and a single processor adds no option.
  if (vcodec == "libx264" && services.processorCount) {
    const int processors = services.processorCount();
    if (processors > 1) AddOutputOption(options, "-threads " + std::to_string(processors));
  }

  if (videoOn && isVideo) {
    // Without a picture there is nothing to shrink between bars.
    KeepAspect keep;
    if (choices.keepAspect && source.hasVideo) keep = FitKeepingAspect(vars, choices.frameSize);
    if (!size.empty()) {
      std::string scale = size;
      if (size_t at = scale.find('x'); at != std::string::npos) scale[at] = ':';
      // The picture shrinks by both bars and the pad filter restores the full frame: 640x480 with
      // two bars of 60 is scaled to 640:360, then padded to 640:480. Scale must therefore come
      // before pad.
      if (keep.active) scale = InnerScale(size, keep.left + keep.right, keep.top + keep.bottom);
      AddVideoFilter(chain, "scale=" + scale);
    }
    if (keep.active) AddVideoFilter(chain, keep.filter);
    if (!chain.empty()) AddOutputOption(options, "-vf \"" + chain + "\"");
  }

  // Stored last, so that the change from .flv to .f4v is included.
  vars.extension = ext;
  if (!choices.editMode) result.output.join = choices.fromDVD;
  return result;
}

std::string AudioEncoderName() {
  // The library must be loaded before the lookup below calls into it; otherwise the built-in
  // encoder is named.
  if (!engine::MediaLibraries().IsLoaded(engine::Library::avcodec)) return "aac";
  return ff::avcodec_find_encoder_by_name("libfaac") ? "libfaac" : "aac";
}

int ProcessorCount() {
  long count = ::sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf returns -1 on failure, so the result is at least 1.
  return count > 0 ? static_cast<int>(count) : 1;
}

}  // namespace zv::profiles
