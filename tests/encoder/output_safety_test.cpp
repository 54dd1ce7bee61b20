// What zentravo-cli may and may not do to files on disk: it never writes over
// a source, never truncates or removes a file when a run fails or is refused,
// cleans up what a killed run left, and writes what an input names only into
// the working folder.
#include <sys/file.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/encoder/CliRun.h"
#include "tests/support/Probe.h"

using zvtest::CliRun;
using zvtest::CliSetting;
using zvtest::Fixture;
using zvtest::ReadFile;
using zvtest::RunCli;

namespace {

namespace fs = std::filesystem;

class OutputSafetyTest : public ::testing::Test {
 protected:
  // Runs in the scratch folder, so relative names mean files there.
  CliRun Run(const std::vector<std::string>& args, rlim_t fileSizeLimit = RLIM_INFINITY) {
    return RunCli(args, dir / "stderr.txt", CliSetting{{}, dir.Path().string(), fileSizeLimit});
  }
  void Write(const std::string& name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }
  std::vector<std::string> TemporaryFiles() {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir.Path()))
      if (entry.path().extension() == ".zvpart") found.push_back(entry.path().filename().string());
    return found;
  }
  zvtest::ScratchDir dir{"safety"};
};

}  // namespace

TEST_F(OutputSafetyTest, AnOutputThatIsAnInputIsRefusedAndTheSourceStaysWhole) {
  fs::copy_file(Fixture("av_3s.mkv"), dir / "x.mkv");
  fs::create_symlink("x.mkv", dir / "link.mkv");
  const std::string source = ReadFile(dir / "x.mkv");
  const std::vector<std::vector<std::string>> cases = {
      {"-y", "-i", "x.mkv", "x.mkv"},
      {"-y", "-i", "x.mkv", "./x.mkv"},
      {"-y", "-i", "x.mkv", dir / "x.mkv"},
      {"-y", "-i", "x.mkv", "file:x.mkv"},
      {"-y", "-i", "x.mkv", "link.mkv"},
      {"-i", "x.mkv", "-c", "copy", "x.mkv"},
      {"-y", "-i", Fixture("av_3s.mkv"), "-i", "x.mkv", "-join", "-c", "copy", "./x.mkv"},
  };
  for (const auto& args : cases) {
    const CliRun run = Run(args);
    EXPECT_EQ(run.status, 1) << args.back() << "\n" << run.errors;
    EXPECT_NE(run.errors.find("a source is never written over"), std::string::npos) << run.errors;
    EXPECT_EQ(ReadFile(dir / "x.mkv"), source) << args.back();
    EXPECT_TRUE(fs::is_symlink(dir / "link.mkv"));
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
      {{"-v", "error", "-y", "-i", Fixture("av_6s.mkv"), "-c:v", "mpeg4", "-c:a", "mp2", "keep.mkv"},
       64 * 1024,
       1,
       "File too large"},
      {{"-n", "-i", Fixture("av_3s.mkv"), "-c", "copy", "keep.mkv"},
       RLIM_INFINITY,
       1,
       "File 'keep.mkv' already exists. Exiting."},
      {{"-n", "-i", Fixture("av_3s.mkv"), "-b:v", "-5", "keep.mkv"}, RLIM_INFINITY, 2, "not a bit rate greater than 0"},
      {{"-i", Fixture("av_3s.mkv"), "-c:v", "nonesuch", "keep.mkv"}, RLIM_INFINITY, 2, "Unknown encoder 'nonesuch'"},
  };
  for (const auto& c : cases) {
    Write("keep.mkv", precious);
    const CliRun run = Run(c.args, c.limit);
    EXPECT_EQ(run.status, c.status) << c.message << "\n" << run.errors;
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
    EXPECT_EQ(ReadFile(dir / "keep.mkv"), precious) << c.message;
    EXPECT_TRUE(TemporaryFiles().empty()) << c.message;
  }
  // Without -n the finished output replaces the file, as asked.
  ASSERT_EQ(Run({"-i", Fixture("av_3s.mkv"), "-c", "copy", "keep.mkv"}).status, 0);
  EXPECT_NEAR(zvtest::Probe(dir / "keep.mkv").Duration(), 3.0, 0.1);
}

TEST_F(OutputSafetyTest, AWriteFailureAtTheEndIsAFailureAndLeavesNoFile) {
  // Everything fits the I/O buffer until the trailer and the close.
  for (const char* name : {"full.mp3", "full.mp4"}) {
    const CliRun run = Run(
        {"-v", "error", "-y", "-i", Fixture("av_3s.mkv"), "-vn", "-t", "2", "-c:a", "libmp3lame", "-ab", "64k", name},
        4096);
    EXPECT_EQ(run.status, 1) << name << "\n" << run.errors;
    EXPECT_NE(run.errors.find("File too large"), std::string::npos) << run.errors;
    EXPECT_FALSE(fs::exists(dir / name)) << name;
  }
  EXPECT_TRUE(TemporaryFiles().empty());
}

TEST_F(OutputSafetyTest, WhatAKilledRunLeftIsRemovedButNotTheFileOfARunningOne) {
  Write(".out.mkv.AAAAAAAA.zvpart", "left by a killed run");
  Write(".out.mkv.BBBBBBBB.zvpart", "being written");
  const int live = open((dir / ".out.mkv.BBBBBBBB.zvpart").c_str(), O_RDONLY);
  ASSERT_EQ(flock(live, LOCK_EX), 0);
  const CliRun run = Run({"-y", "-i", Fixture("av_3s.mkv"), "-c", "copy", "out.mkv"});
  close(live);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(TemporaryFiles(), std::vector<std::string>{".out.mkv.BBBBBBBB.zvpart"});
  // A muxer that reads its own file back (moving the index to the front)
  // reads the file being written, not the final name.
  ASSERT_EQ(Run({"-y", "-i", Fixture("av_3s.mkv"), "-c", "copy", "-movflags", "+faststart", "fast.mp4"}).status, 0);
  EXPECT_NEAR(zvtest::Probe(dir / "fast.mp4").Duration(), 3.0, 0.1);
  const std::string fast = ReadFile(dir / "fast.mp4");
  EXPECT_LT(fast.find("moov"), fast.find("mdat"));
}

TEST_F(OutputSafetyTest, AnAttachmentNameFromTheInputStaysInTheWorkingFolder) {
  Write("note.txt", "attached");
  const std::string made = dir / "att.mkv";
  ASSERT_EQ(std::system(
                ("ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48:duration=0.2 -attach '" + (dir / "note.txt") +
                 "' -metadata:s:t mimetype=text/plain -metadata:s:t 'filename=../escape.txt' -c:v mpeg4 '" + made + "'")
                    .c_str()),
            0);
  fs::create_directory(dir / "work");
  const auto runIn = [&](const std::string& folder) {
    return RunCli({"-dump_attachment:t", "", "-i", made, "-t", "0.1", "-f", "null", "-"}, dir / "stderr.txt",
                  CliSetting{{}, folder, RLIM_INFINITY});
  };
  ASSERT_EQ(runIn(dir / "work").status, 0);
  EXPECT_EQ(ReadFile(dir / "work/escape.txt"), "attached");
  EXPECT_FALSE(fs::exists(dir / "escape.txt"));
  // Without -y a file of that name is left alone.
  std::ofstream(dir / "work/escape.txt") << "mine";
  EXPECT_EQ(runIn(dir / "work").status, 0);
  EXPECT_EQ(ReadFile(dir / "work/escape.txt"), "mine");
}

TEST_F(OutputSafetyTest, ValuesThatMeanNothingAreBadCommandLines) {
  const std::vector<std::vector<std::string>> refused = {
      {"-t", "-1"}, {"-t", "0"},   {"-vframes", "-1"}, {"-fs", "-1"},   {"-ar", "-44100"}, {"-ac", "0"},
      {"-r", "0"},  {"-s", "0x0"}, {"-b:a", "-1"},     {"-ab", "-64k"}, {"-qscale", "-1"}, {"-threads", "-1"},
  };
  for (const auto& option : refused) {
    const CliRun run = Run({"-y", "-i", Fixture("av_3s.mkv"), option[0], option[1], "out.mkv"});
    EXPECT_EQ(run.status, 2) << option[0] << " " << option[1] << "\n" << run.errors;
    EXPECT_FALSE(fs::exists(dir / "out.mkv")) << option[0];
  }
  // Where a negative value means something it stays allowed.
  for (const std::vector<std::string>& option : {std::vector<std::string>{"-itsoffset", "-0.5"}, {"-vsync", "-1"}}) {
    const CliRun run = Run({"-y", "-i", Fixture("av_3s.mkv"), option[0], option[1], "-c", "copy", "out.mkv"});
    EXPECT_EQ(run.status, 0) << option[0] << "\n" << run.errors;
  }
}
