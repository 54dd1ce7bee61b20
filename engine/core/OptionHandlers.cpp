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

// AVERROR makes the code negative, which is how a handler's failure is told from its success value
// of 0.
constexpr int EInval = AVERROR(EINVAL);

// Acts as another option; a handler's result is 0 or an error code.
int Redirect(Transcoder& task, const std::string& name, const char* arg) {
  // The result of ParseOption may be positive, so anything that is not an error is brought down to
  // 0.
  const int ret = task.ParseOption(name, arg);
  return ret < 0 ? ret : 0;
}

// Both bounds are part of the allowed range. The text is shown as the user gave it, not as the
// parsed number.
std::string NotWithin(const char* opt, const std::string& text, int min, int max) {
  return Fmt("The value for \"%s\" was \"%s\" which is not within %d - %d", opt, text.c_str(), min, max);
}

struct LevelName {
  const char* name;
  int level;
};
// Serves both ways: LogLevelOfText looks names up in it, and OptLogLevel lists it in its error
// message, so a new level needs adding only here.
constexpr LevelName LevelNames[] = {{"quiet", AV_LOG_QUIET},     {"panic", AV_LOG_PANIC},     {"fatal", AV_LOG_FATAL},
                                    {"error", AV_LOG_ERROR},     {"warning", AV_LOG_WARNING}, {"info", AV_LOG_INFO},
                                    {"verbose", AV_LOG_VERBOSE}, {"debug", AV_LOG_DEBUG}};

// Seconds as a decimal number, applied as a microsecond option.
int SecondsAs(Transcoder& task, const std::string& opt, const char* arg, const char* target) {
  double seconds;
  if (!TextToDouble(arg, seconds))
    return RecordOptionError(task, LogLevel::Error, Fmt("Expected double for %s but found %s", opt.c_str(), arg),
                             EInval);
  // The target option gets whole microseconds as text: "1.5" becomes "1500000". Rounding to the
  // nearest keeps a product that lands just below a whole number from losing a microsecond. The
  // temporary string lives until Redirect returns.
  return Redirect(task, target, std::to_string(std::llrint(seconds * 1000000.0)).c_str());
}

// "b", "qscale": alone they mean video, with a warning.
std::string WithSpecifier(const std::string& base, const std::string& opt) {
  // Keeps everything from the first colon on, so base "q" and option "qscale:a:0" give "q:a:0".
  const size_t colon = opt.find(':');
  return colon == std::string::npos ? base : base + opt.substr(colon);
}

}  // namespace

// Names are compared exactly, including case; text that matches none is tried as a number.
// givenLevel is to be used only when the result is true.
bool LogLevelOfText(const std::string& text, int& givenLevel) {
  for (const LevelName& level : LevelNames)
    if (text == level.name) {
      givenLevel = level.level;
      return true;
    }
  return TextToInt(text, givenLevel);
}

// ---- Ignored, refused and removed options ----

int OptIgnored(Transcoder& task, const std::string& opt, const char*) {
  // Passes 0 as the code where OptRefused passes EInval, so the user sees a warning and parsing
  // can go on.
  return RecordOptionError(task, LogLevel::Warning, Fmt("options \"%s\" not supported, ignore", opt.c_str()), 0);
}

int OptRefused(Transcoder& task, const std::string& opt, const char*) {
  return RecordOptionError(task, LogLevel::Error, Fmt("options \"%s\" not supported", opt.c_str()), EInval);
}

// Takes the option and its argument without any effect or message.
int OptAccepted(Transcoder&, const std::string&, const char*) { return 0; }

int OptCropRemoved(Transcoder& task, const std::string& opt, const char*) {
  return RecordOptionError(task, LogLevel::Error,
                           Fmt("Option \"%s\" has been removed, use the crop filter instead", opt.c_str()), EInval);
}

int OptPadRemoved(Transcoder& task, const std::string& opt, const char*) {
  return RecordOptionError(task, LogLevel::Error,
                           Fmt("Option \"%s\" has been removed, use the pad filter instead", opt.c_str()), EInval);
}

int OptVideoChannel(Transcoder& task, const std::string&, const char* arg) {
  EngineLogger().Log(&task, LogLevel::Warning, "This option is deprecated, use -channel.");
  // The name is fixed and goes to OptDefault directly, not through Redirect, so the option as
  // typed plays no part.
  return OptDefault(task, "channel", arg);
}

int OptVideoStandard(Transcoder& task, const std::string&, const char* arg) {
  EngineLogger().Log(&task, LogLevel::Warning, "This option is deprecated, use -standard.");
  return OptDefault(task, "standard", arg);
}

// ---- Global options ----

int OptLogLevel(Transcoder& task, const std::string&, const char* arg) {
  int level;
  if (LogLevelOfText(arg, level)) {
    // The level belongs to the library and not to the task, so it changes for everything in the
    // process that logs through it.
    ff::av_log_set_level(level);
    return 0;
  }
  std::string message = Fmt("Invalid loglevel \"%s\". Possible levels are numbers or:\r\n", arg);
  for (const LevelName& name : LevelNames) message += Fmt("\"%s\"\r\n", name.name);
  return RecordOptionError(task, LogLevel::Error, message, EInval);
}

int OptDebug(Transcoder& task, const std::string&, const char* arg) {
  // Set before the option is passed on, so debug logging stays on even if OptDefault fails.
  ff::av_log_set_level(AV_LOG_DEBUG);
  return OptDefault(task, "debug", arg);
}

int OptMaxAlloc(Transcoder& task, const std::string&, const char* arg) {
  int64_t bytes;
  // A negative number has to be refused before the cast to size_t, which would turn -1 into the
  // largest possible limit.
  if (!TextToInt64(arg, bytes) || bytes < 0)
    return RecordOptionError(task, LogLevel::Fatal, Fmt("Invalid max_alloc \"%s\".", arg), EInval);
  ff::av_max_alloc(static_cast<size_t>(bytes));
  return 0;
}

int OptVSync(Transcoder& task, const std::string&, const char* givenArg) {
  const std::string arg = givenArg;
  // Names match in any case, so "CFR" works too. A match sets the method to 0, 1 or 2, which also
  // keeps the number branch below from trying to read the name as an integer.
  if (ff::av_strcasecmp(givenArg, "cfr") == 0)
    task.settings.videoSyncMethod = 1;
  else if (ff::av_strcasecmp(givenArg, "vfr") == 0)
    task.settings.videoSyncMethod = 2;
  else if (ff::av_strcasecmp(givenArg, "passthrough") == 0)
    task.settings.videoSyncMethod = 0;
  // A number counts only while the method is still automatic.
  if (task.settings.videoSyncMethod == -1) {
    int method;
    // -1 is accepted and leaves the method automatic.
    if (!TextToInt(arg, method) || method < -1 || method > 2)
      return RecordOptionError(task, LogLevel::Error, NotWithin("vsync", arg, -1, 2), EInval);
    task.settings.videoSyncMethod = method;
  }
  return 0;
}

int OptPass(Transcoder& task, const std::string& opt, const char* arg) {
  int pass;
  if (!TextToInt(arg, pass))
    return RecordOptionError(task, LogLevel::Error, Fmt("Expected integer for %s but found %s", opt.c_str(), arg),
                             EInval);
  // Both ends count: 1, 2 and 3 pass, while 0 and 4 are refused with the range in the message.
  if (pass < 1 || pass > 3) return RecordOptionError(task, LogLevel::Error, NotWithin(opt.c_str(), arg, 1, 3), EInval);
  task.settings.doPass = pass;
  return 0;
}

int OptPassLogFile(Transcoder& task, const std::string& opt, const char* arg) {
  task.settings.passLogFileName = arg;
  // Offered to the codecs as well; whether one takes it does not matter.
  const std::string recorded = task.tables.lastOptionError;
  // The result is dropped on purpose. OptDefault may record an error, so the text saved before the
  // call is put back after it and a refusal leaves no trace for the caller.
  OptDefault(task, opt, arg);
  task.tables.lastOptionError = recorded;
  return 0;
}

int OptVStats(Transcoder& task, const std::string&, const char*) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // The reentrant form fills a local struct, so threads do not share a static one. At 14:05:09 the
  // name becomes vstats_140509.log.
  localtime_r(&now, &local);
  task.settings.vStatsFilename = Fmt("vstats_%02d%02d%02d.log", local.tm_hour, local.tm_min, local.tm_sec);
  return 0;
}

int OptVStatsFile(Transcoder& task, const std::string&, const char* arg) {
  task.settings.vStatsFilename = arg;
  return 0;
}

// Splits the argument into words and hands them over like the arguments of a main function. A
// failure goes out through RaiseError, not as a return code.
int OptVHook(Transcoder& task, const std::string&, const char* givenArg) {
  const std::string arg = givenArg;
  // One "|" anywhere makes it the only separator, so words may then contain spaces: "a|b c|d"
  // gives "a", "b c" and "d", while "a b c" splits at the spaces.
  const char* separators = arg.find('|') != std::string::npos ? "|" : " ";
  std::vector<std::string> words;
  for (size_t start = 0; start < arg.size() && words.size() < 255;) {
    // With no separator left, find_first_of returns npos and min turns it into the end of the
    // text, so the last word is taken and the loop ends.
    const size_t end = std::min(arg.find_first_of(separators, start), arg.size());
    // Separators in a row give no empty words. The loop stops at 255 words and drops the rest.
    if (end > start) words.push_back(arg.substr(start, end - start));
    start = end + 1;
  }
  std::vector<char*> argv;
  // The pointers lead into words, so that vector must not grow or change from here on, and they
  // are valid only until this function returns.
  for (std::string& word : words) argv.push_back(word.data());
  // The closing null follows the usual argv form and is not part of the count passed below.
  argv.push_back(nullptr);
  if (FrameHookAdd(task.preview.frameHooks, static_cast<int>(words.size()), argv.data()) != 0)
    task.RaiseError("Failed to add video hook function: " + arg);
  task.settings.usingVHook = true;
  return 0;
}

int OptVideoHookBitsPixel(Transcoder& task, const std::string& opt, const char* arg) {
  int bits;
  if (!TextToInt(arg, bits))
    return RecordOptionError(task, LogLevel::Error, Fmt("Expected integer for %s but found %s", opt.c_str(), arg),
                             EInval);
  // SetHookBitsPixel reports a bad value by throwing; here it becomes a recorded option error, so
  // this handler fails by its return code as its integer check does.
  try {
    task.SetHookBitsPixel(bits);
  } catch (const std::exception& e) {
    return RecordOptionError(task, LogLevel::Error, e.what(), EInval);
  }
  return 0;
}

// The codec names also force the decoder of inputs opened later.
int OptVideoCodec(Transcoder& task, OptionsContext&, const std::string&, const char* arg) {
  // Stored before the redirect, so the name stays in the settings even if the option itself is
  // refused.
  task.settings.videoCodecName = arg;
  return Redirect(task, "codec:v", arg);
}

int OptAudioCodec(Transcoder& task, OptionsContext&, const std::string&, const char* arg) {
  task.settings.audioCodecName = arg;
  return Redirect(task, "codec:a", arg);
}

int OptSubtitleCodec(Transcoder& task, OptionsContext&, const std::string&, const char* arg) {
  task.settings.subtitleCodecName = arg;
  return Redirect(task, "codec:s", arg);
}

int OptDataCodec(Transcoder& task, OptionsContext&, const std::string&, const char* arg) {
  // Unlike the three handlers above, this one keeps no name in the settings; the redirect is its
  // whole effect.
  return Redirect(task, "codec:d", arg);
}

// ---- Per-file options ----

int OptTimeStart(Transcoder& task, OptionsContext&, const std::string& opt, const char* arg) {
  // "12.5" reaches ss_microsecond as "12500000"; text that is not a number is reported under the
  // name the user typed.
  return SecondsAs(task, opt, arg, "ss_microsecond");
}

int OptTimeLength(Transcoder& task, OptionsContext&, const std::string& opt, const char* arg) {
  return SecondsAs(task, opt, arg, "t_microsecond");
}

int OptAttach(Transcoder&, OptionsContext& opts, const std::string&, const char* arg) {
  opts.attachments.emplace_back(arg);
  return 0;
}

int OptTimestamp(Transcoder& task, OptionsContext&, const std::string& opt, const char* arg) {
  int64_t microseconds;
  // The last argument, 0, asks for a date and not a duration. The code below counts on the raise
  // not returning, since microseconds has no value after a failed parse.
  if (ff::av_parse_time(&microseconds, arg, 0) < 0)
    task.RaiseOptionErrorFmt("Invalid %s specification for %s: %s", "date", opt.c_str(), arg);
  // The muxers read the tag back with the libraries' time parser, which takes
  // no zone name: the time goes in as UTC, in the form they write themselves.
  const std::time_t seconds = static_cast<std::time_t>(std::llrint(static_cast<double>(microseconds) / 1000000.0));
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  // tm_year counts from 1900 and tm_mon from 0. For 86400 seconds they are 70 and 0, which gives
  // 1970-01-02T00:00:00.000000Z.
  const std::string creation = Fmt("creation_time=%04d-%02d-%02dT%02d:%02d:%02d.000000Z", utc.tm_year + 1900,
                                   utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  // No specifier is given, so the tag is meant for the global metadata, in the "key=value" form
  // that ApplyMetadataOptions splits.
  const int ret = Redirect(task, "metadata", creation.c_str());
  EngineLogger().LogFmt(&task, LogLevel::Warning, "%s is deprecated, set the \"creation_time\" metadata tag instead.",
                        opt.c_str());
  return ret;
}

// ---- Per-stream options standing for another with a fixed specifier ----

int OptVideoFrames(Transcoder& task, OptionsContext&, const std::string&, const char* arg) {
  // The context parameter is unused here and in the handlers below; the value takes effect through
  // the option named in the redirect, and an error from it is passed back.
  return Redirect(task, "frames:v", arg);
}
int OptAudioFrames(Transcoder& task, OptionsContext&, const std::string&, const char* arg) {
  return Redirect(task, "frames:a", arg);
}
int OptDataFrames(Transcoder& task, OptionsContext&, const std::string&, const char* arg) {
  return Redirect(task, "frames:d", arg);
}
int OptAudioBsf(Transcoder& task, OptionsContext&, const std::string&, const char* arg) {
  return Redirect(task, "bsf:a", arg);
}
int OptVideoBsf(Transcoder& task, OptionsContext&, const std::string&, const char* arg) {
  return Redirect(task, "bsf:v", arg);
}
int OptVideoTag(Transcoder& task, OptionsContext&, const std::string&, const char* arg) {
  return Redirect(task, "tag:v", arg);
}
int OptAudioTag(Transcoder& task, OptionsContext&, const std::string&, const char* arg) {
  return Redirect(task, "tag:a", arg);
}
int OptSubtitleTag(Transcoder& task, OptionsContext&, const std::string&, const char* arg) {
  return Redirect(task, "tag:s", arg);
}
int OptAudioQuality(Transcoder& task, OptionsContext&, const std::string&, const char* arg) {
  // The same target that OptQScale reaches for "qscale:a".
  return Redirect(task, "q:a", arg);
}
int OptVideoFilters(Transcoder& task, OptionsContext&, const std::string&, const char* arg) {
  return Redirect(task, "filter:v", arg);
}

int OptQScale(Transcoder& task, OptionsContext&, const std::string& opt, const char* arg) {
  // Without a colon the stream type is unknown, so video is assumed: "qscale" goes to "q:v", while
  // "qscale:a" goes to "q:a" with no warning.
  if (opt.find(':') == std::string::npos) {
    EngineLogger().Log(&task, LogLevel::Warning, "Please use -q:a or -q:v, -qscale is ambiguous");
    return Redirect(task, "q:v", arg);
  }
  return Redirect(task, WithSpecifier("q", opt), arg);
}

int OptBitrate(Transcoder& task, OptionsContext&, const std::string& opt, const char* arg) {
  if (opt.find(':') == std::string::npos) {
    EngineLogger().Log(&task, LogLevel::Warning, "Please use -b:a or -b:v, -b is ambiguous");
    return Redirect(task, "b:v", arg);
  }
  // A name with a colon goes to OptDefault unchanged. This also means that "b:v" from the branch
  // above would not be redirected again if it came back to this handler.
  return OptDefault(task, opt, arg);
}

}  // namespace zv::engine
