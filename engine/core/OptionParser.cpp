// Parsing option texts: ParseOptions over a whole text, ParseOption for one
// option driven by the option table, and the catch-all that offers unknown
// names to the libraries' codec, format and scaler options.
#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "FFLog.h"
#include "FFUtils.h"
#include "FFmpeg.h"
#include "Options.h"

namespace zv {
namespace {

template <typename T>
bool TextToInteger(const std::string& AText, T& AValue) {
  const char* begin = AText.data();
  const char* end = begin + AText.size();
  if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-') ++begin;
  auto [stop, error] = std::from_chars(begin, end, AValue);
  return begin != end && error == std::errc() && stop == end;
}

template <typename T>
void Store(TCustomFFmpeg& AFF, const TOptionDef& ADef, const std::string& ASpecifier, T AValue) {
  std::visit(
      [&](auto ATarget) {
        using P = decltype(ATarget);
        if constexpr (std::is_same_v<P, T TCustomFFmpeg::*>)
          AFF.*ATarget = std::move(AValue);
        else if constexpr (std::is_same_v<P, T TOptionsContext::*>)
          AFF.Opts.*ATarget = std::move(AValue);
        else if constexpr (std::is_same_v<P, TSpecifierList<T> TOptionsContext::*>)
          (AFF.Opts.*ATarget).push_back({ASpecifier, std::move(AValue)});
        else
          throw std::logic_error("option table entry does not fit its value");  // ruled out by the table's check
      },
      ADef.Target);
}

// The text of a value the option's rule refuses, or empty. ANumber is the
// parsed value of a numeric option.
std::string RuleBroken(const TOptionDef& ADef, const char* AName, const std::string& AArg, double ANumber) {
  switch (ADef.Rule) {
    case TValueRule::Positive:
      if (ANumber > 0) return {};
      return Fmt("The value for \"%s\" was \"%s\" which is not greater than 0", AName, AArg.c_str());
    case TValueRule::NotNegative:
      if (ANumber >= 0) return {};
      return Fmt("The value for \"%s\" was \"%s\" which is negative", AName, AArg.c_str());
    case TValueRule::FrameRate: {
      AVRational rate;
      if (ff::av_parse_video_rate(&rate, AArg.c_str()) >= 0) return {};
      return Fmt("Invalid framerate value: %s", AArg.c_str());
    }
    case TValueRule::FrameSize: {
      int width, height;
      if (ff::av_parse_video_size(&width, &height, AArg.c_str()) >= 0) return {};
      return Fmt("Invalid frame size: %s.", AArg.c_str());
    }
    case TValueRule::Any: break;
  }
  return {};
}

// A flags-type value adds to what was given before; any other replaces it.
void SetInDictionary(TDictionaryPtr& ADict, const std::string& AKey, const std::string& AValue,
                     const AVOption* AOption) {
  AVDictionary* dict = ADict.release();
  ff::av_dict_set(&dict, AKey.c_str(), AValue.c_str(), AOption->type == AV_OPT_TYPE_FLAGS ? AV_DICT_APPEND : 0);
  ADict.reset(dict);
}

// Bit rates and thread counts go to the libraries as text, which would only
// refuse a value like -5 when the encoder opens - after the output exists.
int CheckCodecValue(TCustomFFmpeg& AFF, const std::string& AOpt, const std::string& AName, const std::string& AArg) {
  const bool rate = AName == "b" || AName == "ab" || AName == "vb";
  if (!rate && AName != "threads") return 0;
  char* end = nullptr;
  const double value = ff::av_strtod(AArg.c_str(), &end);  // takes "768k" as the libraries do
  const bool number = !AArg.empty() && end && *end == 0;
  if (rate ? number && value > 0 : AArg == "auto" || (number && value >= 0 && value == std::floor(value))) return 0;
  AFF.LastOptionError = Fmt(rate ? "The value for \"%s\" was \"%s\" which is not a bit rate greater than 0"
                                 : "The value for \"%s\" was \"%s\" which is not a thread count (0 or more, or auto)",
                            AOpt.c_str(), AArg.c_str());
  return AVERROR(EINVAL);
}

}  // namespace

bool TextToInt(const std::string& AText, int& AValue) { return TextToInteger(AText, AValue); }
bool TextToInt64(const std::string& AText, int64_t& AValue) { return TextToInteger(AText, AValue); }

bool TextToDouble(const std::string& AText, double& AValue) {
  const char* begin = AText.data();
  const char* end = begin + AText.size();
  if (begin != end && *begin == '+' && end - begin > 1 && begin[1] != '-') ++begin;
  auto [stop, error] = std::from_chars(begin, end, AValue, std::chars_format::general);
  return begin != end && error == std::errc() && stop == end && std::isfinite(AValue);
}

void LogOptionError(const std::string& AMessage) { ff::av_log(nullptr, AV_LOG_ERROR, "%s\n", AMessage.c_str()); }

int RecordOptionError(TCustomFFmpeg& AFF, TLogLevel ALevel, const std::string& AMessage, int ACode) {
  AFF.LastOptionError = AMessage;
  FFLogger().Log(&AFF, ALevel, AMessage);
  return ACode;
}

int OptDefault(TCustomFFmpeg& AFF, const std::string& AOpt, const char* AArg) {
  const std::string arg = AArg ? AArg : "";
  std::string stripped = AOpt.substr(0, AOpt.find(':'));
  if (stripped.size() > 127) stripped.resize(127);
  constexpr int search = AV_OPT_SEARCH_CHILDREN | AV_OPT_SEARCH_FAKE_OBJ;

  const AVClass* codecClass = ff::avcodec_get_class();
  const AVOption* codecOpt = ff::av_opt_find(&codecClass, stripped.c_str(), nullptr, 0, search);
  // "ab", "vb", "sfoo": the type letter in front of a codec option.
  if (!codecOpt && stripped.size() > 1 && std::strchr("avs", stripped[0]))
    codecOpt = ff::av_opt_find(&codecClass, stripped.c_str() + 1, nullptr, 0, search);
  if (codecOpt) {
    if (const int ret = CheckCodecValue(AFF, AOpt, stripped, arg); ret < 0) return ret;
    SetInDictionary(AFF.CodecOpts, AOpt, arg, codecOpt);
  }

  const AVClass* formatClass = ff::avformat_get_class();
  const AVOption* formatOpt = ff::av_opt_find(&formatClass, AOpt.c_str(), nullptr, 0, search);
  if (formatOpt) SetInDictionary(AFF.FormatOpts, AOpt, arg, formatOpt);
  if (codecOpt || formatOpt) return 0;

  // The scaler also knows "threads": it is asked only for what the codecs and
  // formats do not take.
  const AVClass* swsClass = ff::sws_get_class();
  if (ff::av_opt_find(&swsClass, AOpt.c_str(), nullptr, 0, AV_OPT_SEARCH_FAKE_OBJ)) {
    if (!AFF.SwsOpts) AFF.SwsOpts.reset(ff::sws_alloc_context());
    const int ret = AFF.SwsOpts ? ff::av_opt_set(AFF.SwsOpts.get(), AOpt.c_str(), arg.c_str(), 0) : AVERROR(ENOMEM);
    if (ret < 0) {
      AFF.LastOptionError = Fmt("Error setting option \"%s\"", AOpt.c_str());
      return ret;
    }
    return 0;
  }
  AFF.LastOptionError = Fmt("Unrecognized option \"%s\"", AOpt.c_str());
  return AVERROR_OPTION_NOT_FOUND;
}

int TCustomFFmpeg::ParseOption(const std::string& AName, const char* AArg) {
  auto fail = [this](const std::string& AMessage) {
    LastOptionError = AMessage;
    LogOptionError(AMessage);
    return AVERROR(EINVAL);
  };
  int boolValue = 1;
  const TOptionDef* def = FindOptionDef(AName);
  if (!def && AName.starts_with("no")) {
    // "-nostats": only booleans take the "no" prefix; the catch-all is not tried.
    def = FindOptionDef(std::string_view(AName).substr(2));
    if (!def || !(def->Flags & ofBool)) return fail(Fmt("Unrecognized option \"%s\"", AName.c_str()));
    boolValue = 0;
  }
  if (!def) def = FindOptionDef("default");
  const unsigned flags = def->Flags;
  if ((flags & ofHasArg) && !AArg) return fail(Fmt("Missing argument for option \"%s\"", AName.c_str()));

  const size_t colon = AName.find(':');
  const std::string specifier = colon == std::string::npos ? std::string() : AName.substr(colon + 1);
  const std::string arg = AArg ? AArg : "";
  const char* name = AName.c_str();

  // A value the option's rule refuses is never stored.
  auto store = [&](auto AValue, double ANumber) {
    if (const std::string broken = RuleBroken(*def, name, arg, ANumber); !broken.empty()) return fail(broken);
    Store(*this, *def, specifier, std::move(AValue));
    return 0;
  };
  int stored = 0;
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
    stored = store(value, static_cast<double>(value));
  } else if (flags & ofTime) {
    int64_t value;
    if (ff::av_parse_time(&value, arg.c_str(), 1) < 0)
      RaiseOptionErrorFmt("Invalid %s specification for %s: %s", "duration", name, arg.c_str());
    stored = store(value, static_cast<double>(value));
  } else if (flags & ofSingle) {
    double value;
    if (!TextToDouble(arg, value) || !std::isfinite(static_cast<float>(value)))
      RaiseOptionErrorFmt("Expected float for %s but found %s", name, arg.c_str());
    stored = store(static_cast<float>(value), value);
  } else if (flags & ofDouble) {
    double value;
    if (!TextToDouble(arg, value)) RaiseOptionErrorFmt("Expected double for %s but found %s", name, arg.c_str());
    stored = store(value, value);
  } else {
    // What the handler records is kept, with the option's own line after it.
    LastOptionError.clear();
    const int ret = (flags & ofHandlerCtx) ? std::get<TOptionHandlerCtx>(def->Target)(*this, Opts, AName, AArg)
                                           : std::get<TOptionHandler>(def->Target)(*this, AName, AArg);
    if (ret < 0) {
      const std::string failed = Fmt("Failed to set value \"%s\" for option \"%s\"", arg.c_str(), name);
      LastOptionError = LastOptionError.empty() ? failed : LastOptionError + "\r\n" + failed;
      LogOptionError(LastOptionError);
      return ret;
    }
  }
  if (stored < 0) return stored;
  return (flags & ofHasArg) ? 1 : 0;
}

void TCustomFFmpeg::ParseOptions(const std::string& AText) {
  if (AText.empty()) return;
  FFLogger().Log(this, llInfo, "ParseOptions: " + AText);
  const std::vector<std::string> args = SplitOptionText(AText);
  LastOptionError.clear();

  // The log level first, so that what the other options log is filtered by it.
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == "-loglevel" || args[i] == "-v") {
      if (int level; LogLevelOfText(args[i + 1], level)) ff::av_log_set_level(level);
      break;
    }

  int failure = 0;
  for (size_t i = 0; i < args.size() && failure == 0;) {
    const std::string& arg = args[i];
    if (arg.size() > 1 && arg[0] == '-') {
      const int ret = ParseOption(arg.substr(1), i + 1 < args.size() ? args[i + 1].c_str() : nullptr);
      if (ret >= 0)
        i += 1 + ret;
      else if (StopOnOptionError)
        failure = ret;
      else
        ++i;  // its value, if any, is met next as a stray argument
      continue;
    }
    if (StopOnOptionError) {
      LastOptionError = arg.empty() ? "Failed to parse options" : "Failed to parse options on " + arg;
      LogOptionError(LastOptionError);
      failure = -1;
    } else {
      LogOptionError("Invalid option found while parsing options, ignore");
      ++i;
    }
  }
  if (failure < 0) {
    if (LastOptionError.empty()) LastOptionError = ErrorText("Failed to parse options", failure);
    RaiseOptionError(LastOptionError);
  }
}

}  // namespace zv
