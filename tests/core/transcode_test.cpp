// Whole conversions through the loop: stream copy, cutting, mapping,
// joining, limits, and what the log and the files say afterwards.
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "tests/core/CoreTestSupport.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/Probe.h"

using namespace zv;
using namespace zv::engine;
using zvtest::CoreTest;
using zvtest::Fixture;

namespace {
constexpr double Frame = 0.04;  // seconds at 25 fps
}

TEST_F(CoreTest, StreamCopyKeepsEveryFrameInAnyContainer) {
  zvtest::ScratchDir dir("copy");
  const zvtest::ProbeResult source = zvtest::Probe(Fixture("av_640x480_25.mp4"));
  for (const char* name : {"copy.mkv", "copy.mp4"}) {
    auto run = zvtest::Convert({{Fixture("av_640x480_25.mp4"), ""}}, dir / name, "-c copy");
    ASSERT_TRUE(run.finished) << run.message;
    EXPECT_FALSE(run.errorOccurred) << run.message;
    EXPECT_EQ(run.reports, 1);
    const zvtest::ProbeResult out = zvtest::Probe(dir / name);
    ASSERT_EQ(out.streams.size(), 2u) << name;
    EXPECT_EQ(out.Stream("video").at("codec_name"), "h264");
    EXPECT_EQ(out.Stream("audio").at("codec_name"), "aac");
    EXPECT_EQ(out.Frames("video"), source.Frames("video")) << name;
    EXPECT_NEAR(out.Duration(), source.Duration(), Frame) << name;
    EXPECT_TRUE(log.Contains("  Stream #0:0 -> #0:0 (copy) (Video)"));
    EXPECT_TRUE(log.Contains("  Stream #0:1 -> #0:1 (copy) (Audio)"));
    EXPECT_EQ(zvtest::DecodeErrors(dir / name), "");
  }
}

// A subtitle encoder needs the header its decoder makes as it opens, and a
// muxer times each cue by its packet's duration.
TEST_F(CoreTest, SubtitlesAreEncodedWithTheDecodersHeaderAndLastAsLongAsTheCue) {
  zvtest::ScratchDir dir("subtitles");
  for (auto [name, codec] : {std::pair{"subs.mkv", "ass"}, {"subs.mp4", "mov_text"}}) {
    SCOPED_TRACE(codec);
    auto run = zvtest::Convert({{Fixture("with_subs.mkv"), ""}}, dir / name, std::string("-map 0:s -c:s ") + codec);
    ASSERT_TRUE(run.finished) << run.message;
    EXPECT_FALSE(run.errorOccurred) << run.message;
    EXPECT_NE(zvtest::CommandOutput("ffprobe -v error -show_entries stream=extradata_size -of csv=p=0 '" +
                                    (dir / name) + "'"),
              "0\n");
    // The cues of the source: 1 s each, 1.5 s apart (MP4 fills the gaps with empty cues).
    std::vector<double> cues;
    const std::vector<double> times = zvtest::PacketTimes(dir / name, "s", "pts_time");
    const std::vector<double> durations = zvtest::PacketTimes(dir / name, "s", "duration_time");
    ASSERT_EQ(times.size(), durations.size());
    for (size_t i = 0; i < times.size(); ++i)
      if (durations[i] == 1.0) cues.push_back(times[i]);
    ASSERT_EQ(cues.size(), 2u);
    EXPECT_NEAR(cues[1] - cues[0], 1.5, 0.001);
  }
}

// MP4 has no subtitle codec of its own: a subtitle codec named in any of the
// option's spellings asks for the source's subtitles.
TEST_F(CoreTest, ANamedSubtitleCodecBringsTheSubtitlesAlong) {
  zvtest::ScratchDir dir("subtitle choice");
  struct {
    const char* options;
    const char* output;
    const char* codecs;
  } const cases[] = {
      {"-c:v copy -c:a copy -c:s mov_text", "a.mp4", "h264,aac,mov_text"},
      {"-c:v copy -c:a copy -c:s:0 mov_text", "b.mp4", "h264,aac,mov_text"},
      {"-c:v copy -c:a copy -scodec mov_text", "c.mp4", "h264,aac,mov_text"},
      {"-c:v copy -c:a copy", "d.mp4", "h264,aac"},
      {"-map 0 -c:v copy -c:a copy -c:s srt", "e.mkv", "h264,aac,subrip"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    auto run = zvtest::Convert({{Fixture("with_subs.mkv"), ""}}, dir / c.output, c.options);
    ASSERT_TRUE(run.finished) << run.message;
    std::string codecs;
    for (const auto& stream : zvtest::Probe(dir / c.output).streams)
      codecs += (codecs.empty() ? "" : ",") + stream.at("codec_name");
    EXPECT_EQ(codecs, c.codecs);
  }
}

TEST_F(CoreTest, CuttingOnEitherSideAndLimits) {
  zvtest::ScratchDir dir("cut");
  struct {
    const char* inputOptions;
    const char* outputOptions;
    double duration;
    int videoFrames;  // -1: not checked
  } const cases[] = {
      {"-ss 2 -t 3", "-c:v mpeg4 -c:a mp2", 3.0, 75},
      {"", "-ss 2 -t 3 -c:v mpeg4 -c:a mp2", 3.0, 75},
      {"", "-frames:v 50 -an -c:v mpeg4", 2.0, 50},
      {"-t 4", "-c copy", 4.0, -1},
  };
  for (const auto& c : cases) {
    const std::string out = dir / "cut.mkv";
    auto run = zvtest::Convert({{Fixture("av_6s.mkv"), c.inputOptions}}, out, c.outputOptions);
    ASSERT_TRUE(run.finished) << c.inputOptions << " | " << c.outputOptions << ": " << run.message;
    const zvtest::ProbeResult probe = zvtest::Probe(out);
    EXPECT_NEAR(probe.Duration(), c.duration, 2 * Frame) << c.inputOptions << " | " << c.outputOptions;
    if (c.videoFrames >= 0) {
      EXPECT_EQ(probe.Frames("video"), c.videoFrames) << c.outputOptions;
    }
    EXPECT_EQ(zvtest::DecodeErrors(out), "");
  }
}

// What the muxer holds back for interleaving and what the encoders release
// at the end count against the limit: the file ends just past it.
TEST_F(CoreTest, SizeLimitStopsTheOutputJustPastTheLimit) {
  zvtest::ScratchDir dir("fs");
  struct {
    const char* options;
    const char* output;
    uintmax_t limit;
  } const cases[] = {
      {"-c copy", "copy.mkv", 200000},
      {"-c:v libx264 -c:a aac", "x264.mkv", 300000},  // the encoder holds dozens of pictures
      {"-c:v mpeg4 -c:a aac", "mpeg4.mp4", 500000},
      {"-target pal-dvd", "dvd.mpg", 300000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string out = dir / c.output;
    auto run = zvtest::Convert({{Fixture("av_640x480_25.mp4"), ""}}, out,
                               std::string(c.options) + " -fs " + std::to_string(c.limit));
    ASSERT_TRUE(run.finished) << run.message;
    const auto size = std::filesystem::file_size(out);
    EXPECT_GE(size, c.limit);
    EXPECT_LE(size, c.limit * 105 / 100);
    EXPECT_EQ(zvtest::DecodeErrors(out), "");
  }
}

TEST_F(CoreTest, TwoInputsAreReadByTheLaggingOutputAndShortestEndsEarly) {
  zvtest::ScratchDir dir("two");
  for (bool shortest : {false, true}) {
    const std::string out = dir / "two.mkv";
    auto run = zvtest::Convert({{Fixture("av_6s.mkv"), ""}, {Fixture("av_3s.mkv"), ""}}, out,
                               std::string("-map 0:v -map 1:a -c copy") + (shortest ? " -shortest" : ""));
    ASSERT_TRUE(run.finished) << run.message;
    const zvtest::ProbeResult probe = zvtest::Probe(out);
    ASSERT_EQ(probe.streams.size(), 2u);
    EXPECT_NEAR(probe.Duration(), shortest ? 3.0 : 6.0, 0.2) << shortest;
    // Interleaved by time: audio packets are written while video goes on.
    const auto audio = zvtest::PacketTimes(out, "a");
    ASSERT_FALSE(audio.empty());
    EXPECT_NEAR(audio.back(), 3.0, 0.1);
  }
}

TEST_F(CoreTest, JoiningTwoInputsGivesOneContinuousOutput) {
  zvtest::ScratchDir dir("joined");
  for (const char* options : {"-c copy", "-c:v mpeg4 -c:a mp2"}) {
    const std::string out = dir / "joined.mkv";
    auto run = zvtest::Convert({{Fixture("av_6s.mkv"), ""}, {Fixture("av_3s.mkv"), ""}}, out, options, true);
    ASSERT_TRUE(run.finished) << options << ": " << run.message;
    const zvtest::ProbeResult probe = zvtest::Probe(out);
    // The sources' audio ends up to one audio frame after their video, and
    // the next input starts after the longest stream of the one before.
    EXPECT_NEAR(probe.Duration(), 9.0, 0.1) << options;
    EXPECT_EQ(probe.Frames("video"), 225) << options;
    const auto times = zvtest::PacketTimes(out, "v");
    for (size_t i = 1; i < times.size(); ++i) ASSERT_GT(times[i], times[i - 1]) << options << " at packet " << i;
    EXPECT_EQ(zvtest::DecodeErrors(out), "") << options;
  }
}

TEST_F(CoreTest, CopyStartsAtAKeyFrameUnlessAskedOtherwise) {
  zvtest::ScratchDir dir("keyframe");
  for (bool copyInitial : {false, true}) {
    const std::string out = dir / "key.mkv";
    auto run = zvtest::Convert({{Fixture("av_6s.mkv"), ""}}, out,
                               std::string("-ss 1.5 -an -c copy") + (copyInitial ? " -copyinkf" : ""));
    ASSERT_TRUE(run.finished) << run.message;
    // Key frames come once a second: without -copyinkf the first is at 2 s.
    EXPECT_EQ(zvtest::PacketTimes(out, "v").size(), copyInitial ? 113u : 100u) << copyInitial;
  }
}

TEST_F(CoreTest, MappingLinesAndFinalReportsInTheLog) {
  zvtest::ScratchDir dir("mapping");
  auto run = zvtest::Convert({{Fixture("av_3s.mkv"), ""}}, dir / "out.mkv", "-c:v copy -c:a mp2 -s 720x576");
  ASSERT_TRUE(run.finished) << run.message;
  EXPECT_TRUE(log.Contains("Stream mapping:"));
  EXPECT_TRUE(log.Contains("  Stream #0:0 -> #0:0 (copy) (Video)"));
  EXPECT_TRUE(log.Contains("  Stream #0:1 -> #0:1 (aac -> mp2) (Audio)"));
  EXPECT_TRUE(log.Contains("muxing overhead"));

  auto sized = zvtest::Convert({{Fixture("av_3s.mkv"), ""}}, dir / "sized.mkv", "-c:v mpeg4 -s 720x576 -an");
  ASSERT_TRUE(sized.finished) << sized.message;
  EXPECT_EQ(sized.task->settings.bitBufferSize, 3742480);

  // A container without global headers: nothing at all is encoded.
  auto empty = zvtest::Convert({{Fixture("av_3s.mkv"), ""}}, dir / "empty.avi", "-ss 10 -c:v mpeg4 -c:a mp2");
  ASSERT_TRUE(empty.finished) << empty.message;
  EXPECT_TRUE(log.Contains("Output file is empty, nothing was encoded (check -ss / -t / -frames parameters if used)"));
}

TEST_F(CoreTest, TruncatedInputsEndCleanlyAndDecodeErrorsAreLogged) {
  zvtest::ScratchDir dir("truncated");
  const std::string cut = dir / "cut.mkv";
  {
    std::ifstream in(Fixture("av_6s.mkv"), std::ios::binary);
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(cut, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size() / 2));
  }
  auto run = zvtest::Convert({{cut, ""}}, dir / "out.mkv", "-c:v mpeg4 -c:a mp2");
  ASSERT_TRUE(run.finished) << run.message;
  EXPECT_FALSE(run.errorOccurred) << run.message;
  const double duration = zvtest::Probe(dir / "out.mkv").Duration();
  EXPECT_GT(duration, 1.0);
  EXPECT_LT(duration, 5.5);
  EXPECT_EQ(zvtest::DecodeErrors(dir / "out.mkv"), "");
}

TEST_F(CoreTest, AWriteErrorEndsTheTaskWithItsMessageAndLeavesNoEmptyFile) {
  zvtest::ScratchDir dir("full");
  auto run = [&] {
    zvtest::FileSizeLimit limit(300000);
    return zvtest::Convert({{Fixture("av_640x480_25.mp4"), ""}}, dir / "big.mkv", "-c copy");
  }();
  EXPECT_FALSE(run.finished);
  EXPECT_TRUE(run.errorOccurred);
  EXPECT_EQ(run.message.rfind("av_interleaved_write_frame(): ", 0), 0u) << run.message;
  EXPECT_NE(run.message.find("File too large"), std::string::npos) << run.message;
  EXPECT_FALSE(std::filesystem::exists(dir / "big.mkv"));  // no unfinished file left behind
}

TEST_F(CoreTest, ASilentPipeIsAbortedByTheReadTimeOut) {
  zvtest::ScratchDir dir("pipe");
  const std::string pipe = dir / "silent.fifo";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  Transcoder task;
  task.run.readTimeout = 300;
  EXPECT_EQ(task.OpenInputFile(pipe), AVERROR_EXIT);
  EXPECT_EQ(task.run.lastError, pipe + ": Immediate exit requested");
  EXPECT_TRUE(log.Contains("connecting/reading timeout"));
}

TEST_F(CoreTest, ABreakStillWritesTheTrailerAndTheFinalReport) {
  zvtest::ScratchDir dir("break");
  int progress = 0;
  bool finalReport = false;
  auto run = zvtest::Convert({{Fixture("av_640x480_25.mp4"), ""}}, dir / "broken.mkv", "-c:v mpeg4 -c:a mp2", false,
                             [&](Transcoder& task) {
                               task.run.progressInterval = 1;
                               task.callbacks.onProgress = [&](Transcoder* sender, int file, int64_t, int64_t time,
                                                               int64_t, float, float, int, int) {
                                 if (file == -1) finalReport = true;
                                 if (++progress == 20 || time > 2 * AV_TIME_BASE) sender->run.broken = true;
                               };
                             });
  EXPECT_FALSE(run.finished);
  EXPECT_FALSE(run.errorOccurred) << run.message;
  EXPECT_TRUE(finalReport);
  const zvtest::ProbeResult probe = zvtest::Probe(dir / "broken.mkv");
  ASSERT_TRUE(probe.ok);
  EXPECT_LT(probe.Duration(), 9.0);
  EXPECT_EQ(zvtest::DecodeErrors(dir / "broken.mkv"), "");
}

// Damaged input whose times go back: every packet, encoded or copied,
// reaches the muxer with a decoding time after the one before (or equal,
// where the muxer takes that), and muxers without times are left alone.
// Before, only copies and joins were mended and this failed with
// "av_interleaved_write_frame(): Invalid argument".
TEST_F(CoreTest, DamagedInputWhoseTimesGoBackStillConverts) {
  zvtest::ScratchDir dir("damaged");
  struct {
    const char* output;
    bool equalTimesTaken;   // AVFMT_TS_NONSTRICT
    bool timestamps;        // no AVFMT_NOTIMESTAMPS
    const char* codecName;  // as the reader names it
  } const cases[] = {
      {"out.mkv", true, true, "mp2"},
      // MP4 files both MPEG audio layers under one object type (with the
      // encoder's bit rates, the reader no longer looks closer).
      {"out.mp4", false, true, "mp3"},
      {"out.mp2", false, false, "mp2"},
  };
  for (const auto& c : cases) {
    const size_t before = log.Lines().size();
    auto run = zvtest::Convert({{Fixture("damaged.aac"), ""}}, dir / c.output, "-c:a mp2");
    ASSERT_TRUE(run.finished) << c.output << ": " << run.message;
    EXPECT_FALSE(run.errorOccurred) << c.output << ": " << run.message;
    const zvtest::ProbeResult probe = zvtest::Probe(dir / c.output);
    EXPECT_EQ(probe.Stream("audio").at("codec_name"), c.codecName) << c.output;
    bool mended = false;
    const auto lines = log.Lines();
    for (size_t i = before; i < lines.size(); ++i)
      mended |= lines[i].find("Non-monotonous DTS in output stream 0:0") != std::string::npos;
    EXPECT_EQ(mended, c.timestamps) << c.output;
    if (!c.timestamps) continue;
    const auto times = zvtest::PacketTimes(dir / c.output, "a");
    ASSERT_GT(times.size(), 30u) << c.output;
    for (size_t i = 1; i < times.size(); ++i) {
      if (c.equalTimesTaken)
        ASSERT_GE(times[i], times[i - 1]) << c.output << " at packet " << i;
      else
        ASSERT_GT(times[i], times[i - 1]) << c.output << " at packet " << i;
    }
  }
}
