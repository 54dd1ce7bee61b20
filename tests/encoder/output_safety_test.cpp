// What zentravo-cli may and may not do to files on disk: it never writes over
// a source, never truncates or removes a file when a run fails or is refused,
// cleans up what a killed run left, and writes what an input names only into
// the working folder.
#include <sys/file.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "CliRun.h"
#include "Probe.h"

using zvtest::Fixture;
using zvtest::ReadFile;
using zvtest::RunCli;
using zvtest::TCliRun;
using zvtest::TCliSetting;

namespace {

namespace fs = std::filesystem;

class OutputSafetyTest : public ::testing::Test {
 protected:
  // Runs in the scratch folder, so relative names mean files there.
  TCliRun Run(const std::vector<std::string>& AArgs, rlim_t AFileSizeLimit = RLIM_INFINITY) {
    return RunCli(AArgs, Dir / "stderr.txt", TCliSetting{{}, Dir.Path().string(), AFileSizeLimit});
  }
  void Write(const std::string& AName, const std::string& AText) { std::ofstream(Dir / AName, std::ios::binary) << AText; }
  std::vector<std::string> TemporaryFiles() {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(Dir.Path()))
      if (entry.path().extension() == ".zvpart") found.push_back(entry.path().filename().string());
    return found;
  }
  zvtest::TScratchDir Dir{"safety"};
};

}  // namespace

TEST_F(OutputSafetyTest, AnOutputThatIsAnInputIsRefusedAndTheSourceStaysWhole) {
  fs::copy_file(Fixture("av_3s.mkv"), Dir / "x.mkv");
  fs::create_symlink("x.mkv", Dir / "link.mkv");
  const std::string source = ReadFile(Dir / "x.mkv");
  const std::vector<std::vector<std::string>> cases = {
      {"-y", "-i", "x.mkv", "x.mkv"},
      {"-y", "-i", "x.mkv", "./x.mkv"},
      {"-y", "-i", "x.mkv", Dir / "x.mkv"},
      {"-y", "-i", "x.mkv", "file:x.mkv"},
      {"-y", "-i", "x.mkv", "link.mkv"},
      {"-i", "x.mkv", "-c", "copy", "x.mkv"},
      {"-y", "-i", Fixture("av_3s.mkv"), "-i", "x.mkv", "-join", "-c", "copy", "./x.mkv"},
  };
  for (const auto& args : cases) {
    const TCliRun run = Run(args);
    EXPECT_EQ(run.Status, 1) << args.back() << "\n" << run.Errors;
    EXPECT_NE(run.Errors.find("a source is never written over"), std::string::npos) << run.Errors;
    EXPECT_EQ(ReadFile(Dir / "x.mkv"), source) << args.back();
    EXPECT_TRUE(fs::is_symlink(Dir / "link.mkv"));
  }
  EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(OutputSafetyTest, AFailedOrRefusedRunLeavesTheFileThatStoodThereWhole) {
  const std::string precious = "a file the user wants to keep\n";
  struct {
    std::vector<std::string> args;
    rlim_t limit;
    int status;
    std::string message;
  } const cases[] = {
      // Fails while writing: the disk (here a size limit) is full.
      {{"-v", "error", "-y", "-i", Fixture("av_6s.mkv"), "-c:v", "mpeg4", "-c:a", "mp2", "keep.mkv"}, 64 * 1024, 1,
       "File too large"},
      {{"-n", "-i", Fixture("av_3s.mkv"), "-c", "copy", "keep.mkv"}, RLIM_INFINITY, 1,
       "File 'keep.mkv' already exists. Exiting."},
      {{"-n", "-i", Fixture("av_3s.mkv"), "-b:v", "-5", "keep.mkv"}, RLIM_INFINITY, 2, "not a bit rate greater than 0"},
      {{"-i", Fixture("av_3s.mkv"), "-c:v", "nonesuch", "keep.mkv"}, RLIM_INFINITY, 2, "Unknown encoder 'nonesuch'"},
  };
  for (const auto& c : cases) {
    Write("keep.mkv", precious);
    const TCliRun run = Run(c.args, c.limit);
    EXPECT_EQ(run.Status, c.status) << c.message << "\n" << run.Errors;
    EXPECT_NE(run.Errors.find(c.message), std::string::npos) << run.Errors;
    EXPECT_EQ(ReadFile(Dir / "keep.mkv"), precious) << c.message;
    EXPECT_TRUE(TemporaryFiles().empty()) << c.message;
  }
  // Without -n the finished output replaces the file, as asked.
  ASSERT_EQ(Run({"-i", Fixture("av_3s.mkv"), "-c", "copy", "keep.mkv"}).Status, 0);
  EXPECT_NEAR(zvtest::Probe(Dir / "keep.mkv").Duration(), 3.0, 0.1);
}

TEST_F(OutputSafetyTest, AWriteFailureAtTheEndIsAFailureAndLeavesNoFile) {
  // Everything fits the I/O buffer until the trailer and the close.
  for (const char* name : {"full.mp3", "full.mp4"}) {
    const TCliRun run = Run(
        {"-v", "error", "-y", "-i", Fixture("av_3s.mkv"), "-vn", "-t", "2", "-c:a", "libmp3lame", "-ab", "64k", name},
        4096);
    EXPECT_EQ(run.Status, 1) << name << "\n" << run.Errors;
    EXPECT_NE(run.Errors.find("File too large"), std::string::npos) << run.Errors;
    EXPECT_FALSE(fs::exists(Dir / name)) << name;
  }
  EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(OutputSafetyTest, WhatAKilledRunLeftIsRemovedButNotTheFileOfARunningOne) {
  Write(".out.mkv.AAAAAAAA.zvpart", "left by a killed run");
  Write(".out.mkv.BBBBBBBB.zvpart", "being written");
  const int live = open((Dir / ".out.mkv.BBBBBBBB.zvpart").c_str(), O_RDONLY);
  ASSERT_EQ(flock(live, LOCK_EX), 0);
  const TCliRun run = Run({"-y", "-i", Fixture("av_3s.mkv"), "-c", "copy", "out.mkv"});
  close(live);
  ASSERT_EQ(run.Status, 0) << run.Errors;
  EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{".out.mkv.BBBBBBBB.zvpart"});
  // A muxer that reads its own file back (moving the index to the front)
  // reads the file being written, not the final name.
  ASSERT_EQ(Run({"-y", "-i", Fixture("av_3s.mkv"), "-c", "copy", "-movflags", "+faststart", "fast.mp4"}).Status, 0);
  EXPECT_NEAR(zvtest::Probe(Dir / "fast.mp4").Duration(), 3.0, 0.1);
  const std::string fast = ReadFile(Dir / "fast.mp4");
  EXPECT_LT(fast.find("moov"), fast.find("mdat"));
}

TEST_F(OutputSafetyTest, AnAttachmentNameFromTheInputStaysInTheWorkingFolder) {
  Write("note.txt", "attached");
  const std::string made = Dir / "att.mkv";
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:duration=0.2 -attach '" + (Dir / "note.txt") +
                         "' -metadata:s:t mimetype=text/plain -metadata:s:t 'filename=../escape.txt' -c:v mpeg4 '" +
                         made + "'")
                            .c_str()),
            0);
  fs::create_directory(Dir / "work");
  const auto runIn = [&](const std::string& AFolder) {
    return RunCli({"-dump_attachment:t", "", "-i", made, "-t", "0.1", "-f", "null", "-"}, Dir / "stderr.txt",
                  TCliSetting{{}, AFolder, RLIM_INFINITY});
  };
  ASSERT_EQ(runIn(Dir / "work").Status, 0);
  EXPECT_EQ(ReadFile(Dir / "work/escape.txt"), "attached");
  EXPECT_FALSE(fs::exists(Dir / "escape.txt"));
  // Without -y a file of that name is left alone.
  std::ofstream(Dir / "work/escape.txt") << "mine";
  EXPECT_EQ(runIn(Dir / "work").Status, 0);
  EXPECT_EQ(ReadFile(Dir / "work/escape.txt"), "mine");
}

TEST_F(OutputSafetyTest, ValuesThatMeanNothingAreBadCommandLines) {
  const std::vector<std::vector<std::string>> refused = {
      {"-t", "-1"},   {"-t", "0"},    {"-vframes", "-1"}, {"-fs", "-1"},    {"-ar", "-44100"},     {"-ac", "0"},
      {"-r", "0"},    {"-s", "0x0"},  {"-b:a", "-1"},     {"-ab", "-64k"},  {"-qscale", "-1"},     {"-threads", "-1"},
  };
  for (const auto& option : refused) {
    const TCliRun run = Run({"-y", "-i", Fixture("av_3s.mkv"), option[0], option[1], "out.mkv"});
    EXPECT_EQ(run.Status, 2) << option[0] << " " << option[1] << "\n" << run.Errors;
    EXPECT_FALSE(fs::exists(Dir / "out.mkv")) << option[0];
  }
  // Where a negative value means something it stays allowed.
  for (const std::vector<std::string>& option : {std::vector<std::string>{"-itsoffset", "-0.5"}, {"-vsync", "-1"}}) {
    const TCliRun run = Run({"-y", "-i", Fixture("av_3s.mkv"), option[0], option[1], "-c", "copy", "out.mkv"});
    EXPECT_EQ(run.Status, 0) << option[0] << "\n" << run.Errors;
  }
}
