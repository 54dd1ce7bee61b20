// The encoder option builder. The order of the pieces in the option text is
// part of what the engine is handed; keep the steps in their order.
#include "OptionBuilder.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <system_error>

#include "FFApi.h"
#include "FFLoad.h"
#include "OptionText.h"

namespace zv {

namespace {

// Width/height as floating point: a zero side gives infinity or NaN, never a
// trap.
double Ratio(int32_t AWidth, int32_t AHeight) { return static_cast<double>(AWidth) / static_cast<double>(AHeight); }

bool UsableRatio(double AValue) { return std::isfinite(AValue) && AValue > 0; }

bool IsFile(const std::string& APath) {
  std::error_code error;
  return !APath.empty() && std::filesystem::is_regular_file(APath, error);
}

std::string MapAudioCodec(const std::string& ACodec, const TBuilderServices& AServices) {
  if (ACodec == "aac") return AServices.AudioEncoderName ? AServices.AudioEncoderName() : "aac";
  if (ACodec == "mp3") return "libmp3lame";
  if (ACodec == "pcm") return "pcm_s16le";
  if (ACodec == "amr nb") return "libopencore_amrnb";
  if (ACodec == "vorbis") return "libvorbis";
  if (ACodec == "mmf") return "adpcm_yamaha";
  if (ACodec == "none") return "";
  return ACodec;
}

// The catalogue's disable values read "Yes" and "No".
bool SaysYes(std::string_view AValue) { return LowerCase(AValue) == "yes"; }

}  // namespace

bool ProfileNeedsPicture(std::string_view AProfileGroup) { return AProfileGroup != "audio_a"; }

void AddOutputOption(std::string& AOptions, std::string_view APiece) {
  AOptions += ' ';
  AOptions += APiece;
}

void AddVideoFilter(std::string& AChain, std::string_view APiece) {
  if (APiece.empty()) return;
  if (!AChain.empty()) AChain += ',';
  AChain += APiece;
}

double AspectValue(std::string_view AText) {
  return static_cast<double>(IntValue(Trim(Before(AText, ':')))) / static_cast<double>(IntValue(Trim(After(AText, ':'))));
}

std::string InnerScale(std::string_view ASize, int AHorizontal, int AVertical) {
  return std::to_string(IntValue(Before(ASize, 'x')) - AHorizontal) + ":" +
         std::to_string(IntValue(After(ASize, 'x')) - AVertical);
}

std::string PadFilter(int ATop, int ABottom, int ALeft, int ARight, std::string_view ASize, const TTmpVars& AVars) {
  std::string size = LowerCase(ASize);
  if (size == "original") size = std::to_string(AVars.SourceWidth) + "x" + std::to_string(AVars.SourceHeight);
  size = Trim(CutAtInnerBlank(size));
  if (ATop <= 0 && ABottom <= 0 && ALeft <= 0 && ARight <= 0) return "";
  return "pad=" + std::to_string(IntValue(Before(size, 'x'))) + ":" + std::to_string(IntValue(After(size, 'x'))) +
         ":" + std::to_string(ALeft) + ":" + std::to_string(ATop) + ":black";
}

TKeepAspect KeepAspect(const TTmpVars& AVars, std::string_view ASizeText) {
  TKeepAspect result;
  const double s = AVars.SourceAspect, r = AVars.TargetAspect;
  // A zero or missing side makes a ratio infinite or NaN; padding by it would
  // fill the whole frame with black.
  if (!UsableRatio(s) || !UsableRatio(r)) return result;
  if (s > r) {
    const double g = s / r;
    const int32_t m = static_cast<int32_t>((AVars.Height - RoundHalfEven(AVars.Height / g)) / 2);
    result.Top = result.Bottom = m;
    result.Active = true;
    result.Filter = PadFilter(m, m, 0, 0, ASizeText, AVars);
  } else if (s < r) {
    const double g = r / s;
    const int32_t m = static_cast<int32_t>((AVars.Width - RoundHalfEven(AVars.Width / g)) / 2);
    result.Left = result.Right = m;
    result.Active = true;
    result.Filter = PadFilter(0, 0, m, m, ASizeText, AVars);
  }
  return result;
}

TBuildResult BuildOutputOptions(const TDialogChoices& AChoices, const TSourceFacts& ASource,
                                const TBuilderServices& AServices, TTmpVars& AVars) {
  TBuildResult result;
  std::string& options = result.Output.Options;
  std::string& chain = result.FilterChain;

  std::string ext = ReplaceAll(AVars.ExtensionMask, "*", "");
  const std::string fmt = AVars.OutputFormat;
  const bool isVideo = ProfileNeedsPicture(AChoices.ProfileGroup);
  const std::string quality = LowerCase(AChoices.Quality);

  std::string vcodec;
  bool videoOn = false;
  if (AChoices.VideoCodecEnabled) {
    vcodec = LowerCase(AChoices.VideoCodec);
    videoOn = true;
  }
  const std::string acodec = MapAudioCodec(LowerCase(AChoices.AudioCodec), AServices);
  std::string channels = Trim(Before(AChoices.AudioChannels, ' '));
  std::string sampleRate = AChoices.AudioSampleRate;
  const std::string volume = std::to_string(AChoices.Volume);

  std::string size;
  if (AChoices.FrameSizeEnabled && isVideo) {
    std::string t = LowerCase(AChoices.FrameSize);
    if (t != "original") {
      size = Trim(CutAtInnerBlank(t));
      AVars.Width = IntValue(Before(size, 'x'));
      AVars.Height = IntValue(After(size, 'x'));
    } else {
      AVars.Width = ASource.Width;
      AVars.Height = ASource.Height;
      size = std::to_string(ASource.Width) + "x" + std::to_string(ASource.Height);
    }
  }

  std::string rate;
  if (AChoices.FrameRateEnabled && isVideo) {
    std::string t = LowerCase(AChoices.FrameRate);
    // A source without a picture has no rate to keep; "0/0" would fail the output.
    if (t != "auto")
      rate = t;
    else if (ASource.FrameRateNum > 0 && ASource.FrameRateDen > 0)
      rate = std::to_string(ASource.FrameRateNum) + "/" + std::to_string(ASource.FrameRateDen);
  }

  AVars.SourceAspect =
      AChoices.EditMode ? Ratio(AVars.SourceWidth, AVars.SourceHeight) : Ratio(ASource.Width, ASource.Height);
  AVars.TargetAspect = Ratio(AVars.Width, AVars.Height);

  std::string aspect;
  if (AChoices.AspectVisible && isVideo) {
    std::string t = CutAtInnerBlank(ReplaceAll(LowerCase(Trim(Before(AChoices.AspectItem, '-'))), "/", ":"));
    if (t != "auto" && !t.empty()) {
      AVars.TargetAspect = AspectValue(t);
      aspect = t;
    } else {
      AVars.TargetAspect = Ratio(AVars.Width, AVars.Height);
      aspect = FixedText(AVars.TargetAspect, 3);
    }
    AddVideoFilter(chain, "setdar=" + aspect);
  }

  const std::string vbitrate = std::to_string(AChoices.VideoBitrate);
  const std::string abitrate = std::to_string(AChoices.AudioBitrate);

  std::string norm;
  if (AChoices.NormVisible) {
    norm = std::to_string(AChoices.NormIndex);
    if (norm == "0") norm = "pal";
    else if (norm == "1") norm = "ntsc";
  }

  // Container rules.
  if (fmt != "psp" && fmt != ".ipod") {
    if (fmt == "3gp" || fmt == "3g2") {
      if (acodec != "aac" && acodec != "libfaac") channels = "1";
      sampleRate = "8000";
    } else if (ext == ".flv" && vcodec == "x264") {
      ext = ".f4v";
    }
  }

  if (fmt == "vcd" || fmt == "svcd" || fmt == "dvd") {
    std::string target = fmt;
    if (UpperCase(norm) == "PAL") target = "pal-" + target;
    else if (UpperCase(norm) == "NTSC") target = "ntsc-" + target;
    AddOutputOption(options, "-target " + target);
  }

  // Encoders other than these take at most two channels.
  if (!Trim(channels).empty() && acodec != "libfaac" && acodec != "aac" && acodec != "ac3" &&
      acodec.substr(0, 3) != "pcm" && IntValue(channels) > 2)
    channels = "2";

  if (videoOn) {
    if (vcodec == "divx") {
      vcodec = "mpeg4";
      AddOutputOption(options, "-vstrict unofficial");
      AddOutputOption(options, "-tag:v " + UpperCase(AVars.VideoTag));
    } else if (vcodec == "xvid") {
      vcodec = "libxvid";
    } else if (vcodec == "x264") {
      vcodec = "libx264";
    }
  }

  if (!fmt.empty()) AddOutputOption(options, "-f " + fmt);
  // Without it, a container that takes video (ASF) would get the source's
  // picture beside the sound.
  if (!isVideo || SaysYes(AVars.DisableVideo)) AddOutputOption(options, "-vn");

  if (videoOn && isVideo) {
    if (!vcodec.empty()) AddOutputOption(options, "-c:v " + vcodec);
    if (!aspect.empty()) AddOutputOption(options, "-aspect " + aspect);
    if (!rate.empty()) AddOutputOption(options, "-r " + rate);
    if (!vbitrate.empty()) AddOutputOption(options, "-b:v " + vbitrate + "k");
    if (vcodec == "libx264" && !AVars.Level.empty()) AddOutputOption(options, "-level " + AVars.Level);
    if (IsFile(AVars.PresetFile)) AddOutputOption(options, "-fpre \"" + AVars.PresetFile + "\"");
  }

  if (SaysYes(AVars.DisableAudio)) AddOutputOption(options, "-an");
  if (acodec == "aac") AddOutputOption(options, "-astrict experimental");
  if (!acodec.empty()) AddOutputOption(options, "-c:a " + acodec);
  if (!channels.empty()) AddOutputOption(options, "-ac " + Before(channels, ' '));
  if (!sampleRate.empty()) AddOutputOption(options, "-ar " + sampleRate);
  if (!abitrate.empty()) AddOutputOption(options, "-b:a " + abitrate + "k");
  if (!volume.empty() && volume != "256" && AChoices.AdjustVolume) AddOutputOption(options, "-vol " + volume);
  if (!AVars.ExtraOptions.empty()) AddOutputOption(options, AVars.ExtraOptions);
  if (quality == "same as source") AddOutputOption(options, "-sameq");
  if (vcodec == "libx264" && AServices.ProcessorCount) {
    const int processors = AServices.ProcessorCount();
    if (processors > 1) AddOutputOption(options, "-threads " + std::to_string(processors));
  }

  if (videoOn && isVideo) {
    // Without a picture there is nothing to shrink between bars.
    TKeepAspect keep;
    if (AChoices.KeepAspect && ASource.HasVideo) keep = KeepAspect(AVars, AChoices.FrameSize);
    if (!size.empty()) {
      std::string scale = size;
      if (size_t at = scale.find('x'); at != std::string::npos) scale[at] = ':';
      if (keep.Active) scale = InnerScale(size, keep.Left + keep.Right, keep.Top + keep.Bottom);
      AddVideoFilter(chain, "scale=" + scale);
    }
    if (keep.Active) AddVideoFilter(chain, keep.Filter);
    if (!chain.empty()) AddOutputOption(options, "-vf \"" + chain + "\"");
  }

  AVars.Extension = ext;
  if (!AChoices.EditMode) result.Output.Join = AChoices.FromDVD;
  return result;
}

std::string AudioEncoderName() {
  if (!FFLoader().IsLoaded(TLibrary::avcodec)) return "aac";
  return ff::avcodec_find_encoder_by_name("libfaac") ? "libfaac" : "aac";
}

int ProcessorCount() {
  long count = ::sysconf(_SC_NPROCESSORS_ONLN);
  return count > 0 ? static_cast<int>(count) : 1;
}

}  // namespace zv
