// Codec options on their way to the codecs: what is given before an input
// reaches the decoder that is opened after the stream information was read,
// what no stream of a file took is named in a warning, and the decoder's
// thread count when no option gives it.
#include <algorithm>

#include "tests/core/OptionsTestSupport.h"

using namespace zv;
using namespace zv::engine;
using zvtest::Fixture;

namespace {

class CodecOptionsTest : public zvtest::OptionsTest {
 protected:
  void OpenInput(const std::string& options, const std::string& path) {
    ASSERT_EQ(ParseError(options), "");
    ASSERT_GE(f_->OpenInputFile(path), 0) << f_->run.lastError;
  }

  // The warnings about codec options, in the order logged.
  std::vector<std::string> CodecWarnings() {
    std::vector<std::string> found;
    for (const zvtest::LogLine& line : Lines())
      if (line.level == LogLevel::Warning && line.text.rfind("Codec AVOption ", 0) == 0) found.push_back(line.text);
    return found;
  }
};

// Reading the stream information may open a decoder with the same options
// (it does for H.264) and take out what it used; the decoder opened for the
// conversion must still get all of them.
TEST_F(CodecOptionsTest, OptionsGivenBeforeAnInputReachItsDecoder) {
  struct {
    const char* fixture;
    int lowres;
    int width;
  } const cases[] = {{"av_3s.mkv", 0, 320}, {"interlaced_2997.mpg", 1, 360}};  // H.264 has no lowered resolution
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    f_ = std::make_unique<Transcoder>();
    OpenInput("-lowres 1 -idct int -flags +bitexact -skip_frame nokey -threads 1", Fixture(c.fixture));
    InputStream& ist = *f_->tables.inputStreams[0];
    ASSERT_EQ(ist.st->codecpar->codec_type, AVMEDIA_TYPE_VIDEO);
    ist.decodingNeeded = true;
    std::string error;
    ASSERT_EQ(f_->OpenInputStream(0, error), 0) << error;
    const AVCodecContext* dec = ist.decCtx.get();
    EXPECT_EQ(dec->lowres, c.lowres);
    EXPECT_EQ(dec->width, c.width);
    EXPECT_EQ(dec->idct_algo, FF_IDCT_INT);
    EXPECT_TRUE(dec->flags & AV_CODEC_FLAG_BITEXACT);
    EXPECT_EQ(dec->skip_frame, AVDISCARD_NONKEY);
    EXPECT_EQ(dec->thread_count, 1);
    EXPECT_EQ(f_->run.lastError, "");  // nothing left over
    EXPECT_EQ(CodecWarnings(), std::vector<std::string>{});
  }
}

TEST_F(CodecOptionsTest, OptionsNoStreamTookAreNamedInAWarning) {
  const std::string input = Fixture("av_3s.mkv");  // H.264 and AAC
  const std::string unused =
      " has not been used for any stream. The most likely reason is either wrong type (e.g. a "
      "video option with no video streams) or that it is a private option of some ";
  const std::string decoderTail = "decoder which was not actually used for any stream.";
  const std::string encoderTail = "encoder which was not actually used for any stream.";
  struct {
    const char* inputOptions;
    const char* outputOptions;
    const char* output;
    std::vector<std::string> warnings;
  } const cases[] = {
      {"-drc_scale 0 -lowres 1",
       "-c:v mpeg4 -c:a mp2",
       "out.mkv",
       {"Codec AVOption drc_scale (percentage of dynamic range compression to apply) specified for input file #0 (" +
        input + ")" + unused + decoderTail}},
      {"-me_method 1",
       "-c:v mpeg4 -c:a mp2",
       "out.mkv",
       {"Codec AVOption me_method (Set motion estimation method) specified for input file #0 (" + input +
        ") is not a decoding option."}},
      // A 0.10 name that the 5.1 mpeg4 encoder no longer has.
      {"",
       "-c:v mpeg4 -me_method iter -an",
       "out.avi",
       {"Codec AVOption me_method (Set motion estimation method) specified for output file #0 (out.avi)" + unused +
        encoderTail}},
      {"",
       "-c:v mpeg4 -lowres 1 -an",
       "out.avi",
       {"Codec AVOption lowres (Lower the decoding resolution by a power of two) specified for output file #0 "
        "(out.avi) is not an encoding option."}},
      // Named once without its specifier; a name some stream took is used.
      {"",
       "-vn -c:a mp2 -b:v 1M -b:a 128k -g:v 5 -g:a 5",
       "out.mkv",
       {"Codec AVOption g (set the group of picture (GOP) size) specified for output file #0 (out.mkv)" + unused +
        encoderTail}},
      {"", "-c:v mpeg4 -c:a mp2 -g 5 -b:v 1M -ab 64k -qmin 3 -flags +mv4 -mbd 2", "out.mkv", {}},
      {"", "-c:v copy -c:a mp2 -crf 20", "out.mkv", {}},  // a copied stream: the file is not judged
  };
  zvtest::ScratchDir dir("unused");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.inputOptions) + " | " + c.outputOptions);
    f_ = std::make_unique<Transcoder>();
    ClearLines();
    OpenInput(c.inputOptions, input);
    ASSERT_EQ(ParseError(c.outputOptions), "");
    ASSERT_EQ(f_->OpenOutputFile(dir / c.output, false), 0) << f_->run.lastError;
    std::vector<std::string> warnings = CodecWarnings();
    for (std::string& text : warnings) {
      const size_t path = text.find(dir / c.output);
      if (path != std::string::npos) text.replace(path, (dir / c.output).size(), c.output);
    }
    EXPECT_EQ(warnings, c.warnings);
  }
}

// A decoder whose pictures go to an encoder with threads of its own gets one
// thread more than the library would pick; a count the options give stays.
TEST_F(CodecOptionsTest, TheDecoderGetsAThreadMoreWhenItFeedsX264) {
  const int cores = ff::av_cpu_count();
  const int library = cores > 1 ? std::min(cores + 1, 16) : 1;
  const int more = cores > 1 ? std::min(cores + 2, 16) : 1;
  struct {
    const char* inputOptions;
    const char* outputOptions;
    int threads;
  } const cases[] = {
      {"", "-c:v libx264 -threads 2", more},        {"", "-c:v libx264 -threads 0", more},
      {"", "-c:v libx264 -threads 1", library},     {"", "-c:v mpeg4", library},
      {"-threads 3", "-c:v libx264 -threads 2", 3},
  };
  zvtest::ScratchDir dir("decoder_threads");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.inputOptions) + " | " + c.outputOptions);
    f_ = std::make_unique<Transcoder>();
    OpenInput(c.inputOptions, Fixture("bframes.mp4"));
    ASSERT_EQ(ParseError(c.outputOptions), "");
    ASSERT_EQ(f_->OpenOutputFile(dir / "out.mkv", false), 0) << f_->run.lastError;
    ASSERT_GE(f_->TranscodeInit(), 0) << f_->run.lastError;
    EXPECT_EQ(f_->tables.inputStreams[0]->decCtx->thread_count, c.threads);
  }
}

}  // namespace
