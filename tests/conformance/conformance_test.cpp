// The option language against the ffmpeg program of the installed libraries:
// each row is converted by the engine in process and by the program with the
// same options (in the program's spelling where 5.1 renamed them), and the
// two outputs must hold the same streams, with the same parameters and frame
// counts, and decode to the same pictures and samples unless the row says why
// the bits may differ. The table documents where the engine and the program
// differ.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <iostream>
#include <map>
#include <sstream>

#include "tests/core/CoreTestSupport.h"
#include "tests/support/Probe.h"
#include "tests/support/ProgramRun.h"

using zvtest::Fixture;

namespace {

// What a row expects beyond equal stream parameters and frame counts.
// Audio that is resampled (another rate or channel count than the source's)
// is held to the same sample count within 2 samples, never to the same bits.
enum class Expect { Identical, VideoDiffers, AudioDiffers };

struct Case {
  const char* name;
  const char* source;            // a fixture
  const char* inputOptions;      // before the source
  const char* output;            // file name; its extension picks the container
  const char* options;           // the option language, after the source
  const char* peerOptions;       // the ffmpeg program's text where 5.1 differs, else nullptr
  const char* peerInputOptions;  // the same before the source
  Expect expect;
  const char* reason;  // why the bits may differ
};

constexpr Expect Identical = Expect::Identical;
constexpr Expect VideoDiffers = Expect::VideoDiffers;
constexpr Expect AudioDiffers = Expect::AudioDiffers;

const Case Cases[] = {
    // Option texts of the shipped profiles, verbatim from the option builder.
    {"PspMpeg4Profile", "av_3s.mkv", "", "out.mp4",
     " -f psp -c:v mpeg4 -r 25/1 -b:v 512k -astrict experimental -c:a aac -ac 2 -ar 44100 -b:a 128k -vf "
     "\"scale=368:208\"",
     " -f psp -c:v mpeg4 -r 25/1 -b:v 512k -strict:a experimental -c:a aac -ac 2 -ar 44100 -b:a 128k -vf "
     "\"scale=368:208\"",
     nullptr, Identical, nullptr},
    {"PspH264Profile", "av_3s.mkv", "", "out.mp4",
     " -f psp -c:v libx264 -r 25/1 -b:v 768k -level 21 -astrict experimental -c:a aac -ac 2 -ar 44100 -b:a 128k  "
     "-mbd 2 -coder 1 -cmp 2 -subcmp 2  -threads 2 -vf \"scale=480:272\"",
     " -f psp -c:v libx264 -r 25/1 -b:v 768k -level 21 -strict:a experimental -c:a aac -ac 2 -ar 44100 -b:a 128k  "
     "-mbd 2 -coder 1 -cmp 2 -subcmp 2  -threads 2 -vf \"scale=480:272\"",
     nullptr, Identical, nullptr},
    {"Ps3NtscProfile", "interlaced_2997.mpg", "", "out.mp4",
     " -f mp4 -c:v libx264 -r 29.976 -b:v 2000k -level 41 -astrict experimental -c:a aac -ac 2 -ar 48000 -b:a 128k "
     "-level 41 -threads 0 -sameq -threads 2 -vf \"scale=720:480\"",
     " -f mp4 -c:v libx264 -r 29.976 -b:v 2000k -level 41 -strict:a experimental -c:a aac -ac 2 -ar 48000 -b:a 128k "
     "-level 41 -threads 0 -threads 2 -vf \"scale=720:480\"",
     nullptr, Identical, nullptr},
    {"Mp4XvidMp3WidescreenProfile", "av_3s.mkv", "", "out.mp4",
     " -f mp4 -c:v libxvid -aspect 16:9 -r 25/1 -b:v 768k -c:a libmp3lame -ac 2 -ar 44100 -b:a 128k -sameq -vf "
     "\"setdar=16:9,scale=240:240,pad=320:240:40:0:black\"",
     " -f mp4 -c:v libxvid -aspect 16:9 -r 25/1 -b:v 768k -c:a libmp3lame -ac 2 -ar 44100 -b:a 128k -vf "
     "\"setdar=16:9,scale=240:240,pad=320:240:40:0:black\"",
     nullptr, Identical, nullptr},
    {"Mp4Mp2Profile", "av_3s.mkv", "", "out.mp4",
     " -f mp4 -c:v mpeg4 -aspect 1.333 -r 25/1 -b:v 768k -c:a mp2 -ac 2 -ar 44100 -b:a 128k -sameq -vf "
     "\"setdar=1.333,scale=320:240\"",
     " -f mp4 -c:v mpeg4 -aspect 1.333 -r 25/1 -b:v 768k -c:a mp2 -ac 2 -ar 44100 -b:a 128k -vf "
     "\"setdar=1.333,scale=320:240\"",
     nullptr, Identical, nullptr},
    {"Mp4AudioCopyProfile", "av_3s.mkv", "", "out.mp4",
     " -f mp4 -c:v mpeg4 -aspect 1.333 -r 25/1 -b:v 768k -c:a copy -ac 2 -ar 44100 -b:a 128k -sameq -vf "
     "\"setdar=1.333,scale=320:240\"",
     " -f mp4 -c:v mpeg4 -aspect 1.333 -r 25/1 -b:v 768k -c:a copy -vf \"setdar=1.333,scale=320:240\"", nullptr,
     Identical, nullptr},
    {"Mp3Profile", "audio.mp3", "", "out.mp3", " -f mp3 -vn -c:a libmp3lame -ac 2 -ar 44100 -b:a 128k -sameq",
     " -f mp3 -vn -c:a libmp3lame -ac 2 -ar 44100 -b:a 128k", nullptr, Identical, nullptr},
    {"AacProfile", "audio.mp3", "", "out.aac",
     " -f adts -vn -astrict experimental -c:a aac -ac 2 -ar 44100 -b:a 128k -sameq",
     " -f adts -vn -strict:a experimental -c:a aac -ac 2 -ar 44100 -b:a 128k", nullptr, Identical, nullptr},
    {"WmaProfile", "av_3s.mkv", "", "out.wma", " -f asf -vn -c:a wmav2 -ac 2 -ar 44100 -b:a 128k -sameq",
     " -f asf -vn -c:a wmav2 -ac 2 -ar 44100 -b:a 128k", nullptr, Identical, nullptr},

    // Video codecs and containers. 5.1 writes AVI at a variable rate unless
    // told otherwise; 0.10 at a constant one.
    {"Mpeg4Mp3InAvi", "av_3s.mkv", "", "out.avi",
     "-c:v mpeg4 -threads 1 -flags +bitexact -b:v 400k -c:a libmp3lame -b:a 96k",
     "-c:v mpeg4 -threads 1 -flags +bitexact -b:v 400k -c:a libmp3lame -b:a 96k -fps_mode cfr", nullptr, Identical,
     nullptr},
    {"Mpeg4InMkvAudioCopied", "av_3s.mkv", "", "out.mkv", "-vcodec mpeg4 -qscale 4 -acodec copy", nullptr, nullptr,
     Identical, nullptr},
    {"Flv", "av_3s.mkv", "", "out.flv", "-c:v flv -b:v 300k -c:a libmp3lame -ar 22050 -b:a 64k", nullptr, nullptr,
     Identical, nullptr},
    {"ThreeGp", "av_3s.mkv", "", "out.3gp",
     "-c:v h263 -s 176x144 -r 15 -b:v 128k -c:a libopencore_amrnb -ar 8000 -ac 1 -b:a 12.2k", nullptr, nullptr,
     VideoDiffers, "25 to 15 fps: 0.10 keeps other source pictures than 5.1"},
    {"MpegTs", "av_3s.mkv", "", "out.ts", "-c:v mpeg2video -b:v 2M -c:a mp2 -b:a 128k -f mpegts", nullptr, nullptr,
     Identical, nullptr},
    {"MpegPs", "av_3s.mkv", "", "out.mpg", "-c:v mpeg1video -b:v 1M -c:a mp2 -f mpeg", nullptr, nullptr, Identical,
     nullptr},
    {"Mjpeg", "av_3s.mkv", "", "out.avi", "-c:v mjpeg -qscale 3 -an", "-c:v mjpeg -qscale 3 -an -fps_mode cfr", nullptr,
     Identical, nullptr},
    {"JpegSequence", "video_only.mkv", "", "x-%03d.jpeg", "-f image2", nullptr, nullptr, Identical, nullptr},
    {"DvInItsOwnContainer", "interlaced_2997.mpg", "", "out.dv", "-c:v dvvideo -pix_fmt yuv411p -c:a pcm_s16le",
     nullptr, nullptr, Identical, nullptr},

    // The disc and tape targets.
    {"PalVcd", "av_3s.mkv", "", "out.mpg", "-target pal-vcd", nullptr, nullptr, Identical, nullptr},
    {"PalSvcd", "av_3s.mkv", "", "out.mpg", "-target pal-svcd", nullptr, nullptr, Identical, nullptr},
    {"PalDvd", "av_3s.mkv", "", "out.vob", "-target pal-dvd", nullptr, nullptr, Identical, nullptr},
    {"NtscDvd", "interlaced_2997.mpg", "", "out.vob", "-target ntsc-dvd", nullptr, nullptr, Identical, nullptr},
    {"PalDv", "av_3s.mkv", "", "out.dv", "-target pal-dv", nullptr, nullptr, Identical, nullptr},
    // The program's own resampled frames leave the DV muxer short of audio
    // ("Insufficient audio data") unless the resampler fills the gaps.
    {"NtscDv", "ntsc_44k.mkv", "", "out.dv", "-target ntsc-dv", "-target ntsc-dv -af aresample=async=1", nullptr,
     Identical, nullptr},

    // Audio files.
    {"Ac3", "av_3s.mkv", "", "out.ac3", "-vn -c:a ac3 -b:a 192k", nullptr, nullptr, Identical, nullptr},
    {"Mp2At48k", "audio.mp3", "", "out.mp2", "-c:a mp2 -ar 48000 -b:a 192k", nullptr, nullptr, Identical, nullptr},
    {"WavDecoded", "audio.mp3", "", "out.wav", "", nullptr, nullptr, Identical, nullptr},
    {"Flac", "tone_s16.wav", "", "out.flac", "", nullptr, nullptr, Identical, nullptr},
    {"AlacMono", "tone_s16.wav", "", "out.m4a", "-c:a alac -ac 1", nullptr, nullptr, Identical, nullptr},
    {"VorbisAt22k", "audio.mp3", "", "out.ogg", "-c:a libvorbis -aq 3 -ar 22050", nullptr, nullptr, Identical, nullptr},
    {"AacMonoInM4a", "av_3s.mkv", "", "out.m4a", "-vn -c:a aac -ac 1 -b:a 64k", nullptr, nullptr, Identical, nullptr},

    // Subtitles.
    {"SubtitlesToSrtInMkv", "with_subs.mkv", "", "out.mkv", "-map 0 -c:v copy -c:a copy -c:s srt", nullptr, nullptr,
     Identical, nullptr},
    {"SubtitlesToMovTextInMp4", "with_subs.mkv", "", "out.mp4", "-map 0 -c:v copy -c:a copy -c:s mov_text", nullptr,
     nullptr, Identical, nullptr},
    {"AssCopied", "with_ass.mkv", "", "out.mkv", "-map 0 -c copy", nullptr, nullptr, Identical, nullptr},

    // Size, rate, cuts, dropped and copied streams.
    {"ResizedAtOtherRates", "av_3s.mkv", "", "out.mkv",
     "-s 160x120 -r 10 -c:v mpeg4 -threads 1 -ar 22050 -ac 1 -c:a libmp3lame", nullptr, nullptr, Identical, nullptr},
    {"MappedStreamsDownmixed", "two_by_two.mkv", "", "out.mkv",
     "-map 0:1 -map 0:3 -c:v mpeg4 -threads 1 -c:a mp2 -ac 2", nullptr, nullptr, Identical, nullptr},
    {"AspectSetAudioUpmixed", "av_3s.mkv", "", "out.mkv", "-c:v mpeg4 -aspect 16:9 -ac 6 -c:a ac3", nullptr, nullptr,
     Identical, nullptr},
    // 0.10 drops the whole decoded audio frames that begin before -ss.
    {"OutputCut", "av_3s.mkv", "", "out.mkv", "-ss 0.5 -t 1.5 -c:v mpeg4 -c:a mp2", nullptr, nullptr, AudioDiffers,
     "0.10 cuts audio at whole frames, 5.1 at the sample"},
    // 0.10 measures -t on the input's times (an input seek moves them), 5.1
    // on the output's; audio would end at a whole input packet, so it is left out.
    {"InputSeekToKeyFrame", "av_3s.mkv", "-ss 1", "out.mkv", "-t 1 -c:v mpeg4 -an", "-c:v mpeg4 -an", "-ss 1 -t 1",
     Identical, nullptr},
    {"VideoCopiedAudioDropped", "av_3s.mkv", "", "out.mp4", "-an -c:v copy", nullptr, nullptr, Identical, nullptr},
    {"CopiedIntoTransportStream", "av_3s.mkv", "", "out.ts", "-c copy", nullptr, nullptr, Identical, nullptr},

    // Decoders' output kept losslessly.
    {"Mpeg2AndMp2Decoded", "interlaced_2997.mpg", "", "out.mkv", "-c:v ffv1 -threads 1 -c:a pcm_s16le", nullptr,
     nullptr, Identical, nullptr},
    {"DelayedPicturesDecoded", "bframes.mp4", "", "out.mkv", "-c:v ffv1 -threads 1", nullptr, nullptr, Identical,
     nullptr},
};

using Fields = std::map<std::string, std::string>;

// ffprobe's view of the streams; with the frame and packet counts if asked.
std::vector<Fields> ProbeStreams(const std::string& path, bool count) {
  const std::string text = zvtest::CommandOutput(
      std::string("ffprobe -v error ") + (count ? "-count_frames -count_packets " : "") +
      "-show_entries stream=index,codec_type,codec_name,width,height,pix_fmt,sample_aspect_ratio,r_frame_rate,"
      "sample_rate,channels,sample_fmt,nb_read_frames,nb_read_packets -of compact=p=0:nk=0 '" +
      path + "' 2>/dev/null");
  std::vector<Fields> streams;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    Fields fields;
    std::istringstream items(line);
    for (std::string item; std::getline(items, item, '|');)
      if (const size_t eq = item.find('='); eq != std::string::npos) fields[item.substr(0, eq)] = item.substr(eq + 1);
    if (!fields.empty()) streams.push_back(fields);
  }
  return streams;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);)
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  return lines;
}

// What one output holds and decodes to.
struct Facts {
  std::vector<Fields> streams;
  std::vector<std::string> pictures;  // framemd5 lines of the first video stream
  std::string samples;                // the first audio stream as 32-bit float
  int channels = 0;
  std::string subtitles;  // the first subtitle stream as SubRip

  int64_t SampleCount() const { return channels ? static_cast<int64_t>(samples.size() / 4 / channels) : 0; }
  const Fields* Stream(const std::string& type) const {
    for (const Fields& s : streams)
      if (s.at("codec_type") == type) return &s;
    return nullptr;
  }
};

Facts Examine(const std::string& path) {
  Facts facts;
  facts.streams = ProbeStreams(path, true);
  const std::string decode = "ffmpeg -nostdin -v error -i '" + path + "' ";
  if (facts.Stream("video"))
    facts.pictures = Lines(zvtest::CommandOutput(decode + "-map 0:v:0 -fps_mode passthrough -f framemd5 - 2>&1"));
  if (const Fields* audio = facts.Stream("audio")) {
    facts.channels = std::stoi(audio->at("channels"));
    facts.samples = zvtest::CommandOutput(decode + "-map 0:a:0 -c:a pcm_f32le -f f32le - 2>/dev/null");
  }
  if (facts.Stream("subtitle")) facts.subtitles = zvtest::CommandOutput(decode + "-map 0:s:0 -f srt - 2>&1");
  return facts;
}

// Faults of one row, each naming both values.
using Faults = std::vector<std::string>;

void CompareStreams(const Facts& engine, const Facts& peer, Faults& faults) {
  if (engine.streams.size() != peer.streams.size()) {
    faults.push_back("stream count: engine " + std::to_string(engine.streams.size()) + ", ffmpeg " +
                     std::to_string(peer.streams.size()));
    return;
  }
  for (size_t i = 0; i < peer.streams.size(); ++i)
    for (const auto& [key, value] : peer.streams[i]) {
      const auto mine = engine.streams[i].find(key);
      const std::string engineValue = mine == engine.streams[i].end() ? "(none)" : mine->second;
      // The prober names MPEG-1 audio in MP4 after the frames it happens to read.
      const bool mpegAudio =
          key == "codec_name" && (value == "mp2" || value == "mp3") && (engineValue == "mp2" || engineValue == "mp3");
      if (engineValue != value && !mpegAudio)
        faults.push_back("stream " + std::to_string(i) + " " + key + ": engine " + engineValue + ", ffmpeg " + value);
    }
}

void ComparePictures(const Facts& engine, const Facts& peer, Faults& faults) {
  const size_t n = std::min(engine.pictures.size(), peer.pictures.size());
  for (size_t i = 0; i < n; ++i)
    if (engine.pictures[i] != peer.pictures[i]) {
      faults.push_back("picture " + std::to_string(i) + " differs: engine [" + engine.pictures[i] + "], ffmpeg [" +
                       peer.pictures[i] + "]");
      return;
    }
  if (engine.pictures.size() != peer.pictures.size())
    faults.push_back("decoded pictures: engine " + std::to_string(engine.pictures.size()) + ", ffmpeg " +
                     std::to_string(peer.pictures.size()));
}

void CompareSamples(const Facts& engine, const Facts& peer, bool sameBits, Faults& faults) {
  const int64_t mine = engine.SampleCount(), theirs = peer.SampleCount();
  const std::string counts = "engine " + std::to_string(mine) + " samples, ffmpeg " + std::to_string(theirs);
  if (!sameBits) {
    if (std::llabs(mine - theirs) > 2) faults.push_back("decoded sample counts differ by more than 2: " + counts);
    return;
  }
  if (engine.samples == peer.samples) return;
  const size_t n = std::min(engine.samples.size(), peer.samples.size());
  size_t at = 0;
  while (at < n && engine.samples[at] == peer.samples[at]) ++at;
  auto valueAt = [at](const std::string& bytes) {
    float value = 0;
    if (at / 4 * 4 + 4 <= bytes.size()) std::memcpy(&value, bytes.data() + at / 4 * 4, 4);
    return std::to_string(value);
  };
  faults.push_back("decoded audio differs from sample " + std::to_string(at / 4 / std::max(peer.channels, 1)) +
                   " (engine " + valueAt(engine.samples) + ", ffmpeg " + valueAt(peer.samples) + "); " + counts);
}

bool Resampled(const Facts& out, const std::vector<Fields>& source) {
  const Fields* audio = out.Stream("audio");
  if (!audio) return false;
  for (const Fields& s : source)
    if (s.at("codec_type") == "audio")
      return s.at("sample_rate") != audio->at("sample_rate") || s.at("channels") != audio->at("channels");
  return false;
}

TEST(ConformanceTest, EngineAndFfmpegProgramAgree) {
  zvtest::LoadMediaLibraries();
  if (::testing::Test::HasFatalFailure()) return;
  int identical = 0, failed = 0;
  std::map<std::string, int> reasons;
  for (const Case& c : Cases) {
    zvtest::ScratchDir dir(std::string("conformance_") + c.name);
    std::filesystem::create_directories(dir.Path() / "engine");
    std::filesystem::create_directories(dir.Path() / "ffmpeg");
    const std::string source = Fixture(c.source), engineOut = dir / ("engine/" + std::string(c.output)),
                      peerOut = dir / ("ffmpeg/" + std::string(c.output));
    // The program runs while the engine does.
    FILE* peerRun = zvtest::StartProgram(std::string("ffmpeg -nostdin -v error -y ") +
                                         (c.peerInputOptions ? c.peerInputOptions : c.inputOptions) + " -i '" + source +
                                         "' " + (c.peerOptions ? c.peerOptions : c.options) + " '" + peerOut + "'");
    const zvtest::Conversion run = zvtest::Convert({{source, c.inputOptions}}, engineOut, c.options);
    const zvtest::ProgramRun peerResult = zvtest::FinishProgram(peerRun);

    Faults faults;
    if (!run.finished || run.errorOccurred) faults.push_back("the engine failed: " + run.message);
    if (peerResult.status != 0) faults.push_back("the ffmpeg program failed: " + peerResult.output);
    if (faults.empty()) {
      auto peerFacts = std::async(std::launch::async, Examine, peerOut);
      const Facts engine = Examine(engineOut), peer = peerFacts.get();
      CompareStreams(engine, peer, faults);
      if (peer.Stream("video") && c.expect != VideoDiffers) ComparePictures(engine, peer, faults);
      if (peer.Stream("audio"))
        CompareSamples(engine, peer, c.expect != AudioDiffers && !Resampled(peer, ProbeStreams(source, false)), faults);
      // A row that expects differences where there are none is out of date.
      if ((c.expect == VideoDiffers && engine.pictures == peer.pictures) ||
          (c.expect == AudioDiffers && engine.samples == peer.samples))
        std::cout << c.name << ": now decodes identically; the table can say so" << std::endl;
      if (engine.subtitles != peer.subtitles)
        faults.push_back("subtitles: engine [" + engine.subtitles + "], ffmpeg [" + peer.subtitles + "]");
    }
    for (const std::string& fault : faults) ADD_FAILURE() << c.name << ": " << fault;
    if (!faults.empty())
      ++failed;
    else if (c.expect == Identical)
      ++identical;
    else
      ++reasons[c.reason];
  }
  int sameParameters = 0;
  std::string tally;
  for (const auto& [reason, count] : reasons) {
    sameParameters += count;
    tally += (tally.empty() ? "" : "; ") + reason + ": " + std::to_string(count);
  }
  std::cout << "conformance: " << std::size(Cases) << " cases, " << identical << " identical, " << sameParameters
            << " same parameters only (" << tally << "), " << failed << " failed" << std::endl;
}

}  // namespace
