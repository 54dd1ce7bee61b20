// The option handlers with a syntax or an effect of their own: refused and
// removed options, log level, sync and pass settings, frame hooks, codec
// names, times given in seconds, timestamps, and the options that stand for
// another option with a fixed stream specifier.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <exception>
#include <vector>

#include "FFLog.h"
#include "FFUtils.h"
#include "FFmpeg.h"
#include "FrameHook.h"
#include "Options.h"

namespace zv {
namespace {

constexpr int EInval = AVERROR(EINVAL);

// Acts as another option; a handler's result is 0 or an error code.
int Redirect(TCustomFFmpeg& AFF, const std::string& AName, const char* AArg) {
  const int ret = AFF.ParseOption(AName, AArg);
  return ret < 0 ? ret : 0;
}

std::string NotWithin(const char* AOpt, const std::string& AText, int AMin, int AMax) {
  return Fmt("The value for \"%s\" was \"%s\" which is not within %d - %d", AOpt, AText.c_str(), AMin, AMax);
}

struct TLevelName {
  const char* Name;
  int Level;
};
constexpr TLevelName LevelNames[] = {{"quiet", AV_LOG_QUIET},   {"panic", AV_LOG_PANIC}, {"fatal", AV_LOG_FATAL},
                                     {"error", AV_LOG_ERROR},   {"warning", AV_LOG_WARNING},
                                     {"info", AV_LOG_INFO},     {"verbose", AV_LOG_VERBOSE},
                                     {"debug", AV_LOG_DEBUG}};

// Seconds as a decimal number, applied as a microsecond option.
int SecondsAs(TCustomFFmpeg& AFF, const std::string& AOpt, const char* AArg, const char* ATarget) {
  double seconds;
  if (!TextToDouble(AArg, seconds))
    return RecordOptionError(AFF, llError, Fmt("Expected double for %s but found %s", AOpt.c_str(), AArg), EInval);
  return Redirect(AFF, ATarget, std::to_string(std::llrint(seconds * 1000000.0)).c_str());
}

// "b", "qscale": alone they mean video, with a warning.
std::string WithSpecifier(const std::string& ABase, const std::string& AOpt) {
  const size_t colon = AOpt.find(':');
  return colon == std::string::npos ? ABase : ABase + AOpt.substr(colon);
}

}  // namespace

bool LogLevelOfText(const std::string& AText, int& ALevel) {
  for (const TLevelName& level : LevelNames)
    if (AText == level.Name) {
      ALevel = level.Level;
      return true;
    }
  return TextToInt(AText, ALevel);
}

// ---- Ignored, refused and removed options ----

int OptIgnored(TCustomFFmpeg& AFF, const std::string& AOpt, const char*) {
  return RecordOptionError(AFF, llWarning, Fmt("options \"%s\" not supported, ignore", AOpt.c_str()), 0);
}

int OptRefused(TCustomFFmpeg& AFF, const std::string& AOpt, const char*) {
  return RecordOptionError(AFF, llError, Fmt("options \"%s\" not supported", AOpt.c_str()), EInval);
}

int OptAccepted(TCustomFFmpeg&, const std::string&, const char*) { return 0; }

int OptCropRemoved(TCustomFFmpeg& AFF, const std::string& AOpt, const char*) {
  return RecordOptionError(AFF, llError,
                           Fmt("Option \"%s\" has been removed, use the crop filter instead", AOpt.c_str()), EInval);
}

int OptPadRemoved(TCustomFFmpeg& AFF, const std::string& AOpt, const char*) {
  return RecordOptionError(AFF, llError,
                           Fmt("Option \"%s\" has been removed, use the pad filter instead", AOpt.c_str()), EInval);
}

int OptVideoChannel(TCustomFFmpeg& AFF, const std::string&, const char* AArg) {
  FFLogger().Log(&AFF, llWarning, "This option is deprecated, use -channel.");
  return OptDefault(AFF, "channel", AArg);
}

int OptVideoStandard(TCustomFFmpeg& AFF, const std::string&, const char* AArg) {
  FFLogger().Log(&AFF, llWarning, "This option is deprecated, use -standard.");
  return OptDefault(AFF, "standard", AArg);
}

// ---- Global options ----

int OptLogLevel(TCustomFFmpeg& AFF, const std::string&, const char* AArg) {
  int level;
  if (LogLevelOfText(AArg, level)) {
    ff::av_log_set_level(level);
    return 0;
  }
  std::string message = Fmt("Invalid loglevel \"%s\". Possible levels are numbers or:\r\n", AArg);
  for (const TLevelName& name : LevelNames) message += Fmt("\"%s\"\r\n", name.Name);
  return RecordOptionError(AFF, llError, message, EInval);
}

int OptDebug(TCustomFFmpeg& AFF, const std::string&, const char* AArg) {
  ff::av_log_set_level(AV_LOG_DEBUG);
  return OptDefault(AFF, "debug", AArg);
}

int OptMaxAlloc(TCustomFFmpeg& AFF, const std::string&, const char* AArg) {
  int64_t bytes;
  if (!TextToInt64(AArg, bytes) || bytes < 0)
    return RecordOptionError(AFF, llFatal, Fmt("Invalid max_alloc \"%s\".", AArg), EInval);
  ff::av_max_alloc(static_cast<size_t>(bytes));
  return 0;
}

int OptVSync(TCustomFFmpeg& AFF, const std::string&, const char* AArg) {
  const std::string arg = AArg;
  if (ff::av_strcasecmp(AArg, "cfr") == 0)
    AFF.VideoSyncMethod = 1;
  else if (ff::av_strcasecmp(AArg, "vfr") == 0)
    AFF.VideoSyncMethod = 2;
  else if (ff::av_strcasecmp(AArg, "passthrough") == 0)
    AFF.VideoSyncMethod = 0;
  // A number counts only while the method is still automatic.
  if (AFF.VideoSyncMethod == -1) {
    int method;
    if (!TextToInt(arg, method) || method < -1 || method > 2)
      return RecordOptionError(AFF, llError, NotWithin("vsync", arg, -1, 2), EInval);
    AFF.VideoSyncMethod = method;
  }
  return 0;
}

int OptPass(TCustomFFmpeg& AFF, const std::string& AOpt, const char* AArg) {
  int pass;
  if (!TextToInt(AArg, pass))
    return RecordOptionError(AFF, llError, Fmt("Expected integer for %s but found %s", AOpt.c_str(), AArg), EInval);
  if (pass < 1 || pass > 3) return RecordOptionError(AFF, llError, NotWithin(AOpt.c_str(), AArg, 1, 3), EInval);
  AFF.DoPass = pass;
  return 0;
}

int OptPassLogFile(TCustomFFmpeg& AFF, const std::string& AOpt, const char* AArg) {
  AFF.PassLogFileName = AArg;
  // Offered to the codecs as well; whether one takes it does not matter.
  const std::string recorded = AFF.LastOptionError;
  OptDefault(AFF, AOpt, AArg);
  AFF.LastOptionError = recorded;
  return 0;
}

int OptVStats(TCustomFFmpeg& AFF, const std::string&, const char*) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  AFF.VStatsFilename = Fmt("vstats_%02d%02d%02d.log", local.tm_hour, local.tm_min, local.tm_sec);
  return 0;
}

int OptVStatsFile(TCustomFFmpeg& AFF, const std::string&, const char* AArg) {
  AFF.VStatsFilename = AArg;
  return 0;
}

int OptVHook(TCustomFFmpeg& AFF, const std::string&, const char* AArg) {
  const std::string arg = AArg;
  const char* separators = arg.find('|') != std::string::npos ? "|" : " ";
  std::vector<std::string> words;
  for (size_t start = 0; start < arg.size() && words.size() < 255;) {
    const size_t end = std::min(arg.find_first_of(separators, start), arg.size());
    if (end > start) words.push_back(arg.substr(start, end - start));
    start = end + 1;
  }
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  if (FrameHookAdd(AFF.FrameHooks, static_cast<int>(words.size()), argv.data()) != 0)
    AFF.RaiseError("Failed to add video hook function: " + arg);
  AFF.UsingVHook = true;
  return 0;
}

int OptVideoHookBitsPixel(TCustomFFmpeg& AFF, const std::string& AOpt, const char* AArg) {
  int bits;
  if (!TextToInt(AArg, bits))
    return RecordOptionError(AFF, llError, Fmt("Expected integer for %s but found %s", AOpt.c_str(), AArg), EInval);
  try {
    AFF.SetHookBitsPixel(bits);
  } catch (const std::exception& e) {
    return RecordOptionError(AFF, llError, e.what(), EInval);
  }
  return 0;
}

// The codec names also force the decoder of inputs opened later.
int OptVideoCodec(TCustomFFmpeg& AFF, TOptionsContext&, const std::string&, const char* AArg) {
  AFF.VideoCodecName = AArg;
  return Redirect(AFF, "codec:v", AArg);
}

int OptAudioCodec(TCustomFFmpeg& AFF, TOptionsContext&, const std::string&, const char* AArg) {
  AFF.AudioCodecName = AArg;
  return Redirect(AFF, "codec:a", AArg);
}

int OptSubtitleCodec(TCustomFFmpeg& AFF, TOptionsContext&, const std::string&, const char* AArg) {
  AFF.SubtitleCodecName = AArg;
  return Redirect(AFF, "codec:s", AArg);
}

int OptDataCodec(TCustomFFmpeg& AFF, TOptionsContext&, const std::string&, const char* AArg) {
  return Redirect(AFF, "codec:d", AArg);
}

// ---- Per-file options ----

int OptTimeStart(TCustomFFmpeg& AFF, TOptionsContext&, const std::string& AOpt, const char* AArg) {
  return SecondsAs(AFF, AOpt, AArg, "ss_microsecond");
}

int OptTimeLength(TCustomFFmpeg& AFF, TOptionsContext&, const std::string& AOpt, const char* AArg) {
  return SecondsAs(AFF, AOpt, AArg, "t_microsecond");
}

int OptAttach(TCustomFFmpeg&, TOptionsContext& AOpts, const std::string&, const char* AArg) {
  AOpts.Attachments.emplace_back(AArg);
  return 0;
}

int OptTimestamp(TCustomFFmpeg& AFF, TOptionsContext&, const std::string& AOpt, const char* AArg) {
  int64_t microseconds;
  if (ff::av_parse_time(&microseconds, AArg, 0) < 0)
    AFF.RaiseOptionErrorFmt("Invalid %s specification for %s: %s", "date", AOpt.c_str(), AArg);
  const std::time_t seconds = static_cast<std::time_t>(std::llrint(static_cast<double>(microseconds) / 1000000.0));
  std::tm local{};
  localtime_r(&seconds, &local);
  const std::string creation = Fmt("creation_time=%04d-%02d-%02d %02d:%02d:%02d %s", local.tm_year + 1900,
                                   local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                                   TimeZoneText().c_str());
  const int ret = Redirect(AFF, "metadata", creation.c_str());
  FFLogger().LogFmt(&AFF, llWarning, "%s is deprecated, set the \"creation_time\" metadata tag instead.",
                    AOpt.c_str());
  return ret;
}

// ---- Per-stream options standing for another with a fixed specifier ----

int OptVideoFrames(TCustomFFmpeg& AFF, TOptionsContext&, const std::string&, const char* AArg) {
  return Redirect(AFF, "frames:v", AArg);
}
int OptAudioFrames(TCustomFFmpeg& AFF, TOptionsContext&, const std::string&, const char* AArg) {
  return Redirect(AFF, "frames:a", AArg);
}
int OptDataFrames(TCustomFFmpeg& AFF, TOptionsContext&, const std::string&, const char* AArg) {
  return Redirect(AFF, "frames:d", AArg);
}
int OptAudioBsf(TCustomFFmpeg& AFF, TOptionsContext&, const std::string&, const char* AArg) {
  return Redirect(AFF, "bsf:a", AArg);
}
int OptVideoBsf(TCustomFFmpeg& AFF, TOptionsContext&, const std::string&, const char* AArg) {
  return Redirect(AFF, "bsf:v", AArg);
}
int OptVideoTag(TCustomFFmpeg& AFF, TOptionsContext&, const std::string&, const char* AArg) {
  return Redirect(AFF, "tag:v", AArg);
}
int OptAudioTag(TCustomFFmpeg& AFF, TOptionsContext&, const std::string&, const char* AArg) {
  return Redirect(AFF, "tag:a", AArg);
}
int OptSubtitleTag(TCustomFFmpeg& AFF, TOptionsContext&, const std::string&, const char* AArg) {
  return Redirect(AFF, "tag:s", AArg);
}
int OptAudioQuality(TCustomFFmpeg& AFF, TOptionsContext&, const std::string&, const char* AArg) {
  return Redirect(AFF, "q:a", AArg);
}
int OptVideoFilters(TCustomFFmpeg& AFF, TOptionsContext&, const std::string&, const char* AArg) {
  return Redirect(AFF, "filter:v", AArg);
}

int OptQScale(TCustomFFmpeg& AFF, TOptionsContext&, const std::string& AOpt, const char* AArg) {
  if (AOpt.find(':') == std::string::npos) {
    FFLogger().Log(&AFF, llWarning, "Please use -q:a or -q:v, -qscale is ambiguous");
    return Redirect(AFF, "q:v", AArg);
  }
  return Redirect(AFF, WithSpecifier("q", AOpt), AArg);
}

int OptBitrate(TCustomFFmpeg& AFF, TOptionsContext&, const std::string& AOpt, const char* AArg) {
  if (AOpt.find(':') == std::string::npos) {
    FFLogger().Log(&AFF, llWarning, "Please use -b:a or -b:v, -b is ambiguous");
    return Redirect(AFF, "b:v", AArg);
  }
  return OptDefault(AFF, AOpt, AArg);
}

}  // namespace zv
