// The mapping options: "map" (input streams to the output, with a sync
// stream), "map_channel" (audio channels) and "streamid" (output stream ids).
// "map" and "map_channel" check against the inputs opened so far.
#include <cstdlib>

#include "FFLog.h"
#include "FFUtils.h"
#include "FFmpeg.h"
#include "Options.h"
#include "StreamSpecifier.h"

namespace zv {
namespace {

// "file[:specifier]": false when the text does not start with a decimal file
// index followed by ":" or its end.
bool SplitFileAndSpecifier(const std::string& AText, long& AFile, std::string& ASpecifier) {
  if (AText.empty() || AText[0] < '0' || AText[0] > '9') return false;
  char* end = nullptr;
  AFile = std::strtol(AText.c_str(), &end, 10);
  if (*end != 0 && *end != ':') return false;
  ASpecifier = *end ? end + 1 : "";
  return true;
}

// An invalid specifier (reported by the test itself) matches nothing.
bool Matches(AVFormatContext* AContext, unsigned AStream, const std::string& ASpecifier) {
  return CheckStreamSpecifier(AContext, AContext->streams[AStream], ASpecifier) > 0;
}

// Exactly ACount decimal numbers separated by dots.
bool ParseDotted(const std::string& AText, int ACount, int* AValues) {
  const char* p = AText.c_str();
  for (int i = 0; i < ACount; ++i) {
    if (*p < '0' || *p > '9') return false;
    char* end = nullptr;
    const long value = std::strtol(p, &end, 10);
    if (value > 0x7FFFFFFF) return false;
    AValues[i] = static_cast<int>(value);
    p = end;
    if (i + 1 < ACount && *p++ != '.') return false;
  }
  return *p == 0;
}

}  // namespace

int OptMap(TCustomFFmpeg& AFF, TOptionsContext& AOpts, const std::string&, const char* AArg) {
  std::string map = AArg;
  const bool negative = !map.empty() && map[0] == '-';
  if (negative) map.erase(0, 1);
  auto noMatch = [&] { AFF.RaiseOptionErrorFmt("Stream map \"%s\" matches no streams.", AArg); };

  long syncFile = -1;
  int syncStream = -1;
  if (const size_t comma = map.find(','); comma != std::string::npos) {
    std::string syncSpecifier;
    if (!SplitFileAndSpecifier(map.substr(comma + 1), syncFile, syncSpecifier)) noMatch();
    if (syncFile < 0 || syncFile >= static_cast<long>(AFF.InputFiles.size()))
      AFF.RaiseOptionErrorFmt("Invalid sync file index: %ld.", syncFile);
    AVFormatContext* sync = AFF.InputFiles[syncFile]->Ctx.get();
    for (unsigned i = 0; i < sync->nb_streams && syncStream < 0; ++i)
      if (Matches(sync, i, syncSpecifier)) syncStream = static_cast<int>(i);
    if (syncStream < 0)
      AFF.RaiseOptionErrorFmt("Sync stream specification in map %s does not match any streams.", AArg);
    map.resize(comma);
  }

  long file;
  std::string specifier;
  if (!SplitFileAndSpecifier(map, file, specifier)) noMatch();
  if (file < 0 || file >= static_cast<long>(AFF.InputFiles.size()))
    AFF.RaiseOptionErrorFmt("Invalid input file index: %ld.", file);
  AVFormatContext* input = AFF.InputFiles[file]->Ctx.get();

  if (negative) {
    // Disables what earlier maps of this file added; fails only when there
    // are no maps at all.
    if (AOpts.StreamMaps.empty()) noMatch();
    for (TStreamMap& entry : AOpts.StreamMaps)
      if (entry.FileIndex == file && Matches(input, static_cast<unsigned>(entry.StreamIndex), specifier))
        entry.Disabled = true;
    return 0;
  }
  bool matched = false;
  for (unsigned i = 0; i < input->nb_streams; ++i) {
    if (!Matches(input, i, specifier)) continue;
    matched = true;
    const int stream = static_cast<int>(i);
    AOpts.StreamMaps.push_back({false, static_cast<int>(file), stream,
                                syncFile < 0 ? static_cast<int>(file) : static_cast<int>(syncFile),
                                syncFile < 0 ? stream : syncStream});
  }
  if (!matched) noMatch();
  return 0;
}

int OptMapChannel(TCustomFFmpeg& AFF, TOptionsContext& AOpts, const std::string&, const char* AArg) {
  const std::string arg = AArg;
  const size_t colon = arg.find(':');
  const std::string source = arg.substr(0, colon);
  auto usage = [&] { AFF.RaiseOptionError("Syntax error, mapchan usage: [file.stream.channel|-1][:syncfile:syncstream]"); };

  TAudioChannelMap map;
  if (source == "-1") {
    map.FileIndex = map.StreamIndex = map.ChannelIndex = -1;  // a silent channel
  } else {
    int numbers[3];
    if (!ParseDotted(source, 3, numbers)) usage();
    map.FileIndex = numbers[0];
    map.StreamIndex = numbers[1];
    map.ChannelIndex = numbers[2];
  }
  if (colon != std::string::npos) {
    int numbers[2];
    if (!ParseDotted(arg.substr(colon + 1), 2, numbers)) usage();
    map.OutputFileIndex = numbers[0];
    map.OutputStreamIndex = numbers[1];
  }

  if (map.FileIndex >= 0) {
    if (map.FileIndex >= static_cast<int>(AFF.InputFiles.size()))
      AFF.RaiseOptionErrorFmt("mapchan: invalid input file index: %d", map.FileIndex);
    const TInputFile& file = *AFF.InputFiles[map.FileIndex];
    if (map.StreamIndex >= file.NbStreams)
      AFF.RaiseOptionErrorFmt("mapchan: invalid input file stream index #%d.%d", map.FileIndex, map.StreamIndex);
    const AVCodecParameters* par = file.Ctx->streams[map.StreamIndex]->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_AUDIO)
      AFF.RaiseOptionErrorFmt("mapchan: stream #%d.%d is not an audio stream.", map.FileIndex, map.StreamIndex);
    if (map.ChannelIndex >= par->ch_layout.nb_channels)
      AFF.RaiseOptionErrorFmt("mapchan: invalid audio channel #%d.%d.%d", map.FileIndex, map.StreamIndex,
                        map.ChannelIndex);
  }
  AOpts.AudioChannelMaps.push_back(map);
  return 0;
}

int OptStreamId(TCustomFFmpeg& AFF, TOptionsContext& AOpts, const std::string& AOpt, const char* AArg) {
  const std::string arg = AArg;
  const size_t colon = arg.find(':');
  const std::string indexText = arg.substr(0, colon);
  const std::string valueText = colon == std::string::npos ? std::string() : arg.substr(colon + 1);
  int64_t index, value;
  if (colon == std::string::npos || !TextToInt64(indexText, index) || !TextToInt64(valueText, value))
    return RecordOptionError(AFF, llError,
                             Fmt("Invalid value \"%s\" for option \"%s\", required syntax is \"index:value\"", AArg,
                                 AOpt.c_str()),
                             AVERROR(EINVAL));
  auto notWithin = [&](const std::string& AText, int AMax) {
    return RecordOptionError(
        AFF, llError,
        Fmt("The value for \"%s\" was \"%s\" which is not within %d - %d", "streamid", AText.c_str(), 0, AMax),
        AVERROR(EINVAL));
  };
  if (index < 0 || index > 1023) return notWithin(indexText, 1023);
  if (value < 0 || value > 0x7FFFFFFF) return notWithin(valueText, 0x7FFFFFFF);
  if (AOpts.StreamIdMap.size() < static_cast<size_t>(index) + 1) AOpts.StreamIdMap.resize(index + 1, 0);
  AOpts.StreamIdMap[index] = static_cast<int>(value);
  return 0;
}

}  // namespace zv
