// The option texts the shipped catalogue's profiles produce (at their
// defaults, for a 4:3 source at 25 frames per second, as the option builder
// writes them), converted end to end from an audio/video source and from an
// audio-only one: the output must have what the text asks for, decode
// cleanly, last as long as the source and be as large as its bit rates say.
#include <cstdlib>
#include <filesystem>

#include "tests/core/CoreTestSupport.h"
#include "tests/support/Probe.h"

using namespace zv;
using zvtest::Fixture;

namespace {

struct ProfileText {
  const char* name;
  const char* extension;
  const char* text;
  // Video ("" for audio profiles): codec as probed, size, rate, bit rate.
  const char* videoCodec;
  int width, height;
  const char* rate;
  int videoKbps;
  // The one-pass rate control of the MPEG-4 part 2 encoder does not settle
  // within a few seconds: its size is compared with the ffmpeg program's
  // output for the same text instead.
  bool videoSizeFromPeer;
  const char* audioCodec;
  int sampleRate, channels, audioKbps;
  int audioFrame;   // samples per encoded audio frame (the last one is padded)
  bool needsVideo;  // the container refuses a file without video
};

#define AAC " -astrict experimental -c:a aac"
const ProfileText Texts[] = {
    {"PspMpeg4", "mp4", " -f psp -c:v mpeg4 -r 25/1 -b:v 512k" AAC " -ac 2 -ar 44100 -b:a 128k -vf \"scale=368:208\"",
     "mpeg4", 368, 208, "25/1", 512, true, "aac", 44100, 2, 128, 1024, true},
    {"PspH264", "mp4",
     " -f psp -c:v libx264 -r 25/1 -b:v 768k -level 21" AAC
     " -ac 2 -ar 44100 -b:a 128k  -mbd 2 -coder 1 -cmp 2 -subcmp 2  -threads 2 -vf \"scale=480:272\"",
     "h264", 480, 272, "25/1", 768, false, "aac", 44100, 2, 128, 1024, true},
    {"PspH264KeepAspect", "mp4",
     " -f psp -c:v libx264 -r 25/1 -b:v 768k -level 21" AAC
     " -ac 2 -ar 44100 -b:a 128k  -mbd 2 -coder 1 -cmp 2 -subcmp 2  -threads 2 -vf "
     "\"scale=364:272,pad=480:272:58:0:black\"",
     "h264", 480, 272, "25/1", 768, false, "aac", 44100, 2, 128, 1024, true},
    {"PspTvOut", "mp4",
     " -f psp -c:v libx264 -r 29.970 -b:v 1800k -level 30" AAC
     " -ac 2 -ar 48000 -b:a 128k -mbd 2 -coder 1 -cmp 2 -subcmp 2  -sameq -threads 2 -vf \"scale=720:480\"",
     "h264", 720, 480, "2997/100", 1800, false, "aac", 48000, 2, 128, 1024, true},
    {"Ps3Ntsc", "mp4",
     " -f mp4 -c:v libx264 -r 29.976 -b:v 2000k -level 41" AAC
     " -ac 2 -ar 48000 -b:a 128k -level 41 -threads 0 -sameq -threads 2 -vf \"scale=720:480\"",
     "h264", 720, 480, "3747/125", 2000, false, "aac", 48000, 2, 128, 1024, false},
    {"Ps3Pal", "mp4",
     " -f mp4 -c:v libx264 -r 29.976 -b:v 2000k -level 41" AAC
     " -ac 2 -ar 48000 -b:a 128k -level 41 -threads 0 -sameq -threads 2 -vf \"scale=720:576\"",
     "h264", 720, 576, "3747/125", 2000, false, "aac", 48000, 2, 128, 1024, false},
    {"Ps3Hd720", "mp4",
     " -f mp4 -c:v libx264 -r 29.976 -b:v 2500k -level 41" AAC
     " -ac 2 -ar 48000 -b:a 128k -level 41 -threads 0 -sameq -threads 2 -vf \"scale=1280:720\"",
     "h264", 1280, 720, "3747/125", 2500, false, "aac", 48000, 2, 128, 1024, false},
    {"Ps3Hd1080", "mp4",
     " -f mp4 -c:v libx264 -r 29.976 -b:v 3000k -level 41" AAC
     " -ac 2 -ar 48000 -b:a 128k -level 41 -threads 0 -sameq -threads 2 -vf \"scale=1920:1080\"",
     "h264", 1920, 1080, "3747/125", 3000, false, "aac", 48000, 2, 128, 1024, false},
    {"Mp4Mpeg4", "mp4",
     " -f mp4 -c:v mpeg4 -aspect 1.333 -r 25/1 -b:v 768k" AAC
     " -ac 2 -ar 44100 -b:a 128k -sameq -vf \"setdar=1.333,scale=320:240\"",
     "mpeg4", 320, 240, "25/1", 768, true, "aac", 44100, 2, 128, 1024, false},
    {"Mp4X264", "mp4",
     " -f mp4 -c:v libx264 -aspect 1.333 -r 25/1 -b:v 768k" AAC
     " -ac 2 -ar 44100 -b:a 128k -sameq -threads 2 -vf \"setdar=1.333,scale=320:240\"",
     "h264", 320, 240, "25/1", 768, false, "aac", 44100, 2, 128, 1024, false},
    {"Mp4XvidMp3Widescreen", "mp4",
     " -f mp4 -c:v libxvid -aspect 16:9 -r 25/1 -b:v 768k -c:a libmp3lame -ac 2 -ar 44100 -b:a 128k -sameq"
     " -vf \"setdar=16:9,scale=240:240,pad=320:240:40:0:black\"",
     "mpeg4", 320, 240, "25/1", 768, false, "mp3", 44100, 2, 128, 1152, false},
    // The prober names MPEG-1 layer 2 in MP4 either way, as it finds its frames.
    {"Mp4Mp2", "mp4",
     " -f mp4 -c:v mpeg4 -aspect 1.333 -r 25/1 -b:v 768k -c:a mp2 -ac 2 -ar 44100 -b:a 128k -sameq -vf "
     "\"setdar=1.333,scale=320:240\"",
     "mpeg4", 320, 240, "25/1", 768, true, "mp2|mp3", 44100, 2, 128, 1152, false},
    {"Mp4AudioCopy", "mp4",
     " -f mp4 -c:v mpeg4 -aspect 1.333 -r 25/1 -b:v 768k -c:a copy -ac 2 -ar 44100 -b:a 128k -sameq -vf "
     "\"setdar=1.333,scale=320:240\"",
     "mpeg4", 320, 240, "25/1", 768, true, "", 0, 2, 0, 1024, false},
    {"Mp3", "mp3", " -f mp3 -vn -c:a libmp3lame -ac 2 -ar 44100 -b:a 128k -sameq", "", 0, 0, "", 0, false, "mp3", 44100,
     2, 128, 1152, false},
    {"Aac", "aac", " -f adts -vn" AAC " -ac 2 -ar 44100 -b:a 128k -sameq", "", 0, 0, "", 0, false, "aac", 44100, 2, 128,
     1024, false},
    {"Wma", "wma", " -f asf -vn -c:a wmav2 -ac 2 -ar 44100 -b:a 128k -sameq", "", 0, 0, "", 0, false, "wmav2", 44100, 2,
     128, 2048, false},
};
#undef AAC

struct Source {
  const char* name;
  const char* file;
  bool hasVideo;
  const char* audioCodec;  // for a copied audio stream
  int sampleRate, audioKbps;
};
const Source Sources[] = {
    {"AV", "av_3s.mkv", true, "aac", 44100, 96},
    {"AudioOnly", "audio.mp3", false, "mp3", 44100, 128},
};

// Test names carry the profile and the source; keep the parameters out of them.
void PrintTo(const ProfileText& text, std::ostream* stream) { *stream << text.name; }
void PrintTo(const Source& source, std::ostream* stream) { *stream << source.name; }

// The ffmpeg program's output for the same text: without the options this
// engine has and the program no longer has.
std::string PeerConversion(const std::string& source, const std::string& givenText, const std::string& output) {
  std::string text = givenText;
  for (const std::string drop : {" -sameq", " -astrict experimental"})
    for (size_t at; (at = text.find(drop)) != std::string::npos;) text.erase(at, drop.size());
  const std::string command = "ffmpeg -nostdin -v error -y -i '" + source + "'" + text + " '" + output + "' 2>&1";
  return zvtest::CommandOutput(command);
}

// The longest stream of the file (the container's own figure may add the
// muxer's preroll).
double LongestStream(const zvtest::ProbeResult& probe) {
  double longest = 0;
  for (const auto& stream : probe.streams)
    if (stream.count("duration") && stream.at("duration") != "N/A")
      longest = std::max(longest, std::stod(stream.at("duration")));
  return longest > 0 ? longest : probe.Duration();
}

class ProfileTextTest : public zvtest::CoreTest,
                        public ::testing::WithParamInterface<std::tuple<ProfileText, Source>> {};

TEST_P(ProfileTextTest, ConvertsEndToEnd) {
  const auto& [t, s] = GetParam();
  zvtest::ScratchDir dir(std::string("profile_") + t.name + s.name);
  const std::string source = Fixture(s.file);
  const std::string out = dir / (std::string("out.") + t.extension);
  auto run = zvtest::Convert({{source, ""}}, out, t.text);

  if (t.needsVideo && !s.hasVideo) {
    EXPECT_FALSE(run.finished);
    EXPECT_EQ(run.message, "Could not write header for output file #0 (incorrect codec parameters ?)");
    EXPECT_TRUE(log.Contains("PSP mode need one video and one audio stream"));
    EXPECT_FALSE(std::filesystem::exists(out));
    return;
  }
  ASSERT_TRUE(run.finished) << run.message;
  EXPECT_FALSE(run.errorOccurred) << run.message;
  EXPECT_EQ(zvtest::DecodeErrors(out), "");

  const zvtest::ProbeResult in = zvtest::Probe(source), probe = zvtest::Probe(out);
  const double duration = in.Duration();
  const auto audio = probe.Stream("audio");
  ASSERT_FALSE(audio.empty());
  const bool copied = !*t.audioCodec;
  const std::string codecs = std::string("|") + (copied ? s.audioCodec : t.audioCodec) + "|";
  EXPECT_NE(codecs.find("|" + audio.at("codec_name") + "|"), std::string::npos) << audio.at("codec_name");
  EXPECT_EQ(std::stoi(audio.at("sample_rate")), copied ? s.sampleRate : t.sampleRate);
  EXPECT_EQ(std::stoi(audio.at("channels")), t.channels);
  const int sampleRate = copied ? s.sampleRate : t.sampleRate;
  EXPECT_NEAR(LongestStream(probe), duration, 1 / 25.0 + static_cast<double>(t.audioFrame) / sampleRate);
  const double audioBytes = (copied ? s.audioKbps : t.audioKbps) * 1000 / 8.0 * duration;
  EXPECT_NEAR(static_cast<double>(zvtest::StreamBytes(out, "a")), audioBytes, 0.15 * audioBytes);

  const auto video = probe.Stream("video");
  if (!*t.videoCodec) {
    EXPECT_TRUE(video.empty()) << video.at("codec_name");
    return;
  }
  if (!s.hasVideo) {
    EXPECT_TRUE(video.empty());
    return;
  }
  ASSERT_FALSE(video.empty());
  EXPECT_EQ(video.at("codec_name"), t.videoCodec);
  EXPECT_EQ(std::stoi(video.at("width")), t.width);
  EXPECT_EQ(std::stoi(video.at("height")), t.height);
  EXPECT_EQ(video.at("r_frame_rate"), t.rate);
  const double videoBytes = static_cast<double>(zvtest::StreamBytes(out, "v"));
  if (t.videoSizeFromPeer) {
    const std::string peer = dir / (std::string("peer.") + t.extension);
    ASSERT_EQ(PeerConversion(source, t.text, peer), "");
    const double peerBytes = static_cast<double>(zvtest::StreamBytes(peer, "v"));
    EXPECT_NEAR(videoBytes, peerBytes, 0.05 * peerBytes);
  } else {
    const double expected = t.videoKbps * 1000 / 8.0 * duration;
    EXPECT_NEAR(videoBytes, expected, 0.15 * expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, ProfileTextTest,
                         ::testing::Combine(::testing::ValuesIn(Texts), ::testing::ValuesIn(Sources)),
                         [](const ::testing::TestParamInfo<ProfileTextTest::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
