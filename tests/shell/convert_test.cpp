// "zentravo-cli convert" as a user runs it: the files converted with one
// profile into the output folder, failures reported per file while the
// others convert, and two copies running side by side, each with its own
// library folder.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "tests/support/Probe.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestSupport.h"

namespace {

using zvtest::Fixture;
using zvtest::ScratchDir;

// Started apart from its collection, so several can run at once.
FILE* Start(const ScratchDir& dir, const std::string& args) {
  return zvtest::StartProgram("cd '" + dir.Path().string() + "' && HOME='" + (dir / "home") + "' TMPDIR='" +
                              (dir / "tmp") + "' '" ZV_CLI "' convert " + args);
}

zvtest::ProgramRun Finish(FILE* pipe) { return zvtest::FinishProgram(pipe); }

class ConvertCommandTest : public ::testing::Test {
 protected:
  ConvertCommandTest() : dir(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    for (const char* folder : {"out", "home", "tmp"}) std::filesystem::create_directories(dir.Path() / folder);
    std::filesystem::copy_file(Fixture("av_6s.mkv"), dir / "a.mp4");
    std::filesystem::copy_file(Fixture("audio.mp3"), dir / "b.mp3");
  }
  zvtest::ProgramRun Run(const std::string& args) { return Finish(Start(dir, args)); }
  ScratchDir dir;
};

TEST_F(ConvertCommandTest, ConvertsEveryFileWithOneProfile) {
  // A movie profile refuses the file without a picture when it is added, and
  // says so; the other file converts and the command reports the refusal.
  const zvtest::ProgramRun run = Run("--profile 'MPEG-4 Movie (*.mp4)' --out out a.mp4 b.mp3");
  ASSERT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("converted " + (dir / "out/a.mp4")), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("b.mp3: the profile \"MPEG-4 Movie (*.mp4)\" makes a video and needs a picture"),
            std::string::npos)
      << run.output;
  EXPECT_FALSE(std::filesystem::exists(dir / "out/b.mp4"));
  EXPECT_NE(run.output.find("overall 6/6 s"), std::string::npos) << run.output;
  const zvtest::ProbeResult video = zvtest::Probe(dir / "out/a.mp4");
  ASSERT_TRUE(video.ok);
  EXPECT_NEAR(video.Duration(), 6.0, 0.2);
  EXPECT_FALSE(video.Stream("video").empty());
  // The same files with an audio profile both convert.
  ASSERT_EQ(Run("--profile 'MP3 Audio (*.mp3)' --out out a.mp4 b.mp3").status, 0);
  EXPECT_TRUE(zvtest::Probe(dir / "out/b.mp3").ok);
  // No default folder was made, and no library folder is left.
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path() / "home"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path() / "tmp"));
}

// A 4:3 file and a 16:9 one in one run with Keep Aspect: each picture keeps
// its shape inside the bars, its pixels square (the frame's own 480:272).
TEST_F(ConvertCommandTest, KeepAspectLetterboxesEachFileByItsOwnShape) {
  std::filesystem::copy_file(Fixture("av_wide_2s.mkv"), dir / "wide.mkv");
  const zvtest::ProgramRun run =
      Run("--profile 'Sony PSP MPEG-4 H264 Movie (*.mp4)' --keep-aspect --out out a.mp4 wide.mkv");
  ASSERT_EQ(run.status, 0) << run.output;
  for (const char* name : {"out/a.mp4", "out/wide.mp4"}) {
    const zvtest::ProbeResult probe = zvtest::Probe(dir / name);
    ASSERT_TRUE(probe.ok) << name;
    const zvtest::ProbeResult::Fields video = probe.Stream("video");
    ASSERT_FALSE(video.empty()) << name;
    EXPECT_EQ(video.at("width"), "480") << name;
    EXPECT_EQ(video.at("height"), "272") << name;
    const std::string dar = video.at("display_aspect_ratio");
    const double shown = std::stod(dar.substr(0, dar.find(':'))) / std::stod(dar.substr(dar.find(':') + 1));
    EXPECT_NEAR(shown, 480.0 / 272, 0.01) << name << " shows at " << dar;
  }
}

TEST_F(ConvertCommandTest, AFileThatCannotBeReadFailsAloneAndExistingOutputsStay) {
  std::ofstream(dir / "broken.mp3") << "not media";
  std::ofstream(dir / "out/b.mp3") << "mine";
  const zvtest::ProgramRun run = Run("--category audio_a --out out broken.mp3 b.mp3");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("***File load error: "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("converted " + (dir / "out/b_(1).mp3")), std::string::npos) << run.output;
  std::ifstream kept(dir / "out/b.mp3");
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "mine");
}

TEST_F(ConvertCommandTest, AFileTheChecksHoldBackIsNamedByItsSource) {
  const zvtest::ProgramRun run = Run("--category audio_a --out /proc b.mp3");
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("\nnot converted b.mp3\n"), std::string::npos) << run.output;
}

TEST_F(ConvertCommandTest, TwoCopiesAtOnceEachUseTheirOwnLibraryFolder) {
  std::filesystem::create_directories(dir.Path() / "out2");
  FILE* first = Start(dir, "-v --profile 'MPEG-4 Movie (*.mp4)' --out out a.mp4");
  FILE* second = Start(dir, "-v --profile 'MPEG-4 Movie (*.mp4)' --out out2 a.mp4");
  const zvtest::ProgramRun runs[] = {Finish(first), Finish(second)};
  std::set<std::string> folders;
  for (const zvtest::ProgramRun& run : runs) {
    EXPECT_EQ(run.status, 0) << run.output;
    const size_t at = run.output.find("Libraries from ");
    ASSERT_NE(at, std::string::npos) << run.output;
    const std::string folder = run.output.substr(at + 15, run.output.find('\n', at) - at - 15);
    EXPECT_EQ(std::filesystem::path(folder).parent_path(), dir.Path() / "tmp");
    EXPECT_NE(run.output.find("***File \"a.mp4\" has been added to convert list."), std::string::npos);
    folders.insert(folder);
  }
  EXPECT_EQ(folders.size(), 2u);
  EXPECT_TRUE(zvtest::Probe(dir / "out/a.mp4").ok);
  EXPECT_TRUE(zvtest::Probe(dir / "out2/a.mp4").ok);
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path() / "tmp"));
}

// The run states its plan in the log: --jobs N keeps N; without it the
// plan takes as many files at once as there are cores, and the video
// encoders running side by side share the cores out.
TEST_F(ConvertCommandTest, TheLogStatesTheRunsPlan) {
  std::filesystem::copy_file(Fixture("av_6s.mkv"), dir / "c.mp4");
  const int cores = std::max(1, static_cast<int>(::sysconf(_SC_NPROCESSORS_ONLN)));
  const std::string profile = "-v --profile 'Sony PSP MPEG-4 H264 Movie (*.mp4)' --overwrite --out out ";
  const std::string each =
      std::to_string(std::max(1, cores / 2)) + (cores / 2 > 1 ? " encoder threads" : " encoder thread");
  const std::string shared = cores == 1 ? "2 jobs at a time (1 core)"
                                        : "2 jobs at a time, " + each + " each (" + std::to_string(cores) + " cores)";
  const struct {
    std::string args, plan;
    bool lowered;
  } cases[] = {
      {"a.mp4 c.mp4", cores == 1 ? "1 job at a time (1 core)" : shared, cores > 1},
      {"--jobs 1 a.mp4 c.mp4", "1 job at a time (", false},
      {"--jobs 2 a.mp4 c.mp4", shared, cores > 1},
      {"a.mp4", "1 job at a time (", false},
  };
  for (const auto& c : cases) {
    const zvtest::ProgramRun run = Run(profile + c.args);
    ASSERT_EQ(run.status, 0) << c.args << "\n" << run.output;
    EXPECT_NE(run.output.find("Conversion plan: " + c.plan), std::string::npos) << c.args << "\n" << run.output;
    EXPECT_EQ(run.output.find("a.mp4: encoder threads lowered from ") != std::string::npos, c.lowered) << c.args << "\n"
                                                                                                       << run.output;
  }
  EXPECT_TRUE(zvtest::Probe(dir / "out/c.mp4").ok);
}

// A file named like another command is a file; after "--", so is one named
// like an option, also when files came before it.
TEST_F(ConvertCommandTest, FilesNamedLikeCommandsOrOptions) {
  std::filesystem::copy_file(Fixture("audio.mp3"), dir / "dvd");
  std::filesystem::copy_file(Fixture("audio.mp3"), dir / "-c.mp3");
  const zvtest::ProgramRun run = Run("--category audio_a --out out dvd -- -c.mp3");
  ASSERT_EQ(run.status, 0) << run.output;
  const size_t first = run.output.find("converted " + (dir / "out/dvd.mp3"));
  const size_t second = run.output.find("converted " + (dir / "out/-c.mp3"));
  EXPECT_NE(second, std::string::npos) << run.output;
  EXPECT_LT(first, second) << run.output;
}

TEST_F(ConvertCommandTest, BadCommandLines) {
  const std::pair<const char*, const char*> cases[] = {
      {"--out out", "no files given"},
      {"--profile 'No Such Profile' --out out a.mp4", "no profile \"No Such Profile\""},
      {"--jobs 0 a.mp4", "--jobs needs"},
      {"--frobnicate a.mp4", "unknown option --frobnicate"},
  };
  for (const auto& [args, message] : cases) {
    const zvtest::ProgramRun run = Run(args);
    EXPECT_EQ(run.status, 2) << args << "\n" << run.output;
    EXPECT_NE(run.output.find(message), std::string::npos) << args << "\n" << run.output;
  }
}

}  // namespace
