// Parsing option texts: ParseOptions over a whole text, ParseOption for one
// option driven by the option table, and the catch-all that offers unknown
// names to the libraries' codec, format and scaler options.
#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "engine/EngineLog.h"
#include "engine/MediaUtils.h"
#include "engine/core/Options.h"
#include "engine/core/Transcoder.h"

namespace zv::engine {
namespace {

// Reads a whole text as a decimal integer. Leading spaces, trailing characters, an empty text and
// a number outside T's range all give false. Callers must use value only on true: "12x" has
// already stored 12 when the last check refuses it.
template <typename T>
bool TextToInteger(const std::string& text, T& value) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  // from_chars takes no leading plus, so one is skipped: "+5" gives 5. "+-5" keeps its plus and is
  // refused instead of becoming -5.
  if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-') ++begin;
  auto [stop, error] = std::from_chars(begin, end, value);
  return begin != end && error == std::errc() && stop == end;
}

// Visits the entry's target and writes to the member whose type matches T exactly, so the caller's
// value type picks the branch: an int never lands in an int64_t field. A plain member is
// overwritten when the option is repeated, while a specifier list gains another entry.
template <typename T>
void Store(Transcoder& task, const OptionDef& def, const std::string& specifier, T value) {
  std::visit(
      [&](auto target) {
        using P = decltype(target);
        if constexpr (std::is_same_v<P, T TaskSettings::*>)
          task.settings.*target = std::move(value);
        else if constexpr (std::is_same_v<P, T OptionsContext::*>)
          task.tables.opts.*target = std::move(value);
        else if constexpr (std::is_same_v<P, SpecifierList<T> OptionsContext::*>)
          (task.tables.opts.*target).push_back({specifier, std::move(value)});
        else
          throw std::logic_error("option table entry does not fit its value");  // ruled out by the table's check
      },
      def.target);
}

// The text of a value the option's rule refuses, or empty. number is the
// parsed value of a numeric option.
std::string RuleBroken(const OptionDef& def, const char* name, const std::string& arg, double number) {
  // Numeric rules look at number, text rules at arg; string options pass 0 as number. Positive
  // refuses 0, NotNegative takes it.
  switch (def.rule) {
    case ValueRule::Positive:
      if (number > 0) return {};
      return Fmt("The value for \"%s\" was \"%s\" which is not greater than 0", name, arg.c_str());
    case ValueRule::NotNegative:
      if (number >= 0) return {};
      return Fmt("The value for \"%s\" was \"%s\" which is negative", name, arg.c_str());
    case ValueRule::FrameRate: {
      // The library parses the rate only as a test. The result is dropped, and the option's
      // original text is what gets stored.
      AVRational rate;
      if (ff::av_parse_video_rate(&rate, arg.c_str()) >= 0) return {};
      return Fmt("Invalid framerate value: %s", arg.c_str());
    }
    case ValueRule::FrameSize: {
      int width, height;
      if (ff::av_parse_video_size(&width, &height, arg.c_str()) >= 0) return {};
      return Fmt("Invalid frame size: %s.", arg.c_str());
    }
    case ValueRule::Any:
      break;
  }
  return {};
}

// A flags-type value adds to what was given before; any other replaces it.
void SetInDictionary(DictionaryPtr& givenDict, const std::string& key, const std::string& value,
                     const AVOption* option) {
  // av_dict_set may allocate or replace the dictionary through the pointer, so ownership is
  // released first and the resulting pointer taken back after. Appending adds no separator: "+a"
  // followed by "+b" becomes "+a+b".
  AVDictionary* dict = givenDict.release();
  ff::av_dict_set(&dict, key.c_str(), value.c_str(), option->type == AV_OPT_TYPE_FLAGS ? AV_DICT_APPEND : 0);
  givenDict.reset(dict);
}

// Bit rates and thread counts go to the libraries as text, which would only
// refuse a value like -5 when the encoder opens - after the output exists.
int CheckCodecValue(Transcoder& task, const std::string& opt, const std::string& name, const std::string& arg) {
  const bool rate = name == "b" || name == "ab" || name == "vb";
  if (!rate && name != "threads") return 0;
  char* end = nullptr;
  const double value = ff::av_strtod(arg.c_str(), &end);  // takes "768k" as the libraries do
  const bool number = !arg.empty() && end && *end == 0;
  // A bit rate needs a fully read number above 0: "768k" reads as 768000, "768x" leaves a tail and
  // fails. A thread count may be "auto" or a whole number from 0, so "2.5" fails.
  if (rate ? number && value > 0 : arg == "auto" || (number && value >= 0 && value == std::floor(value))) return 0;
  task.tables.lastOptionError =
      Fmt(rate ? "The value for \"%s\" was \"%s\" which is not a bit rate greater than 0"
               : "The value for \"%s\" was \"%s\" which is not a thread count (0 or more, or auto)",
          opt.c_str(), arg.c_str());
  return AVERROR(EINVAL);
}

// The fake-object flag lets a pointer to a class pointer stand in for a real context, so nothing
// is allocated to look up a name. The child search also reaches the private options of single
// codecs and formats.
constexpr int LibrarySearch = AV_OPT_SEARCH_CHILDREN | AV_OPT_SEARCH_FAKE_OBJ;

}  // namespace

const AVOption* FindCodecOption(const std::string& opt) {
  // A stream specifier is no part of the library's name: "b:v" is looked up as "b".
  std::string stripped = opt.substr(0, opt.find(':'));
  if (stripped.size() > 127) stripped.resize(127);
  const AVClass* codecClass = ff::avcodec_get_class();
  const AVOption* found = ff::av_opt_find(&codecClass, stripped.c_str(), nullptr, 0, LibrarySearch);
  // The whole name is tried first, so a real option starting with a, v or s keeps its meaning.
  // Only then is that letter dropped as a media type prefix.
  if (!found && stripped.size() > 1 && std::strchr("avs", stripped[0]))
    found = ff::av_opt_find(&codecClass, stripped.c_str() + 1, nullptr, 0, LibrarySearch);
  return found;
}

// Unlike the codec lookup, this keeps any ":specifier" in the name and drops no prefix letter.
const AVOption* FindFormatOption(const std::string& opt) {
  const AVClass* formatClass = ff::avformat_get_class();
  return ff::av_opt_find(&formatClass, opt.c_str(), nullptr, 0, LibrarySearch);
}

bool IsScalerOption(const std::string& opt) {
  const AVClass* swsClass = ff::sws_get_class();
  return ff::av_opt_find(&swsClass, opt.c_str(), nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ) != nullptr;
}

bool TextToInt(const std::string& text, int& value) { return TextToInteger(text, value); }
bool TextToInt64(const std::string& text, int64_t& value) { return TextToInteger(text, value); }

bool TextToDouble(const std::string& text, double& value) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-') ++begin;
  auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::general);
  // from_chars also reads "inf" and "nan", which the finite test turns away.
  return begin != end && error == std::errc() && stop == end && std::isfinite(value);
}

// The message goes in as an argument, not as the format, because option texts may contain percent
// signs.
void LogOptionError(const std::string& message) { ff::av_log(nullptr, AV_LOG_ERROR, "%s\n", message.c_str()); }

// Returns the code it was given, so a handler can record, log and leave in one statement.
// ParseOption then adds its own line to the recorded text.
int RecordOptionError(Transcoder& task, LogLevel level, const std::string& message, int code) {
  task.tables.lastOptionError = message;
  EngineLogger().Log(&task, level, message);
  return code;
}

int OptDefault(Transcoder& task, const std::string& opt, const char* givenArg) {
  const std::string arg = givenArg ? givenArg : "";
  const AVOption* codecOpt = FindCodecOption(opt);
  if (codecOpt) {
    // Checked before either dictionary is touched, so a refused value leaves no trace in them. An
    // option known to both codecs and formats is stored in both.
    if (const int ret = CheckCodecValue(task, opt, opt.substr(0, opt.find(':')), arg); ret < 0) return ret;
    SetInDictionary(task.tables.codecOpts, opt, arg, codecOpt);
  }
  const AVOption* formatOpt = FindFormatOption(opt);
  if (formatOpt) SetInDictionary(task.tables.formatOpts, opt, arg, formatOpt);
  if (codecOpt || formatOpt) return 0;

  // The scaler also knows "threads": it is asked only for what the codecs and
  // formats do not take.
  if (IsScalerOption(opt)) {
    // The scaler context is created by the first scaler option and kept for later ones. Here the
    // library judges the value at once, whereas dictionary entries are only stored.
    if (!task.tables.swsOpts) task.tables.swsOpts.reset(ff::sws_alloc_context());
    const int ret =
        task.tables.swsOpts ? ff::av_opt_set(task.tables.swsOpts.get(), opt.c_str(), arg.c_str(), 0) : AVERROR(ENOMEM);
    if (ret < 0) {
      task.tables.lastOptionError = Fmt("Error setting option \"%s\"", opt.c_str());
      return ret;
    }
    return 0;
  }
  task.tables.lastOptionError = Fmt("Unrecognized option \"%s\"", opt.c_str());
  return AVERROR_OPTION_NOT_FOUND;
}

// Handles one option, its name given without the dash. Returns 1 when the argument was used, 0
// when the option takes none and a negative code on failure; ParseOptions steps forward by this
// result. Handlers may call it again for other options, as OptTarget does for each setting of its
// row.
int Transcoder::ParseOption(const std::string& givenName, const char* givenArg) {
  auto fail = [this](const std::string& message) {
    tables.lastOptionError = message;
    LogOptionError(message);
    return AVERROR(EINVAL);
  };
  int boolValue = 1;
  const OptionDef* def = FindOptionDef(givenName);
  // "-nostats" is "-stats 0", but "-noise_reduction" is a library option: a
  // name is taken whole when anything knows it. Only booleans take the "no".
  if (!def && givenName.starts_with("no") && !FindCodecOption(givenName) && !FindFormatOption(givenName) &&
      !IsScalerOption(givenName)) {
    def = FindOptionDef(std::string_view(givenName).substr(2));
    // "nostats" finds the boolean "stats" and stores 0, but "nof" finds "f", which takes a value,
    // and is refused.
    if (!def || !(def->flags & ofBool)) return fail(Fmt("Unrecognized option \"%s\"", givenName.c_str()));
    boolValue = 0;
  }
  // The table must keep its "default" entry, since def is used next without a null check. That
  // entry takes an argument, so an unknown name needs a value too.
  if (!def) def = FindOptionDef("default");
  const unsigned flags = def->flags;
  // Handlers of options with an argument rely on this check and use the pointer without testing
  // it.
  if ((flags & ofHasArg) && !givenArg) return fail(Fmt("Missing argument for option \"%s\"", givenName.c_str()));

  const size_t colon = givenName.find(':');
  // Everything after the first colon: "c:v:0" gives "v:0". Without a colon it is empty.
  const std::string specifier = colon == std::string::npos ? std::string() : givenName.substr(colon + 1);
  const std::string arg = givenArg ? givenArg : "";
  const char* name = givenName.c_str();

  // A value the option's rule refuses is never stored.
  auto store = [&](auto value, double number) {
    if (const std::string broken = RuleBroken(*def, name, arg, number); !broken.empty()) return fail(broken);
    Store(*this, *def, specifier, std::move(value));
    return 0;
  };
  int stored = 0;
  // The value type flags are tested in the same order as in the table's check, and the first one
  // set decides.
  if (flags & ofString) {
    stored = store(arg, 0);
  } else if (flags & ofBool) {
    stored = store(boolValue, boolValue);
  } else if (flags & ofInt) {
    int value;
    if (!TextToInt(arg, value)) RaiseOptionErrorFmt("Expected integer for %s but found %s", name, arg.c_str());
    stored = store(value, value);
  } else if (flags & ofInt64) {
    int64_t value;
    if (!TextToInt64(arg, value)) RaiseOptionErrorFmt("Expected int64 for %s but found %s", name, arg.c_str());
    // The double serves only the sign test of the rule; the exact int64_t is what gets stored.
    stored = store(value, static_cast<double>(value));
  } else if (flags & ofTime) {
    int64_t value;
    // The last argument asks for a duration, given back in microseconds: "00:01:30" becomes
    // 90000000.
    if (ff::av_parse_time(&value, arg.c_str(), 1) < 0)
      RaiseOptionErrorFmt("Invalid %s specification for %s: %s", "duration", name, arg.c_str());
    stored = store(value, static_cast<double>(value));
  } else if (flags & ofSingle) {
    double value;
    // The second test catches values that fit a double but not a float, such as 1e39.
    if (!TextToDouble(arg, value) || !std::isfinite(static_cast<float>(value)))
      RaiseOptionErrorFmt("Expected float for %s but found %s", name, arg.c_str());
    stored = store(static_cast<float>(value), value);
  } else if (flags & ofDouble) {
    double value;
    if (!TextToDouble(arg, value)) RaiseOptionErrorFmt("Expected double for %s but found %s", name, arg.c_str());
    stored = store(value, value);
  } else {
    // What the handler records is kept, with the option's own line after it.
    tables.lastOptionError.clear();
    // givenArg is passed on even for options without an argument. Such a handler may be handed the
    // next word of the text, which is then still parsed on its own.
    const int ret = (flags & ofHandlerCtx)
                        ? std::get<OptionHandlerCtx>(def->target)(*this, tables.opts, givenName, givenArg)
                        : std::get<OptionHandler>(def->target)(*this, givenName, givenArg);
    if (ret < 0) {
      const std::string failed = Fmt("Failed to set value \"%s\" for option \"%s\"", arg.c_str(), name);
      tables.lastOptionError = tables.lastOptionError.empty() ? failed : tables.lastOptionError + "\r\n" + failed;
      LogOptionError(tables.lastOptionError);
      return ret;
    }
  }
  if (stored < 0) return stored;
  return (flags & ofHasArg) ? 1 : 0;
}

void Transcoder::ParseOptions(const std::string& text) {
  if (text.empty()) return;
  EngineLogger().Log(this, LogLevel::Info, "ParseOptions: " + text);
  const std::vector<std::string> args = SplitOptionText(text);
  tables.lastOptionError.clear();

  // The log level first, so that what the other options log is filtered by it.
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "-loglevel" || args[i] == "-v") {
      // Only the first level option is applied early, and the scan stops there even if its text
      // names no level. The main loop still parses that option in its turn.
      if (int level; LogLevelOfText(args[i + 1], level)) ff::av_log_set_level(level);
      break;
    }

  int failure = 0;
  for (size_t i = 0; i < args.size() && failure == 0;) {
    const std::string& arg = args[i];
    // A lone "-" is too short to be an option and counts as a stray argument.
    if (arg.size() > 1 && arg[0] == '-') {
      const int ret = ParseOption(arg.substr(1), i + 1 < args.size() ? args[i + 1].c_str() : nullptr);
      // For "-y -f mp4", "-y" returns 0 and moves one word, "-f" returns 1 and moves two. A value
      // such as "-5" is thus skipped with its option and not taken for a name.
      if (ret >= 0)
        i += 1 + ret;
      else if (run.stopOnOptionError)
        failure = ret;
      else
        ++i;  // its value, if any, is met next as a stray argument
      continue;
    }
    if (run.stopOnOptionError) {
      tables.lastOptionError = arg.empty() ? "Failed to parse options" : "Failed to parse options on " + arg;
      LogOptionError(tables.lastOptionError);
      failure = -1;
    } else {
      LogOptionError("Invalid option found while parsing options, ignore");
      ++i;
    }
  }
  if (failure < 0) {
    // A message already recorded is more precise than the bare code, so the general text is used
    // only when there is none.
    if (tables.lastOptionError.empty()) tables.lastOptionError = ErrorText("Failed to parse options", failure);
    RaiseOptionError(tables.lastOptionError);
  }
}

}  // namespace zv::engine
