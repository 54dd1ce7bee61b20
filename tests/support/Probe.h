// Reads what an output file holds with the ffprobe program, as an
// independent check of what the engine wrote.
#pragma once

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zvtest {

struct TProbe {
  using TFields = std::map<std::string, std::string>;
  std::vector<TFields> Streams;
  TFields Format;
  bool Ok = false;

  double Duration() const { return Format.count("duration") ? std::stod(Format.at("duration")) : -1; }
  // The first stream of a kind ("video", "audio", "subtitle"), or an empty set.
  TFields Stream(const std::string& AType) const {
    for (const TFields& s : Streams)
      if (s.count("codec_type") && s.at("codec_type") == AType) return s;
    return {};
  }
  int Frames(const std::string& AType) const {
    TFields s = Stream(AType);
    return s.count("nb_read_frames") ? std::stoi(s.at("nb_read_frames")) : -1;
  }
};

// Streams with their frame counts, and the container's facts.
inline TProbe Probe(const std::string& APath) {
  TProbe probe;
  const std::string command =
      "ffprobe -v error -count_frames -show_entries "
      "stream=index,codec_type,codec_name,nb_read_frames,width,height,sample_rate,channels,pix_fmt,r_frame_rate,"
      "sample_aspect_ratio,display_aspect_ratio,start_time:format=duration,size,format_name "
      "-of compact=p=1:nk=0 '" + APath + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return probe;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    const size_t bar = line.find('|');
    if (bar == std::string::npos) continue;
    const std::string section = line.substr(0, bar);
    TProbe::TFields fields;
    size_t pos = bar + 1;
    while (pos <= line.size()) {
      size_t next = line.find('|', pos);
      const std::string item = line.substr(pos, next - pos);
      const size_t eq = item.find('=');
      if (eq != std::string::npos) fields[item.substr(0, eq)] = item.substr(eq + 1);
      if (next == std::string::npos) break;
      pos = next + 1;
    }
    if (section == "stream") probe.Streams.push_back(fields);
    if (section == "format") probe.Format = fields;
  }
  probe.Ok = pclose(pipe) == 0 && !probe.Format.empty();
  return probe;
}

// Decodes the whole file with the ffmpeg program; the errors it printed.
inline std::string DecodeErrors(const std::string& APath) {
  const std::string command = "ffmpeg -nostdin -v error -i '" + APath + "' -f null - 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string text;
  char buffer[1024];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
  if (pipe) pclose(pipe);
  return text;
}

// Presentation times (seconds) of one stream's packets, in file order.
inline std::vector<double> PacketTimes(const std::string& APath, const std::string& AStream,
                                       const char* AField = "dts_time") {
  const std::string command = "ffprobe -v error -select_streams " + AStream + " -show_entries packet=" + AField +
                              " -of csv=p=0 '" + APath + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  std::vector<double> times;
  char buffer[256];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe))
    if (buffer[0] != 'N' && buffer[0] != '\n') times.push_back(std::stod(buffer));
  if (pipe) pclose(pipe);
  return times;
}

}  // namespace zvtest
