// The audio path through whole conversions: volume on packed and planar
// samples, channel and rate conversion, channel maps, fixed-size encoder
// frames and audio sync against a late input.
#include <cmath>
#include <cstdlib>

#include "tests/core/CoreTestSupport.h"
#include "tests/support/Probe.h"

using namespace zv;
using namespace zv::engine;
using zvtest::CoreTest;
using zvtest::Fixture;

namespace {

// Least-squares factor between two sample runs (b ~ factor x a).
double ScaleBetween(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  double ab = 0, aa = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    ab += static_cast<double>(a[i]) * b[i];
    aa += static_cast<double>(a[i]) * a[i];
  }
  return aa > 0 ? ab / aa : 0;
}

// Shows the lines the audio path logs only at the verbose level.
class VerboseLog {
 public:
  VerboseLog() : saved_(EngineLogger().LogLevel()) { EngineLogger().SetLogLevel(LogLevel::Verbose); }
  ~VerboseLog() { EngineLogger().SetLogLevel(saved_); }

 private:
  LogLevel saved_;
};

}  // namespace

TEST_F(CoreTest, Volume512OnSixteenBitSamplesDoublesAndClips) {
  zvtest::ScratchDir dir("vol512");
  const std::string out = dir / "loud.wav";
  auto run = zvtest::Convert({{Fixture("tone_s16.wav"), ""}}, out, "-vol 512 -c:a pcm_s16le");
  ASSERT_TRUE(run.finished) << run.message;
  const auto source = zvtest::DecodedSamples(Fixture("tone_s16.wav"));
  const auto loud = zvtest::DecodedSamples(out);
  ASSERT_EQ(loud.size(), source.size());
  int clipped = 0;
  for (size_t i = 0; i < source.size(); ++i) {
    const int expected = std::clamp(2 * source[i], -32768, 32767);
    ASSERT_EQ(loud[i], expected) << "sample " << i;
    if (expected != 2 * source[i]) ++clipped;
  }
  EXPECT_GT(clipped, 1000);  // the left channel peaks at 0.75 of full scale
}

// Decoders hand out packed and planar samples; the volume works on both.
TEST_F(CoreTest, VolumeScalesPackedAndPlanarSamples) {
  zvtest::ScratchDir dir("volume");
  struct {
    const char* source;
    const char* format;  // what the decoder gives
  } const cases[] = {
      {"tone_s16.wav", "s16"},
      {"interlaced_2997.mpg", "s16p"},
      {"av_3s.mkv", "fltp"},
  };
  for (const auto& c : cases) {
    const std::string unity = dir / "unity.wav", quiet = dir / "quiet.wav";
    auto first = zvtest::Convert({{Fixture(c.source), ""}}, unity, "-vn -c:a pcm_s16le");
    auto second = zvtest::Convert({{Fixture(c.source), ""}}, quiet, "-vn -vol 64 -c:a pcm_s16le");
    ASSERT_TRUE(first.finished && second.finished) << c.source << ": " << first.message << second.message;
    EXPECT_EQ(zvtest::Probe(Fixture(c.source)).Stream("audio").at("sample_fmt"), c.format) << c.source;
    EXPECT_NEAR(ScaleBetween(zvtest::DecodedSamples(unity), zvtest::DecodedSamples(quiet)), 0.25, 0.01) << c.source;
    EXPECT_FALSE(log.Contains("Audio volume adjustment on sample format")) << c.source;
  }
}

TEST_F(CoreTest, ChannelsRatesAndFixedEncoderFrames) {
  zvtest::ScratchDir dir("audio_formats");
  struct {
    const char* name;
    const char* source;
    const char* options;
    const char* codec;
    int rate, channels;
    double duration;
    int frameSize;  // samples per packet, 0: not checked
  } const cases[] = {
      {"6 to 2 channels", "two_by_two.mkv", "-map 0:a:1 -ac 2 -c:a aac", "aac", 48000, 2, 3.0, 1024},
      {"44.1 to 48 kHz", "av_3s.mkv", "-vn -ar 48000 -c:a pcm_s16le", "pcm_s16le", 48000, 2, 3.0, 0},
      {"mp2 takes 1152 samples", "av_3s.mkv", "-vn -c:a mp2", "mp2", 44100, 2, 3.0, 1152},
      {"stereo to mono mp2 at 48 kHz", "av_3s.mkv", "-vn -ac 1 -ar 48000 -c:a mp2", "mp2", 48000, 1, 3.0, 1152},
      // (The times follow the source's, which leave a small gap at the change.)
      {"rate changing in the stream", "rate_change.mp3", "-ar 44100 -c:a mp2", "mp2", 44100, 2, 2.05, 0},
  };
  for (const auto& c : cases) {
    const std::string out = dir / "out.mkv";
    auto run = zvtest::Convert({{Fixture(c.source), ""}}, out, c.options);
    ASSERT_TRUE(run.finished) << c.name << ": " << run.message;
    const zvtest::ProbeResult probe = zvtest::Probe(out);
    const auto audio = probe.Stream("audio");
    ASSERT_FALSE(audio.empty()) << c.name;
    EXPECT_EQ(audio.at("codec_name"), c.codec) << c.name;
    EXPECT_EQ(std::stoi(audio.at("sample_rate")), c.rate) << c.name;
    EXPECT_EQ(std::stoi(audio.at("channels")), c.channels) << c.name;
    EXPECT_NEAR(probe.Duration(), c.duration, 0.06) << c.name;
    EXPECT_EQ(zvtest::DecodeErrors(out), "") << c.name;
    if (std::string(c.source) == "rate_change.mp3") {
      EXPECT_TRUE(
          log.Contains("Input stream #0:0 frame changed from rate:44100 fmt:fltp ch:2 to rate:48000 fmt:fltp ch:2"));
    }
    if (c.frameSize) {
      // Every packet but the last holds one whole encoder frame.
      const auto times = zvtest::PacketTimes(out, "a", "pts_time");
      ASSERT_GT(times.size(), 10u) << c.name;
      // (The container keeps times in milliseconds.)
      const double frame = static_cast<double>(c.frameSize) / c.rate;
      for (size_t i = 1; i + 1 < times.size(); ++i)
        ASSERT_NEAR(times[i] - times[i - 1], frame, 0.0015) << c.name << " at " << i;
      EXPECT_NEAR((times[times.size() - 2] - times[0]) / static_cast<double>(times.size() - 2), frame, 0.0001)
          << c.name;
    }
  }
}

// The resampler's last samples reach the file, and the packets' times come
// from the samples produced: no gap or overlap at the resampler's delay or
// from the source's millisecond times.
TEST_F(CoreTest, ResampledAudioKeepsEverySampleOnAnUnbrokenTimeline) {
  zvtest::ScratchDir dir("resampled");
  struct {
    const char* source;
    const char* options;
    const char* output;
    int rate;
    int frameSize;  // samples per packet, 0: the sample count is checked
  } const cases[] = {
      {"tone_s16.wav", "-ar 32000 -c:a pcm_s16le", "a.wav", 32000, 0},
      {"av_3s.mkv", "-vn -ar 48000 -c:a pcm_s16le", "b.wav", 48000, 0},
      {"av_3s.mkv", "-vn -ac 1 -ar 8000 -c:a pcm_s16le", "c.wav", 8000, 0},
      {"av_3s.mkv", "-vn -c:a mp2", "d.mpg", 44100, 1152},
      {"av_3s.mkv", "-vn -ar 48000 -c:a mp2", "e.mpg", 48000, 1152},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + c.options);
    const std::string out = dir / c.output;
    auto run = zvtest::Convert({{Fixture(c.source), ""}}, out, c.options);
    ASSERT_TRUE(run.finished) << run.message;
    if (c.frameSize == 0) {
      const auto source = zvtest::Probe(Fixture(c.source)).Stream("audio");
      const double sourceFrames =
          static_cast<double>(zvtest::DecodedSamples(Fixture(c.source)).size()) / std::stoi(source.at("channels"));
      const double frames = static_cast<double>(zvtest::DecodedSamples(out).size()) /
                            std::stoi(zvtest::Probe(out).Stream("audio").at("channels"));
      EXPECT_NEAR(frames, sourceFrames * c.rate / std::stoi(source.at("sample_rate")), 2);
    } else {
      // 90 kHz times: each packet starts where the one before ended.
      const auto times = zvtest::PacketTimes(out, "a", "pts_time");
      ASSERT_GT(times.size(), 10u);
      for (size_t i = 1; i < times.size(); ++i)
        ASSERT_NEAR(times[i] - times[0], static_cast<double>(i) * c.frameSize / c.rate, 1.5 / 90000) << "packet " << i;
    }
  }
}

// DV muxes one audio block per picture: a gap of a few samples stops it.
TEST_F(CoreTest, DvTargetsFromA44kHzSourceWithMillisecondTimes) {
  zvtest::ScratchDir dir("dv");
  for (const char* target : {"ntsc-dv", "pal-dv50"}) {
    SCOPED_TRACE(target);
    const std::string out = dir / (std::string(target) + ".dv");
    auto run = zvtest::Convert({{Fixture("av_3s.mkv"), ""}}, out, std::string("-target ") + target);
    ASSERT_TRUE(run.finished) << run.message;
    const zvtest::ProbeResult probe = zvtest::Probe(out);
    EXPECT_NEAR(probe.Duration(), 3.0, 0.1);
    EXPECT_EQ(probe.Frames("audio"), probe.Frames("video"));
  }
}

TEST_F(CoreTest, MappedChannelsAndASilentOne) {
  zvtest::ScratchDir dir("map_channel");
  const std::string out = dir / "mapped.wav";
  // Output channel 0 takes the source's right channel, channel 1 is silent.
  auto run = zvtest::Convert({{Fixture("tone_s16.wav"), ""}}, out, "-map_channel 0.0.1 -map_channel -1 -c:a pcm_s16le");
  ASSERT_TRUE(run.finished) << run.message;
  EXPECT_TRUE(log.Contains("  Stream #0:0 -> #0:0 [ch: 1 M] (pcm_s16le -> pcm_s16le) (Audio)"));
  const auto source = zvtest::DecodedSamples(Fixture("tone_s16.wav"));
  const auto mapped = zvtest::DecodedSamples(out);
  ASSERT_EQ(mapped.size(), source.size());
  for (size_t i = 0; i + 1 < source.size(); i += 2) {
    ASSERT_NEAR(mapped[i], source[i + 1], 1) << "frame " << i / 2;
    ASSERT_EQ(mapped[i + 1], 0) << "frame " << i / 2;
  }

  // Mapped and resampled: no samples go missing between frames.
  const std::string resampled = dir / "resampled.wav";
  auto again = zvtest::Convert({{Fixture("tone_s16.wav"), ""}}, resampled,
                               "-map_channel 0.0.1 -map_channel 0.0.0 -ar 48000 -c:a pcm_s16le");
  ASSERT_TRUE(again.finished) << again.message;
  EXPECT_NEAR(static_cast<double>(zvtest::DecodedSamples(resampled).size()), 2 * 48000.0, 2 * 48.0);
}

// The audio input starts 0.5 s after the video: with audio sync the gap is
// filled with silence, without it the audio simply starts later.
TEST_F(CoreTest, AudioSyncFillsALateStartWithSilence) {
  zvtest::ScratchDir dir("async");
  VerboseLog verbose;
  for (int method : {0, 1}) {
    const std::string out = dir / "late.mkv";
    zvtest::LogCapture log;
    auto run = zvtest::Convert({{Fixture("av_3s.mkv"), ""}, {Fixture("av_3s.mkv"), "-itsoffset 0.5"}}, out,
                               "-map 0:v -map 1:a -async " + std::to_string(method) + " -c:v mpeg4 -c:a pcm_s16le");
    ASSERT_TRUE(run.finished) << run.message;
    int added = 0;
    for (const std::string& line : log.Lines())
      if (std::sscanf(line.c_str(), "adding %d audio samples of silence", &added) == 1) break;
    const auto audio = zvtest::Probe(out).Stream("audio");
    if (method == 0) {
      EXPECT_EQ(added, 0);
      EXPECT_NEAR(std::stod(audio.at("start_time")), 0.5, 0.03);
      continue;
    }
    EXPECT_NEAR(added, 22050, 1200);
    EXPECT_NEAR(std::stod(audio.at("start_time")), 0.0, 0.001);
    const auto samples = zvtest::DecodedSamples(out);
    ASSERT_GT(samples.size(), 2u * 44100);
    for (int i = 0; i < 2 * 20000; ++i) ASSERT_EQ(samples[i], 0) << "sample " << i;
    int loud = 0;
    for (int i = 2 * 24000; i < 2 * 44100; ++i) loud += std::abs(samples[i]) > 100;
    EXPECT_GT(loud, 20000);
  }
}

// Decoders may give planar samples; the hook always sees them interleaved,
// in the packed format of the same family, and what it changes is kept.
TEST_F(CoreTest, AudioHookGetsInterleavedSamplesAndMayChangeThem) {
  zvtest::ScratchDir dir("audio_hook");
  struct {
    const char* source;
    AVSampleFormat format;  // what the hook is told
  } const cases[] = {
      {"tone_s16.wav", AV_SAMPLE_FMT_S16},
      {"av_3s.mkv", AV_SAMPLE_FMT_FLT},
  };
  for (const auto& c : cases) {
    const std::string out = dir / "hooked.wav";
    int calls = 0;
    bool sizesRight = true;
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;
    auto run = zvtest::Convert({{Fixture(c.source), ""}}, out, "-vn -c:a pcm_s16le", false, [&](Transcoder& task) {
      task.callbacks.onAudioHook = [&](Transcoder*, uint8_t* samples, int64_t, int size, int rate, int channels,
                                       AVSampleFormat givenFormat) {
        ++calls;
        format = givenFormat;
        const int bytes = ff::av_get_bytes_per_sample(givenFormat);
        sizesRight = sizesRight && rate == 44100 && channels == 2 && size % (bytes * channels) == 0;
        // Silence the right channel.
        for (int offset = bytes; offset < size; offset += 2 * bytes) std::fill_n(samples + offset, bytes, 0);
      };
    });
    ASSERT_TRUE(run.finished) << c.source << ": " << run.message;
    EXPECT_GT(calls, 10) << c.source;
    EXPECT_TRUE(sizesRight) << c.source;
    EXPECT_EQ(format, c.format) << c.source;
    const auto samples = zvtest::DecodedSamples(out);
    ASSERT_GT(samples.size(), 44100u) << c.source;
    int left = 0, right = 0;
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
      left += std::abs(samples[i]) > 100;
      right += samples[i + 1] != 0;
    }
    EXPECT_GT(left, 10000) << c.source;
    EXPECT_EQ(right, 0) << c.source;
  }
}

// A joined input encodes through the first input's encoder: its own frames
// decide whether they need resampling, not the first input's set-up.
TEST_F(CoreTest, JoinedAudioOfAnotherRateAndLayoutIsResampled) {
  zvtest::ScratchDir dir("joinresample");
  const std::string out = dir / "joined.mp3";
  // Stereo 44.1 kHz, then mono 8 kHz of the same sample format.
  auto run = zvtest::Convert({{Fixture("audio.mp3"), ""}, {Fixture("audio_30s.mp3"), ""}}, out,
                             "-c:a libmp3lame -ac 2 -ar 44100", true);
  ASSERT_TRUE(run.finished) << run.message;
  const zvtest::ProbeResult probe = zvtest::Probe(out);
  EXPECT_NEAR(probe.Duration(), zvtest::Probe(Fixture("audio.mp3")).Duration() + 30.0, 0.3);
  EXPECT_EQ(zvtest::DecodeErrors(out), "");
}

// Three channels throughout, but the third is the low frequencies for 1 s
// and the centre after it: a resampler kept from the first layout would go
// on dropping that channel in the stereo mix, as it rightly does for the
// low frequencies.
TEST_F(CoreTest, AChangeOfLayoutWithTheSameChannelCountRebuildsTheResampler) {
  zvtest::ScratchDir dir("layout_change");
  const std::string out = dir / "stereo.wav";
  auto run = zvtest::Convert({{Fixture("layout_change.ac3"), ""}}, out, "-ac 2 -c:a pcm_s16le");
  ASSERT_TRUE(run.finished) << run.message;
  EXPECT_TRUE(
      log.Contains("frame changed from rate:48000 fmt:fltp ch:3 to rate:48000 fmt:fltp ch:3, layout 2.1 to 3.0"));
  const auto samples = zvtest::DecodedSamples(out);
  ASSERT_NEAR(samples.size() / 2 / 48000.0, 2.0, 0.1);
  // Root mean square of the left channel between two times (seconds).
  auto level = [&](double from, double to) {
    double sum = 0;
    const size_t first = static_cast<size_t>(from * 48000), last = static_cast<size_t>(to * 48000);
    for (size_t i = first; i < last; ++i) sum += static_cast<double>(samples[2 * i]) * samples[2 * i];
    return std::sqrt(sum / static_cast<double>(last - first));
  };
  EXPECT_LT(level(0.1, 0.9), 50);
  EXPECT_GT(level(1.1, 1.9), 3000);  // the centre at half scale, mixed in at -3 dB
}
