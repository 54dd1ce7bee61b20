// Reads what an output file holds with the ffprobe program, as an
// independent check of what the engine wrote.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace zvtest {

struct ProbeResult {
  using Fields = std::map<std::string, std::string>;
  std::vector<Fields> streams;
  Fields format;
  bool ok = false;

  double Duration() const { return format.count("duration") ? std::stod(format.at("duration")) : -1; }
  // The first stream of a kind ("video", "audio", "subtitle"), or an empty set.
  Fields Stream(const std::string& type) const {
    for (const Fields& s : streams)
      if (s.count("codec_type") && s.at("codec_type") == type) return s;
    return {};
  }
  int Frames(const std::string& type) const {
    Fields s = Stream(type);
    return s.count("nb_read_frames") ? std::stoi(s.at("nb_read_frames")) : -1;
  }
};

// Streams with their frame counts, and the container's facts.
inline ProbeResult Probe(const std::string& path) {
  ProbeResult probe;
  const std::string command =
      "ffprobe -v error -count_frames -show_entries "
      "stream=index,codec_type,codec_name,nb_read_frames,width,height,sample_rate,channels,sample_fmt,pix_fmt,r_frame_"
      "rate,"
      "sample_aspect_ratio,display_aspect_ratio,start_time,duration:format=duration,size,format_name "
      "-of compact=p=1:nk=0 '" +
      path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return probe;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe)) {
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    const size_t bar = line.find('|');
    if (bar == std::string::npos) continue;
    const std::string section = line.substr(0, bar);
    ProbeResult::Fields fields;
    size_t pos = bar + 1;
    while (pos <= line.size()) {
      size_t next = line.find('|', pos);
      const std::string item = line.substr(pos, next - pos);
      const size_t eq = item.find('=');
      if (eq != std::string::npos) fields[item.substr(0, eq)] = item.substr(eq + 1);
      if (next == std::string::npos) break;
      pos = next + 1;
    }
    if (section == "stream") probe.streams.push_back(fields);
    if (section == "format") probe.format = fields;
  }
  probe.ok = pclose(pipe) == 0 && !probe.format.empty();
  return probe;
}

// Decodes the whole file with the ffmpeg program; the errors it printed.
inline std::string DecodeErrors(const std::string& path) {
  const std::string command = "ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string text;
  char buffer[1024];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
  if (pipe) pclose(pipe);
  return text;
}

// Presentation times (seconds) of one stream's packets, in file order.
inline std::vector<double> PacketTimes(const std::string& path, const std::string& stream,
                                       const char* field = "dts_time") {
  const std::string command = "ffprobe -v error -select_streams " + stream + " -show_entries packet=" + field +
                              " -of csv=p=0 '" + path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  std::vector<double> times;
  char buffer[256];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe))
    if (buffer[0] != 'N' && buffer[0] != '\n') times.push_back(std::stod(buffer));
  if (pipe) pclose(pipe);
  return times;
}

// Everything a command writes to its standard output.
inline std::string CommandOutput(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  std::string data;
  char buffer[65536];
  size_t got;
  while (pipe && (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) data.append(buffer, got);
  if (pipe) pclose(pipe);
  return data;
}

// The first audio stream decoded by the ffmpeg program: interleaved 16-bit
// samples.
inline std::vector<int16_t> DecodedSamples(const std::string& path) {
  const std::string data =
      CommandOutput("ffmpeg -nostdin -v error -i '" + path + "' -map 0:a:0 -f s16le -c:a pcm_s16le - 2>/dev/null");
  std::vector<int16_t> samples(data.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(static_cast<uint8_t>(data[2 * i]) | static_cast<uint8_t>(data[2 * i + 1]) << 8);
  return samples;
}

// Every picture of the first video stream as raw bytes of pixFmt, one
// after another (pictures as stored, no rate conversion).
inline std::string DecodedPictures(const std::string& path, const std::string& pixFmt = "gray") {
  return CommandOutput("ffmpeg -nostdin -v error -i '" + path +
                       "' -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt " + pixFmt + " - 2>/dev/null");
}

// The payload bytes of one stream ("v", "a").
inline int64_t StreamBytes(const std::string& path, const std::string& stream) {
  const std::string text = CommandOutput("ffprobe -v error -select_streams " + stream +
                                         " -show_entries packet=size -of csv=p=0 '" + path + "' 2>/dev/null");
  int64_t total = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find('\n', pos);
    const std::string line = text.substr(pos, end - pos);
    if (!line.empty() && line[0] >= '0' && line[0] <= '9') total += std::stoll(line);
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return total;
}

// Presentation times (seconds) of the key-frame packets of the first video stream.
inline std::vector<double> KeyFrameTimes(const std::string& path) {
  const std::string text = CommandOutput(
      "ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,flags "
      "-of csv=p=0 '" +
      path + "' 2>/dev/null");
  std::vector<double> times;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = text.find('\n', pos);
    const std::string line = text.substr(pos, end - pos);
    const size_t comma = line.find(',');
    if (comma != std::string::npos && line.find('K', comma) != std::string::npos && line[0] != 'N')
      times.push_back(std::stod(line.substr(0, comma)));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return times;
}

}  // namespace zvtest
