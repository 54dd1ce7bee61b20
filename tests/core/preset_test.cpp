// Presets given as text and as preset files.
#include <fstream>

#include "tests/core/OptionsTestSupport.h"

using namespace zv;
using namespace zv::engine;
using zvtest::Entries;

namespace {

// Feeds preset text to a Transcoder, directly through ParsePresets or from files named by the
// -vpre, -apre, -spre and -fpre options, then checks the resulting options, codec names, error
// texts and log lines. The tests share the fixture's f_, which keeps what it has parsed, so a test
// replaces it wherever earlier settings would blur the next check. run.stopOnOptionError selects
// between raising an error and logging it, and has to be set before the parse it should affect.
class PresetTest : public zvtest::OptionsTest {
 protected:
  // The temporary stream closes at the end of its statement, so the text is on disk before the
  // path is returned. Binary mode keeps "\n" and "\r\n" exactly as the test wrote them.
  std::string WriteFile(const std::string& name, const std::string& text) {
    const std::string path = dir_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  zvtest::ScratchDir dir_{"presets"};
};

TEST_F(PresetTest, TextLinesSetLibraryOptionsAndCodecs) {
  // Here <CRLF> is six literal characters that the parser takes as a line break, so b ends at
  // "800k" and the comment swallows only its own line.
  f_->ParsePresets("b=800k<CRLF># a comment<CRLF>vcodec=libx264");
  EXPECT_EQ(CodecOpt("b"), "800k");
  EXPECT_EQ(Entries(f_->tables.opts.codecNames), "v=libx264");
  EXPECT_EQ(f_->settings.videoCodecName, "libx264");
  EXPECT_TRUE(Logged(LogLevel::Info, "ParsePresets: b=800k<CRLF>"));

  // Any line break, blanks around names and values, codec names in any case.
  f_->ParsePresets("\r\n  g = 12 \r\n\r\n ACODEC=mp2\rflags=+mv4\nflags=+aic\n\t#x=1\n");
  EXPECT_EQ(CodecOpt("g"), "12");
  // The video entry is left from the first call: a second ParsePresets adds to the tables.
  EXPECT_EQ(Entries(f_->tables.opts.codecNames), "v=libx264,a=mp2");
  // Repeated flags are joined, "+mv4" and then "+aic", where the later value could have replaced
  // the earlier one.
  EXPECT_EQ(CodecOpt("flags"), "+mv4+aic");

  f_->ParsePresets("");
  EXPECT_FALSE(Logged(LogLevel::Info, "ParsePresets: \n"));
}

TEST_F(PresetTest, BadLinesRaiseOrAreSkipped) {
  const std::pair<const char*, const char*> cases[] = {
      {"=x", "Invalid syntax: \"=x\""},
      {"g=1<CRLF>b=", "Invalid syntax: \"b=\""},
      {"novalue", "Invalid syntax: \"novalue\""},
      {"foo=1", "Unrecognized option \"foo\"\r\nInvalid option or argument: \"foo=1\", parsed as \"foo\" = \"1\""},
      {"vcodec=", "Invalid syntax: \"vcodec=\""},
      {"sws_flags=nonsense",
       "Error setting option \"sws_flags\"\r\n"
       "Invalid option or argument: \"sws_flags=nonsense\", parsed as \"sws_flags\" = \"nonsense\""},
  };
  for (auto [text, message] : cases) {
    f_ = std::make_unique<Transcoder>();
    EXPECT_EQ(PresetError(text), message) << text;
  }

  f_ = std::make_unique<Transcoder>();
  f_->run.stopOnOptionError = false;
  // An empty result means nothing was raised; g=7 comes last to show that parsing went on past
  // both bad lines.
  EXPECT_EQ(PresetError("=x<CRLF>foo=1<CRLF>g=7"), "");
  EXPECT_EQ(CodecOpt("g"), "7");
  EXPECT_TRUE(Logged(LogLevel::Error, "Invalid syntax: \"=x\""));
  EXPECT_TRUE(Logged(LogLevel::Error, "Invalid option or argument: \"foo=1\", parsed as \"foo\" = \"1\""));
}

TEST_F(PresetTest, PresetFilesApplyTheirLines) {
  const std::string good = WriteFile("good.ffpreset", "# x264 like\nvcodec=mpeg4\r\n  b = 900k\n\ng=25\n");
  for (const char* option : {"-vpre", "-apre", "-spre", "-fpre"}) {
    f_ = std::make_unique<Transcoder>();
    ASSERT_EQ(ParseError(std::string(option) + " \"" + good + "\""), "") << option;
    // The video codec is set even through -apre and -spre: the lines in the file decide, not the
    // option's letter.
    EXPECT_EQ(Entries(f_->tables.opts.codecNames), "v=mpeg4") << option;
    EXPECT_EQ(CodecOpt("b"), "900k");
    EXPECT_EQ(CodecOpt("g"), "25");
  }

  const std::string syntax = WriteFile("syntax.ffpreset", "g=3\nnovalue\ng=4\n");
  const std::string failed = Fmt("Failed to set value \"%s\" for option \"vpre\"", syntax.c_str());
  for (bool stop : {true, false}) {  // a syntax error ends the file in both modes
    f_ = std::make_unique<Transcoder>();
    f_->run.stopOnOptionError = stop;
    ParseError("-vpre " + syntax);
    // The value 3 shows that the line before the error stays applied and g=4 after it is not
    // reached.
    EXPECT_EQ(CodecOpt("g"), "3");
    EXPECT_EQ(f_->tables.lastOptionError, Fmt("%s: Invalid syntax: \"novalue\"\r\n", syntax.c_str()) + failed);
  }
}

TEST_F(PresetTest, UnknownOptionInAFileEndsItOnlyWhenStopping) {
  const std::string path = WriteFile("unknown.ffpreset", "g=3\nfoo=1\ng=4\n");
  const std::string line = Fmt("%s: Invalid option or argument: \"foo=1\", parsed as \"foo\" = \"1\"", path.c_str());
  EXPECT_EQ(ParseError("-fpre " + path), "Unrecognized option \"foo\"\r\n" + line +
                                             Fmt("\r\nFailed to set value \"%s\" for option \"fpre\"", path.c_str()));
  EXPECT_EQ(CodecOpt("g"), "3");
  EXPECT_TRUE(Logged(LogLevel::Error, line));

  f_ = std::make_unique<Transcoder>();
  f_->run.stopOnOptionError = false;
  ASSERT_EQ(ParseError("-fpre " + path), "");
  // g goes from 3 to 4 only if the line after foo=1 is read.
  EXPECT_EQ(CodecOpt("g"), "4");
}

TEST_F(PresetTest, MissingPresetFile) {
  const std::string path = dir_ / "none.ffpreset";
  f_->run.stopOnOptionError = false;
  f_->ParseOptions("-vpre " + path + " -y");
  // The -y after the missing file still takes effect, so the rest of the command line is parsed.
  EXPECT_EQ(f_->settings.fileOverwrite, 1);
  EXPECT_TRUE(Logged(LogLevel::Error, Fmt("Preset file \"%s\" not found", path.c_str())));
  // A folder is no preset file either.
  f_->run.stopOnOptionError = true;
  // rfind with position 0 tests for a prefix, leaving the rest of the message unchecked.
  EXPECT_EQ(ParseError("-fpre " + dir_.Path().string()).rfind("Preset file", 0), 0u);
}

}  // namespace
