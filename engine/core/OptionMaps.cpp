// The mapping options: "map" (input streams to the output, with a sync
// stream), "map_channel" (audio channels) and "streamid" (output stream ids).
// "map" and "map_channel" check against the inputs opened so far.
#include <cstdlib>

#include "engine/EngineLog.h"
#include "engine/MediaUtils.h"
#include "engine/core/Options.h"
#include "engine/core/StreamSpecifier.h"
#include "engine/core/Transcoder.h"

namespace zv::engine {
namespace {

// "file[:specifier]": false when the text does not start with a decimal file
// index followed by ":" or its end.
bool SplitFileAndSpecifier(const std::string& text, long& file, std::string& specifier) {
  // strtol would also take leading blanks and a sign, so the first character is checked by hand;
  // "-1" and " 1" are refused.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  char* end = nullptr;
  file = std::strtol(text.c_str(), &end, 10);
  // "0:a:1" gives file 0 and specifier "a:1", "0" gives an empty specifier, and "0x" is refused.
  // file may already be written when the result is false.
  if (*end != 0 && *end != ':') return false;
  specifier = *end ? end + 1 : "";
  return true;
}

// An invalid specifier (reported by the test itself) matches nothing.
bool Matches(AVFormatContext* context, unsigned stream, const std::string& specifier) {
  return CheckStreamSpecifier(context, context->streams[stream], specifier) > 0;
}

// Exactly count decimal numbers separated by dots.
bool ParseDotted(const std::string& text, int count, int* values) {
  const char* p = text.c_str();
  for (int i = 0; i < count; ++i) {
    if (*p < '0' || *p > '9') return false;
    char* end = nullptr;
    const long value = std::strtol(p, &end, 10);
    // Keeps the cast to int below from changing the number.
    if (value > 0x7FFFFFFF) return false;
    values[i] = static_cast<int>(value);
    p = end;
    // The increment inside the test steps over the dot. The last number is not followed by one, so
    // there p stays where the number ended.
    if (i + 1 < count && *p++ != '.') return false;
  }
  return *p == 0;
}

}  // namespace

int OptMap(Transcoder& task, OptionsContext& opts, const std::string&, const char* arg) {
  std::string map = arg;
  // The minus sign is taken off before parsing because SplitFileAndSpecifier accepts only a digit
  // first. Messages still show arg, the text as given.
  const bool negative = !map.empty() && map[0] == '-';
  if (negative) map.erase(0, 1);
  // Used as a way out: the code after each call relies on the raise not returning, as file would
  // otherwise be read without a value.
  auto noMatch = [&] { task.RaiseOptionErrorFmt("Stream map \"%s\" matches no streams.", arg); };

  long syncFile = -1;
  int syncStream = -1;
  // The part after the comma names the sync stream. In "0:a,1:v" the audio streams of file 0 are
  // mapped, and the first video stream of file 1 is the sync stream for all of them.
  if (const size_t comma = map.find(','); comma != std::string::npos) {
    std::string syncSpecifier;
    if (!SplitFileAndSpecifier(map.substr(comma + 1), syncFile, syncSpecifier)) noMatch();
    if (syncFile < 0 || syncFile >= static_cast<long>(task.tables.inputFiles.size()))
      task.RaiseOptionErrorFmt("Invalid sync file index: %ld.", syncFile);
    AVFormatContext* sync = task.tables.inputFiles[syncFile]->ctx.get();
    for (unsigned i = 0; i < sync->nb_streams && syncStream < 0; ++i)
      if (Matches(sync, i, syncSpecifier)) syncStream = static_cast<int>(i);
    if (syncStream < 0)
      task.RaiseOptionErrorFmt("Sync stream specification in map %s does not match any streams.", arg);
    // Leaves only the part before the comma for the input parsing below.
    map.resize(comma);
  }

  long file;
  std::string specifier;
  if (!SplitFileAndSpecifier(map, file, specifier)) noMatch();
  if (file < 0 || file >= static_cast<long>(task.tables.inputFiles.size()))
    task.RaiseOptionErrorFmt("Invalid input file index: %ld.", file);
  AVFormatContext* input = task.tables.inputFiles[file]->ctx.get();

  if (negative) {
    // Disables what earlier maps of this file added; fails only when there
    // are no maps at all.
    if (opts.streamMaps.empty()) noMatch();
    // Entries are marked and not erased, so their positions in the list stay the same. Maps given
    // after this one add new, enabled entries.
    for (StreamMap& entry : opts.streamMaps)
      if (entry.fileIndex == file && Matches(input, static_cast<unsigned>(entry.streamIndex), specifier))
        entry.disabled = true;
    return 0;
  }
  bool matched = false;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    if (!Matches(input, i, specifier)) continue;
    matched = true;
    const int stream = static_cast<int>(i);
    // One entry for each matching stream, with the stream itself as sync when none was given. If
    // streams 1 and 2 of file 0 match, the entries end in 0, 1 and 0, 2. A stream mapped twice
    // gets two entries.
    opts.streamMaps.push_back({false, static_cast<int>(file), stream,
                               syncFile < 0 ? static_cast<int>(file) : static_cast<int>(syncFile),
                               syncFile < 0 ? stream : syncStream});
  }
  if (!matched) noMatch();
  return 0;
}

int OptMapChannel(Transcoder& task, OptionsContext& opts, const std::string&, const char* givenArg) {
  const std::string arg = givenArg;
  const size_t colon = arg.find(':');
  // With no colon the length is npos, and substr then returns the whole argument.
  const std::string source = arg.substr(0, colon);
  auto usage = [&] {
    task.RaiseOptionError("Syntax error, mapchan usage: [file.stream.channel|-1][:syncfile:syncstream]");
  };

  AudioChannelMap map;
  if (source == "-1") {
    // Compared as text because ParseDotted takes no minus sign. The negative file index also skips
    // the input checks further down.
    map.fileIndex = map.streamIndex = map.channelIndex = -1;  // a silent channel
  } else {
    int numbers[3];
    if (!ParseDotted(source, 3, numbers)) usage();
    map.fileIndex = numbers[0];
    map.streamIndex = numbers[1];
    map.channelIndex = numbers[2];
  }
  if (colon != std::string::npos) {
    int numbers[2];
    // The second part is two numbers with a dot between them: "0.1.0:0.2" sets output file 0 and
    // output stream 2. Without it these two fields keep the defaults of AudioChannelMap.
    if (!ParseDotted(arg.substr(colon + 1), 2, numbers)) usage();
    map.outputFileIndex = numbers[0];
    map.outputStreamIndex = numbers[1];
  }

  if (map.fileIndex >= 0) {
    // Only upper limits need testing, since ParseDotted yields no negative numbers. The order
    // matters: the file index is checked before the file is read, and the stream index before its
    // codec parameters are.
    if (map.fileIndex >= static_cast<int>(task.tables.inputFiles.size()))
      task.RaiseOptionErrorFmt("mapchan: invalid input file index: %d", map.fileIndex);
    const InputFile& file = *task.tables.inputFiles[map.fileIndex];
    if (map.streamIndex >= file.nbStreams)
      task.RaiseOptionErrorFmt("mapchan: invalid input file stream index #%d.%d", map.fileIndex, map.streamIndex);
    const AVCodecParameters* par = file.ctx->streams[map.streamIndex]->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_AUDIO)
      task.RaiseOptionErrorFmt("mapchan: stream #%d.%d is not an audio stream.", map.fileIndex, map.streamIndex);
    // Channels count from 0, so a stereo stream accepts 0 and 1.
    if (map.channelIndex >= par->ch_layout.nb_channels)
      task.RaiseOptionErrorFmt("mapchan: invalid audio channel #%d.%d.%d", map.fileIndex, map.streamIndex,
                               map.channelIndex);
  }
  opts.audioChannelMaps.push_back(map);
  return 0;
}

int OptStreamId(Transcoder& task, OptionsContext& opts, const std::string& opt, const char* givenArg) {
  const std::string arg = givenArg;
  const size_t colon = arg.find(':');
  const std::string indexText = arg.substr(0, colon);
  const std::string valueText = colon == std::string::npos ? std::string() : arg.substr(colon + 1);
  // Read as 64-bit numbers so that a value too large for int meets the range checks below before
  // it is narrowed.
  int64_t index, value;
  if (colon == std::string::npos || !TextToInt64(indexText, index) || !TextToInt64(valueText, value))
    return RecordOptionError(
        task, LogLevel::Error,
        Fmt("Invalid value \"%s\" for option \"%s\", required syntax is \"index:value\"", givenArg, opt.c_str()),
        AVERROR(EINVAL));
  auto notWithin = [&](const std::string& text, int max) {
    return RecordOptionError(
        task, LogLevel::Error,
        Fmt("The value for \"%s\" was \"%s\" which is not within %d - %d", "streamid", text.c_str(), 0, max),
        AVERROR(EINVAL));
  };
  // Also bounds the resize below, so one option cannot make the table longer than 1024 entries.
  if (index < 0 || index > 1023) return notWithin(indexText, 1023);
  if (value < 0 || value > 0x7FFFFFFF) return notWithin(valueText, 0x7FFFFFFF);
  // Grows but never shrinks, with 0 in the gaps: "2:33" on an empty table gives 0, 0, 33. Giving
  // the same index again replaces its value.
  if (opts.streamIdMap.size() < static_cast<size_t>(index) + 1) opts.streamIdMap.resize(index + 1, 0);
  opts.streamIdMap[index] = static_cast<int>(value);
  return 0;
}

}  // namespace zv::engine
