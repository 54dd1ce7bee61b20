// How an encoder is set up from its input: the pixel and sample formats it
// gets when it cannot take the decoder's, what the log says about it, and the
// encoder's stream facts the muxer writes.
#include <fstream>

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

namespace {

// The rate bound and the video stream's buffer bound of an MPEG program
// stream's system header, in bytes.
struct SystemHeader {
  int rateBound = -1;
  int videoBufferBound = -1;
};

SystemHeader ReadSystemHeader(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::string data(1 << 16, '\0');
  file.read(data.data(), static_cast<std::streamsize>(data.size()));
  data.resize(static_cast<size_t>(file.gcount()));
  SystemHeader header;
  const size_t at = data.find(std::string("\0\0\1\xbb", 4));
  if (at == std::string::npos || at + 12 > data.size()) return header;
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(data[at + i]); };
  header.rateBound = ((byte(6) & 0x7f) << 15) | (byte(7) << 7) | (byte(8) >> 1);
  const size_t end = at + 6 + ((byte(4) << 8) | byte(5));
  for (size_t i = 12; at + i + 3 <= std::min(end, data.size()); i += 3)
    if ((byte(i) & 0xf0) == 0xe0) {
      const int bound = ((byte(i + 1) & 0x1f) << 8) | byte(i + 2);
      header.videoBufferBound = bound * ((byte(i + 1) & 0x20) ? 1024 : 128);
    }
  return header;
}

}  // namespace

// The encoder's buffer size reaches the muxer, which writes the bounds the
// disc standards ask for.
TEST_F(EncoderSetUpTest, AVideoCdTargetsHeaderCarriesTheEncodersBufferSize) {
  struct {
    const char* target;
    int rateBound;
    int videoBufferBound;
  } const cases[] = {{"pal-vcd", 3528, 46 * 1024}, {"pal-svcd", 7218, 230 * 1024}};
  zvtest::ScratchDir dir("target");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    log.Clear();
    const std::string output = dir / (std::string(c.target) + ".mpg");
    const zvtest::Conversion run =
        zvtest::Convert({{Fixture("av_3s.mkv"), ""}}, output, std::string("-target ") + c.target);
    ASSERT_TRUE(run.finished) << run.message;
    const SystemHeader header = ReadSystemHeader(output);
    EXPECT_EQ(header.rateBound, c.rateBound);
    EXPECT_EQ(header.videoBufferBound, c.videoBufferBound);
    EXPECT_FALSE(log.Contains("VBV buffer size not set"));
  }
}

// Option sets some encoders crash on are refused with the reason, and the
// job ends like any failed one: no file is left.
TEST_F(EncoderSetUpTest, OptionsAnEncoderCrashesOnAreRefused) {
  struct {
    const char* options;
    bool refused;
  } const cases[] = {
      {"-c:v mpeg4 -alternate_scan 1 -quantizer_noise_shaping 1", true},
      {"-c:v mpeg2video -alternate_scan true -quantizer_noise_shaping 2", true},
      {"-c:v wmv2 -quantizer_noise_shaping 1", true},
      {"-c:v wmv1 -quantizer_noise_shaping 1", true},
      {"-c:v mpeg4 -quantizer_noise_shaping 1", false},
      {"-c:v mpeg4 -alternate_scan 1 -quantizer_noise_shaping 0", false},
  };
  zvtest::ScratchDir dir("crashing");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    const std::string output = dir / "out.avi";
    const zvtest::Conversion run =
        zvtest::Convert({{Fixture("av_3s.mkv"), ""}}, output, std::string(c.options) + " -an -t 1");
    EXPECT_EQ(run.finished, !c.refused) << run.message;
    EXPECT_EQ(std::filesystem::exists(output), !c.refused);
    if (c.refused) {
      EXPECT_NE(run.message.find("cannot take"), std::string::npos) << run.message;
    }
    std::filesystem::remove(output);
  }
}
