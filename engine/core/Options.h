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

#include "FFLog.h"
#include "OptionsContext.h"

namespace zv {

class TCustomFFmpeg;

// Option flags. The bit values are part of the option language.
enum TOptionFlag : unsigned {
  ofHasArg = 0x1,         // the next argument is the value
  ofBool = 0x2,           // no argument; 1, or 0 with a "no" prefix
  ofExpert = 0x4,         // help grouping only
  ofString = 0x8,
  ofVideo = 0x10,         // help grouping only
  ofAudio = 0x20,         // help grouping only
  ofGrab = 0x40,          // help grouping only
  ofInt = 0x80,
  ofSingle = 0x100,
  ofSubtitle = 0x200,     // help grouping only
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

// Handlers: 0 or a negative error code. AArg is nullptr for options without
// an argument; AOpt is the name as written, specifier included.
using TOptionHandler = int (*)(TCustomFFmpeg& AFF, const std::string& AOpt, const char* AArg);
using TOptionHandlerCtx = int (*)(TCustomFFmpeg& AFF, TOptionsContext& AOpts, const std::string& AOpt,
                                  const char* AArg);

using TOptionTarget =
    std::variant<int TCustomFFmpeg::*, float TCustomFFmpeg::*, int TOptionsContext::*, int64_t TOptionsContext::*,
                 float TOptionsContext::*, std::string TOptionsContext::*,
                 TSpecifierList<std::string> TOptionsContext::*, TSpecifierList<int> TOptionsContext::*,
                 TSpecifierList<int64_t> TOptionsContext::*, TSpecifierList<float> TOptionsContext::*,
                 TSpecifierList<double> TOptionsContext::*, TOptionHandler, TOptionHandlerCtx>;

// What an option's value must be beyond its type; checked as it is parsed,
// so that a value that means nothing is a bad command line, not an empty file.
enum class TValueRule { Any, Positive, NotNegative, FrameRate, FrameSize };

struct TOptionDef {
  const char* Name;
  unsigned Flags;
  TOptionTarget Target;
  const char* Help;
  const char* ArgName;  // nullptr: the option has no argument name
  TValueRule Rule = TValueRule::Any;
};

// Every option, in table order.
std::span<const TOptionDef> OptionTable();
// The entry whose name equals AName up to its first ":", or nullptr.
const TOptionDef* FindOptionDef(std::string_view AName);

// Splits an option text into arguments by the Windows C runtime's rules
// (quotes, backslashes before quotes); no program name in front.
std::vector<std::string> SplitOptionText(std::string_view AText);

// Number conversions of the option language: "." is the decimal separator
// and the whole text must be the number. False when it is not one.
bool TextToInt(const std::string& AText, int& AValue);
bool TextToInt64(const std::string& AText, int64_t& AValue);
bool TextToDouble(const std::string& AText, double& AValue);

// The libraries' log at error level with a line feed: how the parser's
// messages are also reported.
void LogOptionError(const std::string& AMessage);
// Records AMessage as the last option error and logs it through the engine.
int RecordOptionError(TCustomFFmpeg& AFF, TLogLevel ALevel, const std::string& AMessage, int ACode);

// The libraries' log level of a loglevel text; false when it is none.
bool LogLevelOfText(const std::string& AText, int& ALevel);

// Applies one preset pair: the codec-name options by name, anything else
// through the catch-all.
int ApplyPresetPair(TCustomFFmpeg& AFF, const std::string& AName, const std::string& AValue);

// ---- Handlers named by the table ----
int OptIgnored(TCustomFFmpeg&, const std::string&, const char*);
int OptRefused(TCustomFFmpeg&, const std::string&, const char*);
int OptAccepted(TCustomFFmpeg&, const std::string&, const char*);
int OptCropRemoved(TCustomFFmpeg&, const std::string&, const char*);
int OptPadRemoved(TCustomFFmpeg&, const std::string&, const char*);
int OptVideoChannel(TCustomFFmpeg&, const std::string&, const char*);
int OptVideoStandard(TCustomFFmpeg&, const std::string&, const char*);
int OptLogLevel(TCustomFFmpeg&, const std::string&, const char*);
int OptDebug(TCustomFFmpeg&, const std::string&, const char*);
int OptMaxAlloc(TCustomFFmpeg&, const std::string&, const char*);
int OptVSync(TCustomFFmpeg&, const std::string&, const char*);
int OptPass(TCustomFFmpeg&, const std::string&, const char*);
int OptPassLogFile(TCustomFFmpeg&, const std::string&, const char*);
int OptVStats(TCustomFFmpeg&, const std::string&, const char*);
int OptVStatsFile(TCustomFFmpeg&, const std::string&, const char*);
int OptVHook(TCustomFFmpeg&, const std::string&, const char*);
int OptVideoHookBitsPixel(TCustomFFmpeg&, const std::string&, const char*);
int OptDefault(TCustomFFmpeg&, const std::string&, const char*);
int OptTarget(TCustomFFmpeg&, TOptionsContext&, const std::string&, const char*);
int OptVideoCodec(TCustomFFmpeg&, TOptionsContext&, const std::string&, const char*);
int OptAudioCodec(TCustomFFmpeg&, TOptionsContext&, const std::string&, const char*);
int OptSubtitleCodec(TCustomFFmpeg&, TOptionsContext&, const std::string&, const char*);
int OptDataCodec(TCustomFFmpeg&, TOptionsContext&, const std::string&, const char*);
int OptTimeStart(TCustomFFmpeg&, TOptionsContext&, const std::string&, const char*);
int OptTimeLength(TCustomFFmpeg&, TOptionsContext&, const std::string&, const char*);
int OptMap(TCustomFFmpeg&, TOptionsContext&, const std::string&, const char*);
int OptMapChannel(TCustomFFmpeg&, TOptionsContext&, const std::string&, const char*);
int OptAttach(TCustomFFmpeg&, TOptionsContext&, const std::string&, const char*);
int OptStreamId(TCustomFFmpeg&, TOptionsContext&, const std::string&, const char*);
int OptTimestamp(TCustomFFmpeg&, TOptionsContext&, const std::string&, const char*);
int OptVideoFrames(TCustomFFmpeg&, TOptionsContext&, const std::string&, const char*);
int OptAudioFrames(TCustomFFmpeg&, TOptionsContext&, const std::string&, const char*);
int OptDataFrames(TCustomFFmpeg&, TOptionsContext&, const std::string&, const char*);
int OptAudioBsf(TCustomFFmpeg&, TOptionsContext&, const std::string&, const char*);
int OptVideoBsf(TCustomFFmpeg&, TOptionsContext&, const std::string&, const char*);
int OptVideoTag(TCustomFFmpeg&, TOptionsContext&, const std::string&, const char*);
int OptAudioTag(TCustomFFmpeg&, TOptionsContext&, const std::string&, const char*);
int OptSubtitleTag(TCustomFFmpeg&, TOptionsContext&, const std::string&, const char*);
int OptQScale(TCustomFFmpeg&, TOptionsContext&, const std::string&, const char*);
int OptAudioQuality(TCustomFFmpeg&, TOptionsContext&, const std::string&, const char*);
int OptBitrate(TCustomFFmpeg&, TOptionsContext&, const std::string&, const char*);
int OptVideoFilters(TCustomFFmpeg&, TOptionsContext&, const std::string&, const char*);
int OptPresetFile(TCustomFFmpeg&, TOptionsContext&, const std::string&, const char*);

}  // namespace zv
