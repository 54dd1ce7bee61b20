// "zentravo-cli convert" as a user runs it: the files converted with one
// profile into the output folder, failures reported per file while the
// others convert, and two copies running side by side, each with its own
// library folder.
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "Probe.h"
#include "TestSupport.h"

namespace {

using zvtest::Fixture;
using zvtest::TScratchDir;

struct TRun {
  int Status = -1;
  std::string Output;  // stdout and stderr
};

// Starts the command; Finish collects it, so several can run at once.
FILE* Start(const TScratchDir& ADir, const std::string& AArgs) {
  const std::string command = "cd '" + ADir.Path().string() + "' && HOME='" + (ADir / "home") + "' TMPDIR='" +
                              (ADir / "tmp") + "' '" ZV_CLI "' convert " + AArgs + " 2>&1";
  return popen(command.c_str(), "r");
}

TRun Finish(FILE* APipe) {
  TRun run;
  char buffer[4096];
  while (APipe && std::fgets(buffer, sizeof buffer, APipe)) run.Output += buffer;
  const int status = APipe ? pclose(APipe) : -1;
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class ConvertCommandTest : public ::testing::Test {
 protected:
  ConvertCommandTest() : Dir(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    for (const char* folder : {"out", "home", "tmp"}) std::filesystem::create_directories(Dir.Path() / folder);
    std::filesystem::copy_file(Fixture("av_6s.mkv"), Dir / "a.mp4");
    std::filesystem::copy_file(Fixture("audio.mp3"), Dir / "b.mp3");
  }
  TRun Run(const std::string& AArgs) { return Finish(Start(Dir, AArgs)); }
  TScratchDir Dir;
};

TEST_F(ConvertCommandTest, ConvertsEveryFileWithOneProfile) {
  // A movie profile refuses the file without a picture when it is added, and
  // says so; the other file converts and the command reports the refusal.
  const TRun run = Run("--profile 'MPEG-4 Movie (*.mp4)' --out out a.mp4 b.mp3");
  ASSERT_EQ(run.Status, 1) << run.Output;
  EXPECT_NE(run.Output.find("converted " + (Dir / "out/a.mp4")), std::string::npos) << run.Output;
  EXPECT_NE(run.Output.find("b.mp3: the profile \"MPEG-4 Movie (*.mp4)\" makes a video and needs a picture"),
            std::string::npos)
      << run.Output;
  EXPECT_FALSE(std::filesystem::exists(Dir / "out/b.mp4"));
  EXPECT_NE(run.Output.find("overall 6/6 s"), std::string::npos) << run.Output;
  const zvtest::TProbe video = zvtest::Probe(Dir / "out/a.mp4");
  ASSERT_TRUE(video.Ok);
  EXPECT_NEAR(video.Duration(), 6.0, 0.2);
  EXPECT_FALSE(video.Stream("video").empty());
  // The same files with an audio profile both convert.
  ASSERT_EQ(Run("--profile 'MP3 Audio (*.mp3)' --out out a.mp4 b.mp3").Status, 0);
  EXPECT_TRUE(zvtest::Probe(Dir / "out/b.mp3").Ok);
  // No default folder was made, and no library folder is left.
  EXPECT_TRUE(std::filesystem::is_empty(Dir.Path() / "home"));
  EXPECT_TRUE(std::filesystem::is_empty(Dir.Path() / "tmp"));
}

// A 4:3 file and a 16:9 one in one run with Keep Aspect: each picture keeps
// its shape inside the bars, its pixels square (the frame's own 480:272).
TEST_F(ConvertCommandTest, KeepAspectLetterboxesEachFileByItsOwnShape) {
  std::filesystem::copy_file(Fixture("av_wide_2s.mkv"), Dir / "wide.mkv");
  const TRun run = Run("--profile 'Sony PSP MPEG-4 H264 Movie (*.mp4)' --keep-aspect --out out a.mp4 wide.mkv");
  ASSERT_EQ(run.Status, 0) << run.Output;
  for (const char* name : {"out/a.mp4", "out/wide.mp4"}) {
    const zvtest::TProbe probe = zvtest::Probe(Dir / name);
    ASSERT_TRUE(probe.Ok) << name;
    const zvtest::TProbe::TFields video = probe.Stream("video");
    ASSERT_FALSE(video.empty()) << name;
    EXPECT_EQ(video.at("width"), "480") << name;
    EXPECT_EQ(video.at("height"), "272") << name;
    const std::string dar = video.at("display_aspect_ratio");
    const double shown = std::stod(dar.substr(0, dar.find(':'))) / std::stod(dar.substr(dar.find(':') + 1));
    EXPECT_NEAR(shown, 480.0 / 272, 0.01) << name << " shows at " << dar;
  }
}

TEST_F(ConvertCommandTest, AFileThatCannotBeReadFailsAloneAndExistingOutputsStay) {
  std::ofstream(Dir / "broken.mp3") << "not media";
  std::ofstream(Dir / "out/b.mp3") << "mine";
  const TRun run = Run("--category audio_a --out out broken.mp3 b.mp3");
  EXPECT_EQ(run.Status, 1) << run.Output;
  EXPECT_NE(run.Output.find("***File load error: "), std::string::npos) << run.Output;
  EXPECT_NE(run.Output.find("converted " + (Dir / "out/b_(1).mp3")), std::string::npos) << run.Output;
  std::ifstream kept(Dir / "out/b.mp3");
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "mine");
}

TEST_F(ConvertCommandTest, TwoCopiesAtOnceEachUseTheirOwnLibraryFolder) {
  std::filesystem::create_directories(Dir.Path() / "out2");
  FILE* first = Start(Dir, "-v --profile 'MPEG-4 Movie (*.mp4)' --out out a.mp4");
  FILE* second = Start(Dir, "-v --profile 'MPEG-4 Movie (*.mp4)' --out out2 a.mp4");
  const TRun runs[] = {Finish(first), Finish(second)};
  std::set<std::string> folders;
  for (const TRun& run : runs) {
    EXPECT_EQ(run.Status, 0) << run.Output;
    const size_t at = run.Output.find("Libraries from ");
    ASSERT_NE(at, std::string::npos) << run.Output;
    const std::string folder = run.Output.substr(at + 15, run.Output.find('\n', at) - at - 15);
    EXPECT_EQ(std::filesystem::path(folder).parent_path(), Dir.Path() / "tmp");
    EXPECT_NE(run.Output.find("***File \"a.mp4\" has been added to convert list."), std::string::npos);
    folders.insert(folder);
  }
  EXPECT_EQ(folders.size(), 2u);
  EXPECT_TRUE(zvtest::Probe(Dir / "out/a.mp4").Ok);
  EXPECT_TRUE(zvtest::Probe(Dir / "out2/a.mp4").Ok);
  EXPECT_TRUE(std::filesystem::is_empty(Dir.Path() / "tmp"));
}

TEST_F(ConvertCommandTest, BadCommandLines) {
  const std::pair<const char*, const char*> cases[] = {
      {"--out out", "no files given"},
      {"--profile 'No Such Profile' --out out a.mp4", "no profile \"No Such Profile\""},
      {"--out missing a.mp4", "the output folder missing does not exist"},
      {"--jobs 0 a.mp4", "--jobs needs"},
      {"--frobnicate a.mp4", "unknown option --frobnicate"},
  };
  for (const auto& [args, message] : cases) {
    const TRun run = Run(args);
    EXPECT_EQ(run.Status, 2) << args << "\n" << run.Output;
    EXPECT_NE(run.Output.find(message), std::string::npos) << args << "\n" << run.Output;
  }
}

}  // namespace
