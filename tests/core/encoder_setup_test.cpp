// How an encoder is set up from its input: the pixel and sample formats it
// gets when it cannot take the decoder's, and what the log says about it.
#include "tests/core/CoreTestSupport.h"
#include "tests/support/Probe.h"

using namespace zv;
using namespace zv::engine;
using zvtest::Fixture;

namespace {

class EncoderSetUpTest : public zvtest::CoreTest {};

// The JPEG encoders refuse limited-range YUV at normal compliance, and an
// encoder that lacks the decoder's sample format gets one of the same size.
// The substitution is only worth a warning when the user named the format.
TEST_F(EncoderSetUpTest, AFormatTheEncoderLacksIsReplacedByTheClosestItTakes) {
  struct {
    const char* input;
    const char* options;
    const char* output;
    const char* field;  // of the output's first stream
    const char* value;
    bool warned;
  } const cases[] = {
      {"av_3s.mkv", "-r 1 -s 176x144 -f image2", "f-%03d.jpeg", "pix_fmt", "yuvj420p", false},
      {"av_3s.mkv", "-an -vcodec mjpeg", "m.avi", "pix_fmt", "yuvj420p", false},
      {"av_3s.mkv", "-an -vcodec mjpeg -pix_fmt yuv420p", "m.avi", "pix_fmt", "yuvj420p", true},
      {"av_3s.mkv", "-an -vcodec ljpeg", "l.avi", "pix_fmt", "yuvj420p", false},
      {"av_3s.mkv", "-an -vcodec amv -s 176x144 -r 25", "a.avi", "pix_fmt", "yuvj420p", false},
      {"tone_s16.wav", "-acodec alac", "a.m4a", "sample_fmt", "s16p", false},  // not s32p
      {"tone_s16.wav", "-acodec alac -sample_fmt flt", "a.m4a", "sample_fmt", "s32p", true},
      {"audio.mp3", "-acodec pcm_s16le", "p.wav", "sample_fmt", "s16", false},
  };
  zvtest::ScratchDir dir("setup");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.options) + " " + c.output);
    const std::string output = dir / c.output;
    log.Clear();
    const zvtest::Conversion run = zvtest::Convert({{Fixture(c.input), ""}}, output, c.options);
    ASSERT_TRUE(run.finished) << run.message;
    std::string written = output;
    if (const size_t number = written.find("%03d"); number != std::string::npos) written.replace(number, 4, "001");
    EXPECT_EQ(zvtest::Probe(written).streams.at(0).at(c.field), c.value);
    EXPECT_EQ(log.Contains("auto-selecting format"), c.warned);
    std::filesystem::remove(written);
  }
}

}  // namespace
