// "zentravo-cli options" as a user runs it: the option texts of the worked
// example, a category choice, and refusals of what the dialog does not offer.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "profiles/OptionBuilder.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestSupport.h"

namespace {

// The arguments go into one command string, so a value containing spaces, such as a profile title,
// has to bring its own quotes.
zvtest::ProgramRun RunCli(const std::string& arguments) {
  return zvtest::RunProgram(std::string(ZV_CLI) + " options " + arguments);
}

std::string Source() { return "'" + zvtest::Fixture("av_640x480_25.mp4") + "'"; }

// The machine's own processors decide "-threads".
std::string Threads() {
  // With 8 processors this gives " -threads 8", leading space included; with one it gives nothing.
  // Asking the library's own ProcessorCount keeps the expected text valid on different machines.
  const int n = zv::profiles::ProcessorCount();
  return n > 1 ? " -threads " + std::to_string(n) : "";
}

}  // namespace

TEST(OptionsCommand, PrintsTheWorkedExample) {
  zvtest::ProgramRun run = RunCli(Source());
  std::vector<std::string> lines = run.Lines();
  ASSERT_EQ(run.status, 0);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "");
  // Compared character by character. The extra options of the catalogue bring their own spaces at
  // both ends, hence the double spaces around them. The 768k, 128k and 480x272 are the defaults
  // that profile's lists mark.
  EXPECT_EQ(lines[1],
            " -f psp -c:v libx264 -r 25/1 -b:v 768k -level 21 -astrict experimental -c:a aac -ac 2 -ar 44100 "
            "-b:a 128k  -mbd 2 -coder 1 -cmp 2 -subcmp 2 " +
                Threads() + " -vf \"scale=480:272\"");
  const std::vector<std::string> kept(lines.begin() + 2, lines.end());
  // Looks for whole lines anywhere after the option text, so neither their order nor further lines
  // matter.
  for (const char* line :
       {"Extension=.mp4", "Width=480", "Height=272", "SourceWidth=640", "SourceHeight=480", "ProfileGroup=psp_v",
        "ExtensionMask=*.mp4", "Level=21", "OutputFormat=psp", "DisableAudio=No",
        "ExtraOptions= -mbd 2 -coder 1 -cmp 2 -subcmp 2 ", "ProfileTitle=Sony PSP MPEG-4 H264 Movie (*.mp4)"})
    EXPECT_NE(std::find(kept.begin(), kept.end(), line), kept.end()) << line;

  run = RunCli("--keep-aspect " + Source());
  lines = run.Lines();
  ASSERT_EQ(run.status, 0);
  // The 4:3 source at height 272 would be about 362.7 wide; the expected width is 364. The
  // remaining 480 - 364 = 116 pixels are split evenly, which gives the left offset of 58.
  EXPECT_TRUE(lines[1].ends_with(" -vf \"scale=364:272,pad=480:272:58:0:black\"")) << lines[1];
}

TEST(OptionsCommand, ChoicesReachTheText) {
  struct Case {
    const char* arguments;
    std::string text;
  };
  // A category alone picks a profile: audio_a gives MP3, the first of its three. In the second
  // case the quality stands for 192k, but the explicit 96 wins.
  const Case cases[] = {
      {"--category audio_a", " -f mp3 -vn -c:a libmp3lame -ac 2 -ar 44100 -b:a 128k -sameq"},
      {"--profile 'AAC Audio (*.aac)' --quality '2 - Normal' --abitrate 96 --channels 1",
       " -f adts -vn -astrict experimental -c:a aac -ac 1 -ar 44100 -b:a 96k"},
      {"--category mp4_v --size 320x240 --rate 30 --vbitrate 1024 --aspect 4:3 --volume 300",
       " -f mp4 -c:v mpeg4 -aspect 4:3 -r 30 -b:v 1024k -astrict experimental -c:a aac -ac 2 -ar 44100 "
       "-b:a 128k -vol 300 -sameq -vf \"setdar=4:3,scale=320:240\""},
  };
  for (const Case& c : cases) {
    const zvtest::ProgramRun run = RunCli(std::string(c.arguments) + " " + Source());
    const std::vector<std::string> lines = run.Lines();
    ASSERT_EQ(run.status, 0) << c.arguments;
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], c.text) << c.arguments;
  }
}

TEST(OptionsCommand, RefusesWhatTheDialogDoesNotOffer) {
  struct Case {
    const char* arguments;
    int status;
    const char* message;
  };
  // Status 2 goes with arguments that are refused. The aspect is refused because only the mp4_v
  // profile has such a list, and the size because audio profiles have no video part.
  const Case cases[] = {
      {"--size 9x9", 2, "--size \"9x9\" is not offered"},
      {"--category audio_a --size 480x272", 2, "--size does not apply to this profile"},
      {"--aspect 16:9", 2, "--aspect does not apply to this profile"},
      {"--category nothing", 2, "no category \"nothing\""},
      {"--profile 'No Such (*.mp4)'", 2, "no profile \"No Such (*.mp4)\""},
      {"--vbitrate fast", 2, "--vbitrate needs a whole number"},
  };
  for (const Case& c : cases) {
    const zvtest::ProgramRun run = RunCli(std::string(c.arguments) + " " + Source());
    const std::vector<std::string> lines = run.Lines();
    EXPECT_EQ(run.status, c.status) << c.arguments;
    ASSERT_FALSE(lines.empty()) << c.arguments;
    // Searches within the first line, so text around the message is allowed.
    EXPECT_NE(lines[0].find(c.message), std::string::npos) << lines[0];
  }
  // The arguments are valid here and the file is what fails, so the status is 1 rather than 2.
  const zvtest::ProgramRun missing = RunCli("'" + zvtest::Fixture("no_such_file.mp4") + "'");
  EXPECT_EQ(missing.status, 1);
}
