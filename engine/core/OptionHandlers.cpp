// The option handlers with a syntax or an effect of their own: refused and
// removed options, log level, sync and pass settings, frame hooks, codec
// names, times given in seconds, timestamps, and the options that stand for
// another option with a fixed stream specifier.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <exception>
#include <vector>

#include "engine/EngineLog.h"
#include "engine/FrameHook.h"
#include "engine/MediaUtils.h"
#include "engine/core/Options.h"
#include "engine/core/Transcoder.h"

namespace zv::engine {
namespace {

constexpr int EInval = AVERROR(EINVAL);

// Acts as another option; a handler's result is 0 or an error code.
int Redirect(Transcoder& ff, const std::string& name, const char* arg) {
  const int ret = ff.ParseOption(name, arg);
  return ret < 0 ? ret : 0;
}

std::string NotWithin(const char* opt, const std::string& text, int min, int max) {
  return Fmt("The value for \"%s\" was \"%s\" which is not within %d - %d", opt, text.c_str(), min, max);
}

struct LevelName {
  const char* name;
  int level;
};
constexpr LevelName LevelNames[] = {{"quiet", AV_LOG_QUIET},     {"panic", AV_LOG_PANIC},     {"fatal", AV_LOG_FATAL},
                                    {"error", AV_LOG_ERROR},     {"warning", AV_LOG_WARNING}, {"info", AV_LOG_INFO},
                                    {"verbose", AV_LOG_VERBOSE}, {"debug", AV_LOG_DEBUG}};

// Seconds as a decimal number, applied as a microsecond option.
int SecondsAs(Transcoder& ff, const std::string& opt, const char* arg, const char* target) {
  double seconds;
  if (!TextToDouble(arg, seconds))
    return RecordOptionError(ff, LogLevel::Error, Fmt("Expected double for %s but found %s", opt.c_str(), arg), EInval);
  return Redirect(ff, target, std::to_string(std::llrint(seconds * 1000000.0)).c_str());
}

// "b", "qscale": alone they mean video, with a warning.
std::string WithSpecifier(const std::string& base, const std::string& opt) {
  const size_t colon = opt.find(':');
  return colon == std::string::npos ? base : base + opt.substr(colon);
}

}  // namespace

bool LogLevelOfText(const std::string& text, int& givenLevel) {
  for (const LevelName& level : LevelNames)
    if (text == level.name) {
      givenLevel = level.level;
      return true;
    }
  return TextToInt(text, givenLevel);
}

// ---- Ignored, refused and removed options ----

int OptIgnored(Transcoder& ff, const std::string& opt, const char*) {
  return RecordOptionError(ff, LogLevel::Warning, Fmt("options \"%s\" not supported, ignore", opt.c_str()), 0);
}

int OptRefused(Transcoder& ff, const std::string& opt, const char*) {
  return RecordOptionError(ff, LogLevel::Error, Fmt("options \"%s\" not supported", opt.c_str()), EInval);
}

int OptAccepted(Transcoder&, const std::string&, const char*) { return 0; }

int OptCropRemoved(Transcoder& ff, const std::string& opt, const char*) {
  return RecordOptionError(ff, LogLevel::Error,
                           Fmt("Option \"%s\" has been removed, use the crop filter instead", opt.c_str()), EInval);
}

int OptPadRemoved(Transcoder& ff, const std::string& opt, const char*) {
  return RecordOptionError(ff, LogLevel::Error,
                           Fmt("Option \"%s\" has been removed, use the pad filter instead", opt.c_str()), EInval);
}

int OptVideoChannel(Transcoder& ff, const std::string&, const char* arg) {
  EngineLogger().Log(&ff, LogLevel::Warning, "This option is deprecated, use -channel.");
  return OptDefault(ff, "channel", arg);
}

int OptVideoStandard(Transcoder& ff, const std::string&, const char* arg) {
  EngineLogger().Log(&ff, LogLevel::Warning, "This option is deprecated, use -standard.");
  return OptDefault(ff, "standard", arg);
}

// ---- Global options ----

int OptLogLevel(Transcoder& ff, const std::string&, const char* arg) {
  int level;
  if (LogLevelOfText(arg, level)) {
    ff::av_log_set_level(level);
    return 0;
  }
  std::string message = Fmt("Invalid loglevel \"%s\". Possible levels are numbers or:\r\n", arg);
  for (const LevelName& name : LevelNames) message += Fmt("\"%s\"\r\n", name.name);
  return RecordOptionError(ff, LogLevel::Error, message, EInval);
}

int OptDebug(Transcoder& ff, const std::string&, const char* arg) {
  ff::av_log_set_level(AV_LOG_DEBUG);
  return OptDefault(ff, "debug", arg);
}

int OptMaxAlloc(Transcoder& ff, const std::string&, const char* arg) {
  int64_t bytes;
  if (!TextToInt64(arg, bytes) || bytes < 0)
    return RecordOptionError(ff, LogLevel::Fatal, Fmt("Invalid max_alloc \"%s\".", arg), EInval);
  ff::av_max_alloc(static_cast<size_t>(bytes));
  return 0;
}

int OptVSync(Transcoder& ff, const std::string&, const char* givenArg) {
  const std::string arg = givenArg;
  if (ff::av_strcasecmp(givenArg, "cfr") == 0)
    ff.settings.videoSyncMethod = 1;
  else if (ff::av_strcasecmp(givenArg, "vfr") == 0)
    ff.settings.videoSyncMethod = 2;
  else if (ff::av_strcasecmp(givenArg, "passthrough") == 0)
    ff.settings.videoSyncMethod = 0;
  // A number counts only while the method is still automatic.
  if (ff.settings.videoSyncMethod == -1) {
    int method;
    if (!TextToInt(arg, method) || method < -1 || method > 2)
      return RecordOptionError(ff, LogLevel::Error, NotWithin("vsync", arg, -1, 2), EInval);
    ff.settings.videoSyncMethod = method;
  }
  return 0;
}

int OptPass(Transcoder& ff, const std::string& opt, const char* arg) {
  int pass;
  if (!TextToInt(arg, pass))
    return RecordOptionError(ff, LogLevel::Error, Fmt("Expected integer for %s but found %s", opt.c_str(), arg),
                             EInval);
  if (pass < 1 || pass > 3) return RecordOptionError(ff, LogLevel::Error, NotWithin(opt.c_str(), arg, 1, 3), EInval);
  ff.settings.doPass = pass;
  return 0;
}

int OptPassLogFile(Transcoder& ff, const std::string& opt, const char* arg) {
  ff.settings.passLogFileName = arg;
  // Offered to the codecs as well; whether one takes it does not matter.
  const std::string recorded = ff.tables.lastOptionError;
  OptDefault(ff, opt, arg);
  ff.tables.lastOptionError = recorded;
  return 0;
}

int OptVStats(Transcoder& ff, const std::string&, const char*) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  ff.settings.vStatsFilename = Fmt("vstats_%02d%02d%02d.log", local.tm_hour, local.tm_min, local.tm_sec);
  return 0;
}

int OptVStatsFile(Transcoder& ff, const std::string&, const char* arg) {
  ff.settings.vStatsFilename = arg;
  return 0;
}

int OptVHook(Transcoder& ff, const std::string&, const char* givenArg) {
  const std::string arg = givenArg;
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
  if (FrameHookAdd(ff.preview.frameHooks, static_cast<int>(words.size()), argv.data()) != 0)
    ff.RaiseError("Failed to add video hook function: " + arg);
  ff.settings.usingVHook = true;
  return 0;
}

int OptVideoHookBitsPixel(Transcoder& ff, const std::string& opt, const char* arg) {
  int bits;
  if (!TextToInt(arg, bits))
    return RecordOptionError(ff, LogLevel::Error, Fmt("Expected integer for %s but found %s", opt.c_str(), arg),
                             EInval);
  try {
    ff.SetHookBitsPixel(bits);
  } catch (const std::exception& e) {
    return RecordOptionError(ff, LogLevel::Error, e.what(), EInval);
  }
  return 0;
}

// The codec names also force the decoder of inputs opened later.
int OptVideoCodec(Transcoder& ff, OptionsContext&, const std::string&, const char* arg) {
  ff.settings.videoCodecName = arg;
  return Redirect(ff, "codec:v", arg);
}

int OptAudioCodec(Transcoder& ff, OptionsContext&, const std::string&, const char* arg) {
  ff.settings.audioCodecName = arg;
  return Redirect(ff, "codec:a", arg);
}

int OptSubtitleCodec(Transcoder& ff, OptionsContext&, const std::string&, const char* arg) {
  ff.settings.subtitleCodecName = arg;
  return Redirect(ff, "codec:s", arg);
}

int OptDataCodec(Transcoder& ff, OptionsContext&, const std::string&, const char* arg) {
  return Redirect(ff, "codec:d", arg);
}

// ---- Per-file options ----

int OptTimeStart(Transcoder& ff, OptionsContext&, const std::string& opt, const char* arg) {
  return SecondsAs(ff, opt, arg, "ss_microsecond");
}

int OptTimeLength(Transcoder& ff, OptionsContext&, const std::string& opt, const char* arg) {
  return SecondsAs(ff, opt, arg, "t_microsecond");
}

int OptAttach(Transcoder&, OptionsContext& opts, const std::string&, const char* arg) {
  opts.attachments.emplace_back(arg);
  return 0;
}

int OptTimestamp(Transcoder& ff, OptionsContext&, const std::string& opt, const char* arg) {
  int64_t microseconds;
  if (ff::av_parse_time(&microseconds, arg, 0) < 0)
    ff.RaiseOptionErrorFmt("Invalid %s specification for %s: %s", "date", opt.c_str(), arg);
  const std::time_t seconds = static_cast<std::time_t>(std::llrint(static_cast<double>(microseconds) / 1000000.0));
  std::tm local{};
  localtime_r(&seconds, &local);
  const std::string creation =
      Fmt("creation_time=%04d-%02d-%02d %02d:%02d:%02d %s", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour, local.tm_min, local.tm_sec, TimeZoneText().c_str());
  const int ret = Redirect(ff, "metadata", creation.c_str());
  EngineLogger().LogFmt(&ff, LogLevel::Warning, "%s is deprecated, set the \"creation_time\" metadata tag instead.",
                        opt.c_str());
  return ret;
}

// ---- Per-stream options standing for another with a fixed specifier ----

int OptVideoFrames(Transcoder& ff, OptionsContext&, const std::string&, const char* arg) {
  return Redirect(ff, "frames:v", arg);
}
int OptAudioFrames(Transcoder& ff, OptionsContext&, const std::string&, const char* arg) {
  return Redirect(ff, "frames:a", arg);
}
int OptDataFrames(Transcoder& ff, OptionsContext&, const std::string&, const char* arg) {
  return Redirect(ff, "frames:d", arg);
}
int OptAudioBsf(Transcoder& ff, OptionsContext&, const std::string&, const char* arg) {
  return Redirect(ff, "bsf:a", arg);
}
int OptVideoBsf(Transcoder& ff, OptionsContext&, const std::string&, const char* arg) {
  return Redirect(ff, "bsf:v", arg);
}
int OptVideoTag(Transcoder& ff, OptionsContext&, const std::string&, const char* arg) {
  return Redirect(ff, "tag:v", arg);
}
int OptAudioTag(Transcoder& ff, OptionsContext&, const std::string&, const char* arg) {
  return Redirect(ff, "tag:a", arg);
}
int OptSubtitleTag(Transcoder& ff, OptionsContext&, const std::string&, const char* arg) {
  return Redirect(ff, "tag:s", arg);
}
int OptAudioQuality(Transcoder& ff, OptionsContext&, const std::string&, const char* arg) {
  return Redirect(ff, "q:a", arg);
}
int OptVideoFilters(Transcoder& ff, OptionsContext&, const std::string&, const char* arg) {
  return Redirect(ff, "filter:v", arg);
}

int OptQScale(Transcoder& ff, OptionsContext&, const std::string& opt, const char* arg) {
  if (opt.find(':') == std::string::npos) {
    EngineLogger().Log(&ff, LogLevel::Warning, "Please use -q:a or -q:v, -qscale is ambiguous");
    return Redirect(ff, "q:v", arg);
  }
  return Redirect(ff, WithSpecifier("q", opt), arg);
}

int OptBitrate(Transcoder& ff, OptionsContext&, const std::string& opt, const char* arg) {
  if (opt.find(':') == std::string::npos) {
    EngineLogger().Log(&ff, LogLevel::Warning, "Please use -b:a or -b:v, -b is ambiguous");
    return Redirect(ff, "b:v", arg);
  }
  return OptDefault(ff, opt, arg);
}

}  // namespace zv::engine
