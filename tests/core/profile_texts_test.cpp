// The option texts the shipped catalogue's profiles produce (at their
// defaults, for a 4:3 source at 25 frames per second, as the option builder
// writes them), converted end to end from an audio/video source and from an
// audio-only one: the output must have what the text asks for, decode
// cleanly, last as long as the source and be as large as its bit rates say.
#include <cstdlib>
#include <filesystem>

#include "CoreTestSupport.h"
#include "Probe.h"

using namespace zv;
using zvtest::Fixture;

namespace {

struct TProfileText {
  const char* Name;
  const char* Extension;
  const char* Text;
  // Video ("" for audio profiles): codec as probed, size, rate, bit rate.
  const char* VideoCodec;
  int Width, Height;
  const char* Rate;
  int VideoKbps;
  // The one-pass rate control of the MPEG-4 part 2 encoder does not settle
  // within a few seconds: its size is compared with the ffmpeg program's
  // output for the same text instead.
  bool VideoSizeFromPeer;
  const char* AudioCodec;
  int SampleRate, Channels, AudioKbps;
  int AudioFrame;  // samples per encoded audio frame (the last one is padded)
  bool NeedsVideo;  // the container refuses a file without video
};

#define AAC " -astrict experimental -c:a aac"
const TProfileText Texts[] = {
    {"PspMpeg4", "mp4", " -f psp -c:v mpeg4 -r 25/1 -b:v 512k" AAC " -ac 2 -ar 44100 -b:a 128k -vf \"scale=368:208\"",
     "mpeg4", 368, 208, "25/1", 512, true, "aac", 44100, 2, 128, 1024, true},
    {"PspH264", "mp4",
     " -f psp -c:v libx264 -r 25/1 -b:v 768k -level 21" AAC
     " -ac 2 -ar 44100 -b:a 128k  -mbd 2 -coder 1 -cmp 2 -subcmp 2  -threads 2 -vf \"scale=480:272\"",
     "h264", 480, 272, "25/1", 768, false, "aac", 44100, 2, 128, 1024, true},
    {"PspH264KeepAspect", "mp4",
     " -f psp -c:v libx264 -r 25/1 -b:v 768k -level 21" AAC
     " -ac 2 -ar 44100 -b:a 128k  -mbd 2 -coder 1 -cmp 2 -subcmp 2  -threads 2 -vf \"scale=364:272,pad=480:272:58:0:black\"",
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
     " -f mp4 -c:v mpeg4 -aspect 1.333 -r 25/1 -b:v 768k" AAC " -ac 2 -ar 44100 -b:a 128k -sameq -vf \"setdar=1.333,scale=320:240\"",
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
     " -f mp4 -c:v mpeg4 -aspect 1.333 -r 25/1 -b:v 768k -c:a mp2 -ac 2 -ar 44100 -b:a 128k -sameq -vf \"setdar=1.333,scale=320:240\"",
     "mpeg4", 320, 240, "25/1", 768, true, "mp2|mp3", 44100, 2, 128, 1152, false},
    {"Mp4AudioCopy", "mp4",
     " -f mp4 -c:v mpeg4 -aspect 1.333 -r 25/1 -b:v 768k -c:a copy -ac 2 -ar 44100 -b:a 128k -sameq -vf \"setdar=1.333,scale=320:240\"",
     "mpeg4", 320, 240, "25/1", 768, true, "", 0, 2, 0, 1024, false},
    {"Mp3", "mp3", " -f mp3 -vn -c:a libmp3lame -ac 2 -ar 44100 -b:a 128k -sameq", "", 0, 0, "", 0, false, "mp3", 44100, 2,
     128, 1152, false},
    {"Aac", "aac", " -f adts -vn" AAC " -ac 2 -ar 44100 -b:a 128k -sameq", "", 0, 0, "", 0, false, "aac", 44100, 2, 128, 1024,
     false},
    {"Wma", "wma", " -f asf -vn -c:a wmav2 -ac 2 -ar 44100 -b:a 128k -sameq", "", 0, 0, "", 0, false, "wmav2", 44100, 2, 128,
     2048, false},
};
#undef AAC

struct TSource {
  const char* Name;
  const char* File;
  bool HasVideo;
  const char* AudioCodec;  // for a copied audio stream
  int SampleRate, AudioKbps;
};
const TSource Sources[] = {
    {"AV", "av_3s.mkv", true, "aac", 44100, 96},
    {"AudioOnly", "audio.mp3", false, "mp3", 44100, 128},
};

// Test names carry the profile and the source; keep the parameters out of them.
void PrintTo(const TProfileText& AText, std::ostream* AStream) { *AStream << AText.Name; }
void PrintTo(const TSource& ASource, std::ostream* AStream) { *AStream << ASource.Name; }

// The ffmpeg program's output for the same text: without the options this
// engine has and the program no longer has.
std::string PeerConversion(const std::string& ASource, const std::string& AText, const std::string& AOutput) {
  std::string text = AText;
  for (const std::string drop : {" -sameq", " -astrict experimental"})
    for (size_t at; (at = text.find(drop)) != std::string::npos;) text.erase(at, drop.size());
  const std::string command = "ffmpeg -nostdin -v error -y -i '" + ASource + "'" + text + " '" + AOutput + "' 2>&1";
  return zvtest::CommandOutput(command);
}

// The longest stream of the file (the container's own figure may add the
// muxer's preroll).
double LongestStream(const zvtest::TProbe& AProbe) {
  double longest = 0;
  for (const auto& stream : AProbe.Streams)
    if (stream.count("duration") && stream.at("duration") != "N/A") longest = std::max(longest, std::stod(stream.at("duration")));
  return longest > 0 ? longest : AProbe.Duration();
}

class ProfileTextTest : public zvtest::CoreTest,
                        public ::testing::WithParamInterface<std::tuple<TProfileText, TSource>> {};

TEST_P(ProfileTextTest, ConvertsEndToEnd) {
  const auto& [t, s] = GetParam();
  zvtest::TScratchDir dir(std::string("profile_") + t.Name + s.Name);
  const std::string source = Fixture(s.File);
  const std::string out = dir / (std::string("out.") + t.Extension);
  auto run = zvtest::Convert({{source, ""}}, out, t.Text);

  if (t.NeedsVideo && !s.HasVideo) {
    EXPECT_FALSE(run.Finished);
    EXPECT_EQ(run.Message, "Could not write header for output file #0 (incorrect codec parameters ?)");
    EXPECT_TRUE(Log.Contains("PSP mode need one video and one audio stream"));
    EXPECT_FALSE(std::filesystem::exists(out));
    return;
  }
  ASSERT_TRUE(run.Finished) << run.Message;
  EXPECT_FALSE(run.ErrorOccurred) << run.Message;
  EXPECT_EQ(zvtest::DecodeErrors(out), "");

  const zvtest::TProbe in = zvtest::Probe(source), probe = zvtest::Probe(out);
  const double duration = in.Duration();
  const auto audio = probe.Stream("audio");
  ASSERT_FALSE(audio.empty());
  const bool copied = !*t.AudioCodec;
  const std::string codecs = std::string("|") + (copied ? s.AudioCodec : t.AudioCodec) + "|";
  EXPECT_NE(codecs.find("|" + audio.at("codec_name") + "|"), std::string::npos) << audio.at("codec_name");
  EXPECT_EQ(std::stoi(audio.at("sample_rate")), copied ? s.SampleRate : t.SampleRate);
  EXPECT_EQ(std::stoi(audio.at("channels")), t.Channels);
  const int sampleRate = copied ? s.SampleRate : t.SampleRate;
  EXPECT_NEAR(LongestStream(probe), duration, 1 / 25.0 + static_cast<double>(t.AudioFrame) / sampleRate);
  const double audioBytes = (copied ? s.AudioKbps : t.AudioKbps) * 1000 / 8.0 * duration;
  EXPECT_NEAR(static_cast<double>(zvtest::StreamBytes(out, "a")), audioBytes, 0.15 * audioBytes);

  const auto video = probe.Stream("video");
  if (!*t.VideoCodec) {
    EXPECT_TRUE(video.empty()) << video.at("codec_name");
    return;
  }
  if (!s.HasVideo) {
    EXPECT_TRUE(video.empty());
    return;
  }
  ASSERT_FALSE(video.empty());
  EXPECT_EQ(video.at("codec_name"), t.VideoCodec);
  EXPECT_EQ(std::stoi(video.at("width")), t.Width);
  EXPECT_EQ(std::stoi(video.at("height")), t.Height);
  EXPECT_EQ(video.at("r_frame_rate"), t.Rate);
  const double videoBytes = static_cast<double>(zvtest::StreamBytes(out, "v"));
  if (t.VideoSizeFromPeer) {
    const std::string peer = dir / (std::string("peer.") + t.Extension);
    ASSERT_EQ(PeerConversion(source, t.Text, peer), "");
    const double peerBytes = static_cast<double>(zvtest::StreamBytes(peer, "v"));
    EXPECT_NEAR(videoBytes, peerBytes, 0.05 * peerBytes);
  } else {
    const double expected = t.VideoKbps * 1000 / 8.0 * duration;
    EXPECT_NEAR(videoBytes, expected, 0.15 * expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Catalogue, ProfileTextTest, ::testing::Combine(::testing::ValuesIn(Texts), ::testing::ValuesIn(Sources)),
                         [](const ::testing::TestParamInfo<ProfileTextTest::ParamType>& AInfo) {
                           return std::string(std::get<0>(AInfo.param).Name) + "_" + std::get<1>(AInfo.param).Name;
                         });

}  // namespace
