// Options that depend on the inputs opened so far: stream specifiers and
// per-stream lookups, "map", "map_channel", and the norm "target" takes from
// the inputs' frame rate.
#include "engine/core/StreamSpecifier.h"
#include "tests/core/OptionsTestSupport.h"

using namespace zv;
using namespace zv::engine;
using zvtest::Entries;

namespace {

// Opens fixture files on the transcoder f_ and renders its map tables as text, so that one string
// comparison checks the entries, their order and their number.
class OptionInputsTest : public zvtest::OptionsTest {
 protected:
  // Inputs are numbered in the order of these calls: the first file opened is index 0 in
  // specifiers, maps and expected strings.
  void Open(const char* fixture) { ASSERT_GE(f_->OpenInputFile(zvtest::Fixture(fixture)), 0) << f_->run.lastError; }

  // Asks about each stream in turn and keeps those with a result above 0. No match and a negative
  // error both leave the stream out, so an empty list does not tell them apart.
  std::vector<int> Matching(int file, const std::string& specifier) {
    AVFormatContext* ic = f_->tables.inputFiles[file]->ctx.get();
    std::vector<int> found;
    for (unsigned i = 0; i < ic->nb_streams; ++i)
      if (CheckStreamSpecifier(ic, ic->streams[i], specifier) > 0) found.push_back(static_cast<int>(i));
    return found;
  }

  // Writes file:stream>syncfile:syncstream, with a leading "-" on disabled entries. A space
  // follows each entry, so expected strings end in one.
  std::string Maps() {
    std::string out;
    for (const StreamMap& m : f_->tables.opts.streamMaps)
      out +=
          Fmt("%s%d:%d>%d:%d ", m.disabled ? "-" : "", m.fileIndex, m.streamIndex, m.syncFileIndex, m.syncStreamIndex);
    return out;
  }

  std::string ChannelMaps() {
    std::string out;
    for (const AudioChannelMap& m : f_->tables.opts.audioChannelMaps)
      out += Fmt("%d.%d.%d:%d.%d ", m.fileIndex, m.streamIndex, m.channelIndex, m.outputFileIndex, m.outputStreamIndex);
    return out;
  }
};

TEST_F(OptionInputsTest, StreamSpecifiersSelectStreams) {
  Open("two_by_two.mkv");
  Open("programs.ts");
  // File 0 holds video in streams 0 and 1 and audio in 2 and 3. An index after a type letter
  // counts within that type, so "a:0" is stream 2 and "a:2" finds nothing.
  const std::tuple<int, const char*, std::vector<int>> cases[] = {
      {0, "", {0, 1, 2, 3}}, {0, "1", {1}},      {0, "v", {0, 1}},  {0, "a", {2, 3}}, {0, "v:1", {1}}, {0, "a:0", {2}},
      {0, "a:2", {}},        {0, "s", {}},       {0, "d", {}},      {0, "t", {}},     {0, "7", {}},    {0, "p:1", {}},
      {1, "p:1", {0}},       {1, "p:2", {0, 1}}, {1, "p:2:1", {1}}, {1, "p:2:2", {}}, {1, "p:9", {}},  {1, "a:0", {1}},
  };
  for (const auto& [file, specifier, expected] : cases)
    EXPECT_EQ(Matching(file, specifier), expected) << file << " " << specifier;

  AVFormatContext* ic = f_->tables.inputFiles[0]->ctx.get();
  // A malformed specifier returns an error and logs its text, whereas a well-formed one that fits
  // no stream, such as "7" above, only fails to match.
  for (const char* invalid : {"x", "v:", "a:b", "1a", "p:", "p:1:x", "v1"}) {
    EXPECT_EQ(CheckStreamSpecifier(ic, ic->streams[0], invalid), AVERROR(EINVAL)) << invalid;
    EXPECT_TRUE(Logged(LogLevel::Error, Fmt("Invalid stream specifier: \"%s\"", invalid))) << invalid;
  }
}

// Output options given after the inputs: for each stream the last entry
// whose specifier matches wins.
TEST_F(OptionInputsTest, PerStreamLookupTakesTheLastMatchingEntry) {
  Open("two_by_two.mkv");
  // "copy" matches all four streams, "aac" then takes 2 and 3, "ac3" takes 3 and "mpeg4" takes 1,
  // which gives the list below.
  ASSERT_EQ(ParseError("-c copy -c:a aac -c:a:1 ac3 -c:1 mpeg4 -ar:a:0 22050"), "");
  AVFormatContext* ic = f_->tables.inputFiles[0]->ctx.get();
  const char* expected[] = {"copy", "mpeg4", "aac", "ac3"};
  for (unsigned i = 0; i < 4; ++i) {
    const std::string* codec = MatchPerStreamOpt(*f_, ic, ic->streams[i], f_->tables.opts.codecNames);
    ASSERT_NE(codec, nullptr);
    EXPECT_EQ(*codec, expected[i]) << i;
  }
  // "-ar:a:0" covers only the first audio stream, so the second has no entry and the lookup
  // returns null instead of a default.
  EXPECT_EQ(MatchPerStreamOpt(*f_, ic, ic->streams[3], f_->tables.opts.audioSampleRate), nullptr);
  EXPECT_EQ(*MatchPerStreamOpt(*f_, ic, ic->streams[2], f_->tables.opts.audioSampleRate), 22050);

  ASSERT_EQ(ParseError("-r:x 25"), "");  // checked only where it is looked up
  try {
    MatchPerStreamOpt(*f_, ic, ic->streams[0], f_->tables.opts.frameRates);
    ADD_FAILURE() << "an invalid specifier must raise";
  } catch (const TranscodeError& e) {
    // A search limited to position 0 is a prefix test; the rest of the message is left open.
    EXPECT_EQ(std::string(e.what()).rfind("check_stream_specifier: ", 0), 0u) << e.what();
  }
}

TEST_F(OptionInputsTest, MapAddsDisablesAndSynchronisesStreams) {
  Open("two_by_two.mkv");
  Open("av_640x480_25.mp4");
  // Without a sync part a stream is its own sync source. "0:v,1" names only a sync file, and its
  // stream 0 is used. A negative map marks earlier entries as disabled and leaves them in the
  // list.
  const std::pair<const char*, const char*> cases[] = {
      {"-map 0:a:1", "0:3>0:3 "},
      {"-map 0:1", "0:1>0:1 "},
      {"-map 0", "0:0>0:0 0:1>0:1 0:2>0:2 0:3>0:3 "},
      {"-map 0 -map -0:a", "0:0>0:0 0:1>0:1 -0:2>0:2 -0:3>0:3 "},
      {"-map 0:v -map -1", "0:0>0:0 0:1>0:1 "},  // maps exist: nothing to disable is no error
      {"-map 1:v,0:a:1", "1:0>0:3 "},
      {"-map 0:v,1", "0:0>1:0 0:1>1:0 "},
      {"-map 1 -map 0:a", "1:0>1:0 1:1>1:1 0:2>0:2 0:3>0:3 "},
  };
  for (auto [options, expected] : cases) {
    // All cases share one transcoder and its open inputs, so maps from the previous case would
    // otherwise add up.
    f_->tables.opts.streamMaps.clear();
    ASSERT_EQ(ParseError(options), "") << options;
    EXPECT_EQ(Maps(), expected) << options;
  }

  // The list is empty before each case, which is why "-map -0:s" fails here while "-map -1" after
  // another map passes above.
  const std::pair<const char*, const char*> errors[] = {
      {"-map -0:s", "Stream map \"-0:s\" matches no streams."},
      {"-map 0:s", "Stream map \"0:s\" matches no streams."},
      {"-map 0:x", "Stream map \"0:x\" matches no streams."},
      {"-map x", "Stream map \"x\" matches no streams."},
      {"-map 5", "Invalid input file index: 5."},
      {"-map 0,7", "Invalid sync file index: 7."},
      {"-map 0,1:s", "Sync stream specification in map 0,1:s does not match any streams."},
  };
  f_->run.stopOnOptionError = false;  // raised whatever the setting
  for (auto [options, message] : errors) {
    f_->tables.opts.streamMaps.clear();
    EXPECT_EQ(ParseError(options), message) << options;
  }
  // The raised text for "0:x" speaks only of no matching streams; the malformed specifier itself
  // shows up in the log.
  EXPECT_TRUE(Logged(LogLevel::Error, "Invalid stream specifier: \"x\""));
}

TEST_F(OptionInputsTest, MapChannelChecksFileStreamTypeAndChannel) {
  Open("two_by_two.mkv");
  ASSERT_EQ(ParseError("-map_channel 0.3.5 -map_channel -1:0.1 -map_channel 0.2.1:0.0"), "");
  // Parts that were not given read as -1: the first map has no output stream, the second no
  // source.
  EXPECT_EQ(ChannelMaps(), "0.3.5:-1.-1 -1.-1.-1:0.1 0.2.1:0.0 ");

  const char* usage = "Syntax error, mapchan usage: [file.stream.channel|-1][:syncfile:syncstream]";
  // After the syntax cases each row gets one step further: the file exists but not the stream, the
  // stream exists but is video, the stream is audio but lacks the channel. Channels count from 0,
  // so 0.3.5 passes above and 0.3.6 fails.
  const std::pair<const char*, const char*> errors[] = {
      {"0.3", usage},
      {"a.b.c", usage},
      {"0.2.0:1", usage},
      {"-1:x", usage},
      {"0.2.0:0.0:1", usage},
      {"2.0.0", "mapchan: invalid input file index: 2"},
      {"0.9.0", "mapchan: invalid input file stream index #0.9"},
      {"0.0.0", "mapchan: stream #0.0 is not an audio stream."},
      {"0.2.2", "mapchan: invalid audio channel #0.2.2"},
      {"0.3.6", "mapchan: invalid audio channel #0.3.6"},
  };
  for (auto [map, message] : errors) EXPECT_EQ(ParseError(std::string("-map_channel ") + map), message) << map;
}

TEST_F(OptionInputsTest, TargetTakesTheNormFromTheFirstVideoInput) {
  Open("audio.mp3");
  // An input without video gives no frame rate to choose a norm from.
  EXPECT_NE(ParseError("-target dvd").find("Could not determine norm"), std::string::npos);

  // The video is now file 1 behind an audio file, so the search must go past inputs without video.
  // Its 25 frames per second select PAL.
  Open("av_640x480_25.mp4");
  ASSERT_EQ(ParseError("-target dvd"), "");
  EXPECT_TRUE(Logged(LogLevel::Info, "Assuming PAL for target."));
  EXPECT_EQ(Entries(f_->tables.opts.frameSizes), "=720x576");
  EXPECT_EQ(Entries(f_->tables.opts.frameRates), "=25");
  EXPECT_EQ(CodecOpt("g"), "15");

  // A new transcoder has no inputs, so both files are opened again, once more with the audio
  // first. 30000/1001 is about 29.97 and selects NTSC.
  f_ = std::make_unique<Transcoder>();
  Open("audio.mp3");
  Open("interlaced_2997.mpg");
  ASSERT_EQ(ParseError("-target svcd"), "");
  EXPECT_TRUE(Logged(LogLevel::Info, "Assuming NTSC for target."));
  EXPECT_EQ(Entries(f_->tables.opts.frameSizes), "=480x480");
  EXPECT_EQ(Entries(f_->tables.opts.frameRates), "=30000/1001");
  EXPECT_EQ(CodecOpt("g"), "18");
  EXPECT_EQ(CodecOpt("scan_offset"), "1");
  EXPECT_EQ(f_->tables.opts.format, "svcd");
}

}  // namespace
