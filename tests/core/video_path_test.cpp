// The video path through whole conversions: frame-rate sync (drop and
// duplicate), frame limits, forced key frames, library filters, the
// engine's own rotate filter between them, filter errors, and output that
// does not depend on the decoder's threads.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/core/CoreTestSupport.h"
#include "tests/support/Probe.h"

using namespace zv;
using namespace zv::engine;
using zvtest::CoreTest;
using zvtest::Fixture;

namespace {

class VerboseLog {
 public:
  VerboseLog() : saved_(EngineLogger().LogLevel()) { EngineLogger().SetLogLevel(LogLevel::Verbose); }
  ~VerboseLog() { EngineLogger().SetLogLevel(saved_); }

 private:
  LogLevel saved_;
};

int CountLines(zvtest::LogCapture& log, const std::string& text) {
  int count = 0;
  for (const std::string& line : log.Lines()) count += line.find(text) != std::string::npos;
  return count;
}

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

// The decoder's thread count is the engine's choice: however many it runs,
// x264 with its threads fixed codes the same file.
TEST_F(CoreTest, TheDecodersThreadsNeverChangeTheOutput) {
  zvtest::ScratchDir dir("decoder_threads");
  std::string first;
  for (const char* decoderOptions : {"", "-threads 1", "-threads 5"}) {
    SCOPED_TRACE(decoderOptions);
    const std::string out = dir / "out.mp4";
    auto run = zvtest::Convert({{Fixture("bframes.mp4"), decoderOptions}}, out, "-c:v libx264 -threads 2 -an");
    ASSERT_TRUE(run.finished) << run.message;
    const std::string bytes = FileBytes(out);
    ASSERT_FALSE(bytes.empty());
    if (first.empty()) first = bytes;
    EXPECT_TRUE(bytes == first);
  }
}

TEST_F(CoreTest, ConstantRateOutputDropsAndDuplicates) {
  zvtest::ScratchDir dir("vsync");
  VerboseLog verbose;
  {
    // 90 pictures at 29.97 into 25 per second: about one in six goes.
    const std::string out = dir / "pal.avi";
    auto run = zvtest::Convert({{Fixture("interlaced_2997.mpg"), ""}}, out, "-an -r 25 -c:v mpeg4");
    ASSERT_TRUE(run.finished) << run.message;
    const int drops = CountLines(log, "*** drop!");
    EXPECT_GE(drops, 12);
    EXPECT_LE(drops, 16);
    EXPECT_EQ(run.task->stats.nbFramesDrop, drops);
    EXPECT_EQ(zvtest::Probe(out).Frames("video"), 90 - drops);
  }
  {
    // A gap of five pictures in a variable-rate source: a constant-rate
    // muxer gets the picture before the gap again.
    const std::string out = dir / "gap.avi";
    auto run = zvtest::Convert({{Fixture("vfr_gap.mkv"), ""}}, out, "-c:v mpeg4");
    ASSERT_TRUE(run.finished) << run.message;
    EXPECT_TRUE(log.Contains("*** 5 dup!"));
    EXPECT_EQ(run.task->stats.nbFramesDup, 5);
    EXPECT_EQ(zvtest::Probe(out).Frames("video"), 50);
  }
  {
    // Into a muxer that takes variable rates the times go as they are.
    const std::string out = dir / "gap.mkv";
    auto run = zvtest::Convert({{Fixture("vfr_gap.mkv"), ""}}, out, "-c:v mpeg4");
    ASSERT_TRUE(run.finished) << run.message;
    EXPECT_EQ(run.task->stats.nbFramesDup, 0);
    EXPECT_EQ(zvtest::Probe(out).Frames("video"), 45);
  }
}

TEST_F(CoreTest, FrameLimitCountsDuplicatedPictures) {
  zvtest::ScratchDir dir("frames");
  const std::string out = dir / "limited.avi";
  // Doubling the rate duplicates every picture; the limit still holds.
  auto run = zvtest::Convert({{Fixture("av_3s.mkv"), ""}}, out, "-an -r 50 -frames:v 100 -c:v mpeg4");
  ASSERT_TRUE(run.finished) << run.message;
  EXPECT_EQ(zvtest::Probe(out).Frames("video"), 100);
  EXPECT_GT(run.task->stats.nbFramesDup, 40);
}

TEST_F(CoreTest, ForcedKeyFramesAreTheOnlyKeyFrames) {
  zvtest::ScratchDir dir("keyframes");
  for (const char* codec : {"mpeg4", "libx264"}) {
    const std::string out = dir / "forced.mp4";
    auto run = zvtest::Convert({{Fixture("av_3s.mkv"), ""}}, out,
                               std::string("-an -g 1000 -force_key_frames 0,1.2,2.4 -c:v ") + codec);
    ASSERT_TRUE(run.finished) << codec << ": " << run.message;
    const auto keys = zvtest::KeyFrameTimes(out);
    ASSERT_EQ(keys.size(), 3u) << codec;
    EXPECT_NEAR(keys[0], 0.0, 0.001) << codec;
    EXPECT_NEAR(keys[1], 1.2, 0.001) << codec;
    EXPECT_NEAR(keys[2], 2.4, 0.001) << codec;
  }
}

TEST_F(CoreTest, FilterChainsGiveTheirSizesAndAspect) {
  zvtest::ScratchDir dir("filters");
  struct {
    const char* options;
    int width, height;
    const char* dar;  // "" when not checked
  } const cases[] = {
      {"-vf scale=160:120", 160, 120, "4:3"},
      {"-s 176x144", 176, 144, ""},
      {"-vf \"scale=240:240,pad=320:240:40:0:black\"", 320, 240, ""},
      {"-aspect 16:9 -vf \"setdar=16:9,scale=320:240\"", 320, 240, "16:9"},
      {"-vf rotate=90", 240, 320, "3:4"},
      {"-vf rotate=0", 320, 240, "4:3"},
      {"-vf \"scale=100:100,rotate\"", 141, 141, ""},
      {"-vf \"scale=160:120,rotate=90,pad=200:200:20:20:black\"", 200, 200, ""},
      {"-vf \"rotate=90,rotate=-90\"", 320, 240, ""},
      {"-s 160x120 -vf rotate=180", 160, 120, ""},
      // The graph after rotate takes the times in the time base they come in.
      {"-vf \"settb=1/25,rotate=90\"", 240, 320, ""},
  };
  for (const auto& c : cases) {
    const std::string out = dir / "filtered.mkv";
    auto run =
        zvtest::Convert({{Fixture("av_3s.mkv"), ""}}, out, std::string("-an -frames:v 10 -c:v mpeg4 ") + c.options);
    ASSERT_TRUE(run.finished) << c.options << ": " << run.message;
    const zvtest::ProbeResult probe = zvtest::Probe(out);
    const auto video = probe.Stream("video");
    ASSERT_FALSE(video.empty()) << c.options;
    EXPECT_EQ(probe.Frames("video"), 10) << c.options;
    EXPECT_NEAR(probe.Duration(), 0.4, 0.05) << c.options;
    EXPECT_EQ(std::stoi(video.at("width")), c.width) << c.options;
    EXPECT_EQ(std::stoi(video.at("height")), c.height) << c.options;
    if (*c.dar) {
      EXPECT_EQ(video.at("display_aspect_ratio"), c.dar) << c.options;
    }
    EXPECT_EQ(zvtest::DecodeErrors(out), "") << c.options;
  }
}

// Lossless output shows the samples the rotate filter wrote.
TEST_F(CoreTest, RotateMovesSamplesAndFillsCornersBlack) {
  zvtest::ScratchDir dir("rotate");
  // The first picture's planes, as stored.
  auto convert = [&](const std::string& name, const std::string& filters) {
    const std::string out = dir / name;
    auto run =
        zvtest::Convert({{Fixture("av_3s.mkv"), ""}}, out, "-an -frames:v 3 -c:v ffv1 -pix_fmt yuv420p " + filters);
    EXPECT_TRUE(run.finished) << filters << ": " << run.message;
    return zvtest::DecodedPictures(out, "yuv420p");
  };
  const std::string plain = convert("plain.mkv", "");
  ASSERT_EQ(plain.size(), 3u * 320 * 240 * 3 / 2);
  EXPECT_EQ(convert("zero.mkv", "-vf rotate=0"), plain);

  // A quarter turn: output row i, column j shows input row 240 - j, column i.
  const std::string turned = convert("turned.mkv", "-vf rotate=90");
  ASSERT_EQ(turned.size(), plain.size());
  for (int i = 0; i < 320; i += 7)
    for (int j = 1; j < 240; j += 5) ASSERT_EQ(turned[i * 240 + j], plain[(240 - j) * 320 + i]) << i << "," << j;

  // 45 degrees on 100x100: black corners in every plane, the odd size's
  // last chroma row included.
  const std::string tilted = convert("tilted.mkv", "-vf \"scale=100:100,rotate=45\"");
  constexpr int side = 141, chroma = 71, luma = side * side;
  ASSERT_EQ(tilted.size(), 3u * (luma + 2 * chroma * chroma));
  for (const int corner : {0, side - 1, (side - 1) * side, luma - 1}) EXPECT_EQ(tilted[corner], 16) << corner;
  EXPECT_NE(tilted[70 * side + 70], 16);
  for (const int plane : {luma, luma + chroma * chroma})
    for (const int corner : {0, chroma - 1, (chroma - 1) * chroma, chroma * chroma - 1})
      EXPECT_EQ(static_cast<uint8_t>(tilted[plane + corner]), 128) << plane << ":" << corner;
}

TEST_F(CoreTest, BadFiltersEndTheSetUpAndLeaveNoOutput) {
  zvtest::ScratchDir dir("bad_filters");
  struct {
    const char* chain;
    const char* message;
  } const cases[] = {
      {"nosuchfilter", "Error opening filters: No such filter: 'nosuchfilter'"},
      {"scale=width:nothing", "Error opening filters: "},
      {"pad=10:10:0:0", "Error opening filters: "},  // smaller than the picture
      {"rotate=1.5", "Error opening filters: rotate: the angle must be a whole number of degrees"},
      {"scale=160:120,rotate=ninety", "Error opening filters: rotate: "},
  };
  for (const auto& c : cases) {
    const std::string out = dir / "never.mkv";
    auto run = zvtest::Convert({{Fixture("av_3s.mkv"), ""}}, out, std::string("-c:v mpeg4 -vf \"") + c.chain + "\"");
    EXPECT_FALSE(run.finished) << c.chain;
    EXPECT_TRUE(run.errorOccurred) << c.chain;
    EXPECT_EQ(run.message.rfind(c.message, 0), 0u) << c.chain << ": " << run.message;
    EXPECT_FALSE(std::filesystem::exists(out)) << c.chain;
  }
}

TEST_F(CoreTest, DeinterlacingChangesInterlacedPicturesAndSkipsWhatItCannotTake) {
  zvtest::ScratchDir dir("deinterlace");
  const std::string plain = dir / "plain.mkv", smooth = dir / "smooth.mkv";
  ASSERT_TRUE(zvtest::Convert({{Fixture("interlaced_2997.mpg"), ""}}, plain, "-an -frames:v 3 -c:v ffv1").finished);
  ASSERT_TRUE(zvtest::Convert({{Fixture("interlaced_2997.mpg"), ""}}, smooth, "-an -frames:v 3 -c:v ffv1 -deinterlace")
                  .finished);
  const std::string before = zvtest::DecodedPictures(plain), after = zvtest::DecodedPictures(smooth);
  ASSERT_EQ(before.size(), 3u * 720 * 480);
  ASSERT_EQ(after.size(), before.size());
  // The top field stays, the bottom field is rebuilt.
  EXPECT_EQ(after.substr(0, 720), before.substr(0, 720));
  EXPECT_NE(after.substr(720 * 101, 720), before.substr(720 * 101, 720));
  EXPECT_FALSE(log.Contains("Deinterlacing failed."));

  // 16 bits per sample: logged, and the picture goes on as it was.
  const std::string deep = dir / "deep.mkv";
  auto run = zvtest::Convert({{Fixture("rgb48.png"), ""}}, deep, "-c:v ffv1 -pix_fmt rgb48le -deinterlace");
  ASSERT_TRUE(run.finished) << run.message;
  EXPECT_TRUE(log.Contains("Deinterlacing failed."));
  EXPECT_EQ(zvtest::Probe(deep).Frames("video"), 1);
}

TEST_F(CoreTest, StatisticsFilesOfTheVideoEncoder) {
  zvtest::ScratchDir dir("video_stats");
  const std::string stats = dir / "vstats.log", prefix = dir / "twopass";
  auto first = zvtest::Convert({{Fixture("av_3s.mkv"), ""}}, dir / "pass1.avi",
                               "-an -c:v mpeg4 -b:v 200k -pass 1 -passlogfile " + prefix + " -vstats_file " + stats);
  ASSERT_TRUE(first.finished) << first.message;
  // One line per picture out of the filters, in the design's layout.
  std::ifstream in(stats);
  std::string line;
  int lines = 0, intra = 0;
  while (std::getline(in, line)) {
    ++lines;
    EXPECT_EQ(line.rfind("frame= ", 0), 0u) << line;
    EXPECT_NE(line.find(" f_size= "), std::string::npos) << line;
    EXPECT_NE(line.find("kbits/s avg_br= "), std::string::npos) << line;
    intra += line.find("type= I") != std::string::npos;
  }
  EXPECT_EQ(lines, 75);
  EXPECT_GE(intra, 1);
  ASSERT_GT(std::filesystem::file_size(prefix + "-0.log"), 1000u);

  auto second = zvtest::Convert({{Fixture("av_3s.mkv"), ""}}, dir / "pass2.avi",
                                "-an -c:v mpeg4 -b:v 200k -pass 2 -passlogfile " + prefix);
  ASSERT_TRUE(second.finished) << second.message;
  // The second pass reads the first one's log: one pass alone makes twice
  // the bit rate of this clip, the two passes come near it.
  const double bytes = static_cast<double>(zvtest::StreamBytes(dir / "pass2.avi", "v"));
  EXPECT_NEAR(bytes, 200000 / 8.0 * 3.04, 0.25 * 200000 / 8.0 * 3.04);
}

// The installed decoders report no picture quality: "same quantizer" then
// leaves the stream's own setting (a fixed quantiser of 0 would mean the
// largest files).
TEST_F(CoreTest, SameQuantizerWithoutASourceQualityKeepsTheStreamsSetting) {
  zvtest::ScratchDir dir("sameq");
  for (const char* setting : {"-b:v 300k", "-qscale 8"}) {
    int64_t bytes[2] = {};
    for (int sameq = 0; sameq < 2; ++sameq) {
      const std::string out = dir / "out.avi";
      auto run = zvtest::Convert({{Fixture("av_3s.mkv"), ""}}, out,
                                 std::string("-an -c:v mpeg4 ") + setting + (sameq ? " -sameq" : ""));
      ASSERT_TRUE(run.finished) << setting << ": " << run.message;
      bytes[sameq] = zvtest::StreamBytes(out, "v");
    }
    EXPECT_EQ(bytes[1], bytes[0]) << setting;
  }
}

// Pictures that change size in the middle of a stream reach the encoder at
// the size it was opened with (the first picture's): the chain is built
// again for them, the user's filters included. Before, the encoder read the
// smaller pictures past their end and coded only a corner of larger ones.
TEST_F(CoreTest, PicturesChangingSizeMidStreamKeepTheFirstSize) {
  zvtest::ScratchDir dir("size_change");
  struct {
    const char* name;
    std::vector<std::string> inputs;  // more than one: joined
    const char* options;
    int width, height;
    const char* change;  // the log line's sizes
    bool compare;        // the last picture must show the source's, scaled
  } const cases[] = {
      {"growing", {"size_grow.ts"}, "", 160, 120, "size:160x120 fmt:yuv420p to size:320x240", true},
      {"shrinking", {"size_shrink.ts"}, "", 320, 240, "size:320x240 fmt:yuv420p to size:160x120", true},
      {"H.264 stream", {"size_change.h264"}, "", 320, 240, "size:320x240 fmt:yuv420p to size:176x144", true},
      {"through the engine's rotate",
       {"size_grow.ts"},
       "-vf \"scale=iw/2:ih/2,rotate=90\"",
       60,
       80,
       "size:160x120 fmt:yuv420p to size:320x240",
       false},
      {"joined",
       {"video_only.mkv", "size_shrink.ts"},
       "-c:v mpeg4 -qscale 2",
       320,
       240,
       "size:320x240 fmt:yuv420p to size:160x120",
       true},
  };
  for (const auto& c : cases) {
    std::vector<zvtest::InputSpec> inputs;
    int sourceFrames = 0;
    for (const std::string& name : c.inputs) {
      inputs.push_back({Fixture(name), ""});
      sourceFrames += zvtest::Probe(Fixture(name)).Frames("video");
    }
    const std::string out = dir / "out.mkv";
    auto run = zvtest::Convert(inputs, out, c.options, inputs.size() > 1);
    ASSERT_TRUE(run.finished) << c.name << ": " << run.message;
    EXPECT_FALSE(run.errorOccurred) << c.name << ": " << run.message;
    EXPECT_TRUE(log.Contains(std::string("frame changed from ") + c.change)) << c.name;
    const zvtest::ProbeResult probe = zvtest::Probe(out);
    const auto video = probe.Stream("video");
    ASSERT_FALSE(video.empty()) << c.name;
    EXPECT_EQ(std::stoi(video.at("width")), c.width) << c.name;
    EXPECT_EQ(std::stoi(video.at("height")), c.height) << c.name;
    EXPECT_EQ(probe.Frames("video"), sourceFrames) << c.name;
    EXPECT_EQ(zvtest::DecodeErrors(out), "") << c.name;
    if (!c.compare) continue;
    const size_t size = static_cast<size_t>(c.width) * c.height;
    const std::string pictures = zvtest::DecodedPictures(out);
    const std::string reference = zvtest::CommandOutput(
        "ffmpeg -nostdin -v error -i '" + Fixture(c.inputs.back()) + "' -vf scale=" + std::to_string(c.width) + ":" +
        std::to_string(c.height) + " -fps_mode passthrough -f rawvideo -pix_fmt gray - 2>/dev/null");
    ASSERT_GE(pictures.size(), size) << c.name;
    ASSERT_GE(reference.size(), size) << c.name;
    double difference = 0;
    for (size_t i = 0; i < size; ++i)
      difference += std::abs(static_cast<uint8_t>(pictures[pictures.size() - size + i]) -
                             static_cast<uint8_t>(reference[reference.size() - size + i]));
    EXPECT_LT(difference / static_cast<double>(size), 6.0) << c.name;
  }
}
