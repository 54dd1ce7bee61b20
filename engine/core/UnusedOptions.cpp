// Telling the user of codec options that no stream of a file took.
#include "engine/core/UnusedOptions.h"

#include "engine/EngineLog.h"
#include "engine/MediaUtils.h"
#include "engine/core/Options.h"

namespace zv::engine {

void WarnUnusedCodecOptions(Transcoder& task, const AVDictionary* codecOpts, const std::set<std::string>& taken,
                            bool output, int fileIndex, const std::string& fileName) {
  const char* side = output ? "output" : "input";
  std::set<std::string> reported;
  const AVDictionaryEntry* entry = nullptr;
  // The empty key with the ignore-suffix flag matches every entry, and handing back the last entry
  // moves the walk on to the next, until null ends it.
  while ((entry = ff::av_dict_get(codecOpts, "", entry, AV_DICT_IGNORE_SUFFIX))) {
    std::string name = entry->key;
    // Cuts the stream specifier, so "b:v" becomes "b"; a name without a colon keeps its full
    // length.
    name.resize(name.find(':') == std::string::npos ? name.size() : name.find(':'));
    // The tests run left to right: a taken name is not put in reported, and the failed insert on a
    // second sight lets "b:v" and "b:a" share one warning.
    if (taken.count(name) || !reported.insert(name).second || FindFormatOption(name)) continue;
    const AVOption* option = FindCodecOption(name);
    // A name the codec lookup does not find either is passed over without a message here.
    if (!option) continue;
    const char* help = option->help ? option->help : "";
    const int needed = output ? AV_OPT_FLAG_ENCODING_PARAM : AV_OPT_FLAG_DECODING_PARAM;
    // The option exists but lacks the flag for this side, for example a decoding-only option given
    // for an output file. That gets its own message, since no choice of stream could have used it.
    if (!(option->flags & needed)) {
      EngineLogger().LogFmt(&task, LogLevel::Warning,
                            "Codec AVOption %s (%s) specified for %s file #%d (%s) is not %s.", name.c_str(), help,
                            side, fileIndex, fileName.c_str(), output ? "an encoding option" : "a decoding option");
      continue;
    }
    EngineLogger().LogFmt(&task, LogLevel::Warning,
                          "Codec AVOption %s (%s) specified for %s file #%d (%s) has not been used for any stream. "
                          "The most likely reason is either wrong type (e.g. a video option with no video streams) or "
                          "that it is a private option of some %s which was not actually used for any stream.",
                          name.c_str(), help, side, fileIndex, fileName.c_str(), output ? "encoder" : "decoder");
  }
}

}  // namespace zv::engine
