// The option language's inner parts, shared by the Option*.cpp modules and
// the tests: the option table's entry type, the handlers the table names,
// the splitter of option texts and the number conversions.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/EngineLog.h"
#include "engine/MediaApi.h"
#include "engine/TaskText.h"
#include "engine/core/OptionsContext.h"

namespace zv::engine {

class Transcoder;
struct TaskSettings;

// Option flags. The bit values are part of the option language.
enum OptionFlag : unsigned {
  ofHasArg = 0x1,  // the next argument is the value
  ofBool = 0x2,    // no argument; 1, or 0 with a "no" prefix
  ofExpert = 0x4,  // help grouping only
  ofString = 0x8,
  ofVideo = 0x10,  // help grouping only
  ofAudio = 0x20,  // help grouping only
  ofGrab = 0x40,   // help grouping only
  ofInt = 0x80,
  ofSingle = 0x100,
  ofSubtitle = 0x200,  // help grouping only
  ofInt64 = 0x400,
  ofExit = 0x800,         // informational options of a command line; no effect
  ofData = 0x1000,        // help grouping only
  ofHandlerCtx = 0x2000,  // the handler also receives the pending set
  ofPerFile = 0x4000,     // the target is a field of the pending set
  ofPerStream = 0x8000,   // the target is a per-stream list of the pending set
  ofTime = 0x10000,       // a duration, parsed to microseconds
  ofDouble = 0x20000,
};
constexpr unsigned ofStream = ofPerStream | ofPerFile;

// Handlers: 0 or a negative error code. arg is nullptr for options without
// an argument; opt is the name as written, specifier included.
using OptionHandler = int (*)(Transcoder& task, const std::string& opt, const char* arg);
using OptionHandlerCtx = int (*)(Transcoder& task, OptionsContext& opts, const std::string& opt, const char* arg);

using OptionTarget = std::variant<int TaskSettings::*, float TaskSettings::*, int OptionsContext::*,
                                  int64_t OptionsContext::*, float OptionsContext::*, std::string OptionsContext::*,
                                  SpecifierList<std::string> OptionsContext::*, SpecifierList<int> OptionsContext::*,
                                  SpecifierList<int64_t> OptionsContext::*, SpecifierList<float> OptionsContext::*,
                                  SpecifierList<double> OptionsContext::*, OptionHandler, OptionHandlerCtx>;

// What an option's value must be beyond its type; checked as it is parsed,
// so that a value that means nothing is a bad command line, not an empty file.
enum class ValueRule { Any, Positive, NotNegative, FrameRate, FrameSize };

struct OptionDef {
  const char* name;
  unsigned flags;
  OptionTarget target;
  const char* help;
  const char* argName;  // nullptr: the option has no argument name
  ValueRule rule = ValueRule::Any;
};

// Every option, in table order.
std::span<const OptionDef> OptionTable();
// The entry whose name equals name up to its first ":", or nullptr.
const OptionDef* FindOptionDef(std::string_view name);

// The libraries' option that the catch-all would take a name for: a codec
// option (looked up by the name before its ":", and without the type letter
// of "ab", "vb", "sfoo"), a format option, a scaler option. nullptr or false
// when none knows it.
const AVOption* FindCodecOption(const std::string& opt);
const AVOption* FindFormatOption(const std::string& opt);
bool IsScalerOption(const std::string& opt);

// Number conversions of the option language: "." is the decimal separator
// and the whole text must be the number. False when it is not one.
bool TextToInt(const std::string& text, int& value);
bool TextToInt64(const std::string& text, int64_t& value);
bool TextToDouble(const std::string& text, double& value);

// The libraries' log at error level with a line feed: how the parser's
// messages are also reported.
void LogOptionError(const std::string& message);
// Records message as the last option error and logs it through the engine.
int RecordOptionError(Transcoder& task, LogLevel level, const std::string& message, int code);

// The libraries' log level of a loglevel text; false when it is none.
bool LogLevelOfText(const std::string& text, int& level);

// Applies one preset pair: the codec-name options by name, anything else
// through the catch-all.
int ApplyPresetPair(Transcoder& task, const std::string& name, const std::string& value);

// ---- Handlers named by the table ----
int OptIgnored(Transcoder&, const std::string&, const char*);
int OptRefused(Transcoder&, const std::string&, const char*);
int OptAccepted(Transcoder&, const std::string&, const char*);
int OptCropRemoved(Transcoder&, const std::string&, const char*);
int OptPadRemoved(Transcoder&, const std::string&, const char*);
int OptVideoChannel(Transcoder&, const std::string&, const char*);
int OptVideoStandard(Transcoder&, const std::string&, const char*);
int OptLogLevel(Transcoder&, const std::string&, const char*);
int OptDebug(Transcoder&, const std::string&, const char*);
int OptMaxAlloc(Transcoder&, const std::string&, const char*);
int OptVSync(Transcoder&, const std::string&, const char*);
int OptPass(Transcoder&, const std::string&, const char*);
int OptPassLogFile(Transcoder&, const std::string&, const char*);
int OptVStats(Transcoder&, const std::string&, const char*);
int OptVStatsFile(Transcoder&, const std::string&, const char*);
int OptVHook(Transcoder&, const std::string&, const char*);
int OptVideoHookBitsPixel(Transcoder&, const std::string&, const char*);
int OptDefault(Transcoder&, const std::string&, const char*);
int OptTarget(Transcoder&, OptionsContext&, const std::string&, const char*);
int OptVideoCodec(Transcoder&, OptionsContext&, const std::string&, const char*);
int OptAudioCodec(Transcoder&, OptionsContext&, const std::string&, const char*);
int OptSubtitleCodec(Transcoder&, OptionsContext&, const std::string&, const char*);
int OptDataCodec(Transcoder&, OptionsContext&, const std::string&, const char*);
int OptTimeStart(Transcoder&, OptionsContext&, const std::string&, const char*);
int OptTimeLength(Transcoder&, OptionsContext&, const std::string&, const char*);
int OptMap(Transcoder&, OptionsContext&, const std::string&, const char*);
int OptMapChannel(Transcoder&, OptionsContext&, const std::string&, const char*);
int OptAttach(Transcoder&, OptionsContext&, const std::string&, const char*);
int OptStreamId(Transcoder&, OptionsContext&, const std::string&, const char*);
int OptTimestamp(Transcoder&, OptionsContext&, const std::string&, const char*);
int OptVideoFrames(Transcoder&, OptionsContext&, const std::string&, const char*);
int OptAudioFrames(Transcoder&, OptionsContext&, const std::string&, const char*);
int OptDataFrames(Transcoder&, OptionsContext&, const std::string&, const char*);
int OptAudioBsf(Transcoder&, OptionsContext&, const std::string&, const char*);
int OptVideoBsf(Transcoder&, OptionsContext&, const std::string&, const char*);
int OptVideoTag(Transcoder&, OptionsContext&, const std::string&, const char*);
int OptAudioTag(Transcoder&, OptionsContext&, const std::string&, const char*);
int OptSubtitleTag(Transcoder&, OptionsContext&, const std::string&, const char*);
int OptQScale(Transcoder&, OptionsContext&, const std::string&, const char*);
int OptAudioQuality(Transcoder&, OptionsContext&, const std::string&, const char*);
int OptBitrate(Transcoder&, OptionsContext&, const std::string&, const char*);
int OptVideoFilters(Transcoder&, OptionsContext&, const std::string&, const char*);
int OptPresetFile(Transcoder&, OptionsContext&, const std::string&, const char*);

}  // namespace zv::engine
