// "target": the VCD, SVCD, DVD and DV shortcuts. Each sets a row of options
// by name, sized and timed for the PAL, NTSC or film norm, which is given as
// a prefix or taken from the frame rate of the opened inputs.
//
// The SVCD row's "flags +scan_offset" is the private mpeg1/2video option
// "scan_offset" in the installed libraries (the generic flag is gone).
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

#include "engine/EngineLog.h"
#include "engine/MediaUtils.h"
#include "engine/core/Options.h"
#include "engine/core/Transcoder.h"

namespace zv::engine {
namespace {

enum Norm { nmPal, nmNtsc, nmFilm, nmUnknown };

// One option of a target row: its value under PAL, and under NTSC and film
// when that differs (nullptr: the same).
struct TargetSetting {
  const char* option;
  const char* pal;
  const char* ntsc = nullptr;
};

constexpr TargetSetting VcdRow[] = {
    {"vcodec", "mpeg1video"}, {"acodec", "mp2"},      {"f", "vcd"},           {"s", "352x288", "352x240"},
    {"g", "15", "18"},        {"b:v", "1150000"},     {"maxrate", "1150000"}, {"minrate", "1150000"},
    {"bufsize", "327680"},    {"b:a", "224000"},      {"ar", "44100"},        {"ac", "2"},
    {"packetsize", "2324"},   {"muxrate", "1411200"}, {"muxpreload", "0.44"},
};
constexpr TargetSetting SvcdRow[] = {
    {"vcodec", "mpeg2video"}, {"acodec", "mp2"},      {"f", "svcd"},        {"s", "480x576", "480x480"},
    {"pix_fmt", "yuv420p"},   {"g", "15", "18"},      {"b:v", "2040000"},   {"maxrate", "2516000"},
    {"minrate", "0"},         {"bufsize", "1835008"}, {"scan_offset", "1"}, {"b:a", "224000"},
    {"ar", "44100"},          {"packetsize", "2324"},
};
constexpr TargetSetting DvdRow[] = {
    {"vcodec", "mpeg2video"}, {"acodec", "ac3"},      {"f", "dvd"},           {"s", "720x576", "720x480"},
    {"pix_fmt", "yuv420p"},   {"g", "15", "18"},      {"b:v", "6000000"},     {"maxrate", "9000000"},
    {"minrate", "0"},         {"bufsize", "1835008"}, {"packetsize", "2048"}, {"muxrate", "10080000"},
    {"b:a", "448000"},        {"ar", "48000"},
};
constexpr TargetSetting DvRow[] = {
    {"f", "dv"}, {"s", "720x576", "720x480"}, {"pix_fmt", "yuv420p", "yuv411p"}, {"ar", "48000"}, {"ac", "2"},
};
constexpr TargetSetting Dv50Row[] = {
    {"f", "dv"}, {"s", "720x576", "720x480"}, {"pix_fmt", "yuv422p"}, {"ar", "48000"}, {"ac", "2"},
};

struct TargetType {
  const char* name;
  const TargetSetting* first;
  const TargetSetting* last;
};
constexpr TargetType TargetTypes[] = {
    {"vcd", std::begin(VcdRow), std::end(VcdRow)},    {"svcd", std::begin(SvcdRow), std::end(SvcdRow)},
    {"dvd", std::begin(DvdRow), std::end(DvdRow)},    {"dv", std::begin(DvRow), std::end(DvRow)},
    {"dv50", std::begin(Dv50Row), std::end(Dv50Row)},
};

constexpr const char* FrameRateOf[] = {"25", "30000/1001", "24000/1001"};

// The norm of the first video input at 25, 29.97 or 23.976 frames per second.
// (The frame period used to be read from the codec's time base, which no
// longer holds one frame's duration: the stream's frame rate does.)
Norm NormOfInputs(Transcoder& task) {
  for (const auto& file : task.tables.inputFiles)
    for (unsigned i = 0; i < file->ctx->nb_streams; ++i) {
      const AVStream* st = file->ctx->streams[i];
      if (st->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) continue;
      const AVRational rate = st->avg_frame_rate.num && st->avg_frame_rate.den ? st->avg_frame_rate : st->r_frame_rate;
      if (!rate.num || !rate.den) continue;
      const long milli = std::lrint(1000.0 * rate.num / rate.den);
      if (milli == 25000) return nmPal;
      if (milli == 29970 || milli == 23976) return nmNtsc;
    }
  return nmUnknown;
}

}  // namespace

int OptTarget(Transcoder& task, OptionsContext&, const std::string&, const char* arg) {
  std::string type = arg;
  Norm norm = nmUnknown;
  constexpr std::pair<const char*, Norm> prefixes[] = {{"pal-", nmPal}, {"ntsc-", nmNtsc}, {"film-", nmFilm}};
  for (const auto& [prefix, prefixNorm] : prefixes)
    if (type.starts_with(prefix)) {
      norm = prefixNorm;
      type.erase(0, std::strlen(prefix));
      break;
    }
  if (norm == nmUnknown) {
    norm = NormOfInputs(task);
    if (norm == nmUnknown)
      return RecordOptionError(task, LogLevel::Error,
                               "Could not determine norm (PAL/NTSC/NTSC-Film) for target.\r\n"
                               "Please prefix target with \"pal-\", \"ntsc-\" or \"film-\",\r\n"
                               "or set a framerate with \"-r xxx\".",
                               AVERROR(EINVAL));
    EngineLogger().LogFmt(&task, LogLevel::Info, "Assuming %s for target.", norm == nmPal ? "PAL" : "NTSC");
  }

  const TargetType* target = nullptr;
  for (const TargetType& candidate : TargetTypes)
    if (type == candidate.name) target = &candidate;
  if (!target)
    return RecordOptionError(task, LogLevel::Error, Fmt("Unknown target: %s", type.c_str()), AVERROR(EINVAL));

  // Film uses the NTSC sizes.
  const bool pal = norm == nmPal;
  if (const int ret = task.ParseOption("r", FrameRateOf[norm]); ret < 0) return ret;
  for (const TargetSetting* setting = target->first; setting != target->last; ++setting) {
    const char* value = !pal && setting->ntsc ? setting->ntsc : setting->pal;
    if (const int ret = task.ParseOption(setting->option, value); ret < 0) return ret;
  }
  return 0;
}

}  // namespace zv::engine
