// zentravo-cli in engine and batch mode, run as a program: exit status,
// messages and the files it writes.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/encoder/CliRun.h"
#include "tests/support/Probe.h"

using zvtest::Fixture;

namespace {

using zvtest::CliRun;
using zvtest::CliSetting;
using zvtest::ReadFile;
using zvtest::RunCli;

class CliTest : public ::testing::Test {
 protected:
  // An empty interruptWhen lets the program run to its own end; otherwise RunCli polls stderr and
  // sends SIGINT at the first match. Each call overwrites the output files of the one before.
  CliRun Run(const std::vector<std::string>& args, const std::string& interruptWhen = {}) {
    return RunCli(args, dir / "stderr.txt", interruptWhen);
  }
  zvtest::ScratchDir dir{"cli"};
};

// A tag of the container as ffprobe reads it.
std::string FormatTag(const std::string& path, const std::string& key) {
  // The command goes through a shell, so the path is put in single quotes: spaces are fine, but a
  // path that itself holds a single quote would break it. The output options leave just the bare
  // value, without section lines or the key.
  FILE* pipe = popen(
      ("ffprobe -v error -show_entries format_tags=" + key + " -of default=nw=1:nk=1 '" + path + "'").c_str(), "r");
  // Takes the first line only, at most 255 characters, and keeps its newline, which is why the
  // expected values end in "\n". If ffprobe prints nothing, as for a tag that is absent, the
  // result is an empty string.
  char text[256] = {};
  const bool read = pipe && std::fgets(text, sizeof text, pipe);
  if (pipe) pclose(pipe);
  return read ? text : "";
}

// The search moves on by one character, so overlapping matches count too: "aa" is found twice in
// "aaa".
size_t Occurrences(const std::string& text, const std::string& piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

}  // namespace

// The joined case expects the sum of its inputs, 6 s + 3 s = 9 s. The title with quotes reaches
// the program unchanged because RunCli passes the arguments to execv without a shell.
TEST_F(CliTest, CopyTranscodeAndJoinThroughTheCommandLine) {
  struct {
    std::vector<std::string> args;
    const char* output;
    double duration;
    const char* videoCodec;
  } const cases[] = {
      {{"-i", Fixture("av_3s.mkv"), "-c", "copy"}, "copy.mkv", 3.0, "h264"},
      {{"-i", Fixture("av_3s.mkv"), "-c:v", "mpeg4", "-b:v", "400k", "-c:a", "mp2"}, "enc.mp4", 3.0, "mpeg4"},
      {{"-i", Fixture("av_6s.mkv"), "-i", Fixture("av_3s.mkv"), "-join", "-c:v", "mpeg4", "-c:a", "mp2"},
       "join.mkv",
       9.0,
       "mpeg4"},
      {{"-i", Fixture("av_3s.mkv"), "-metadata", "title=A B \"quoted\"", "-c", "copy"}, "meta.mkv", 3.0, "h264"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    // The output goes last because options placed before a file name apply to that file.
    args.push_back(dir / c.output);
    const CliRun run = Run(args);
    // Fatal, since the probes below need the file that this run writes.
    ASSERT_EQ(run.status, 0) << c.output << "\n" << run.errors;
    const zvtest::ProbeResult probe = zvtest::Probe(dir / c.output);
    EXPECT_NEAR(probe.Duration(), c.duration, 0.15) << c.output;
    EXPECT_EQ(probe.Stream("video")["codec_name"], c.videoCodec) << c.output;
  }
  EXPECT_EQ(FormatTag(dir / "meta.mkv", "title"), "A B \"quoted\"\n");
}

// Options as a user types them, checked in the files written.
TEST_F(CliTest, DecoderOptionsAndTheTimestampReachTheFile) {
  // Given before the input, a lowered resolution is the decoder's: half the size.
  const CliRun low =
      Run({"-lowres", "1", "-i", Fixture("interlaced_2997.mpg"), "-t", "0.5", "-an", "-c:v", "mpeg4", dir / "low.avi"});
  ASSERT_EQ(low.status, 0) << low.errors;
  // The fields are text, hence the comparison with "360" and not 360. A lowres of 1 halves each
  // side once: 720x480 becomes 360x240.
  zvtest::ProbeResult::Fields video = zvtest::Probe(dir / "low.avi").Stream("video");
  EXPECT_EQ(video["width"], "360");
  EXPECT_EQ(video["height"], "240");

  const char* saved = std::getenv("TZ");
  // Copied now, because the setenv below may invalidate the text that saved points to.
  const std::string savedZone = saved ? saved : "";
  // POSIX writes the offset with the sign reversed: -2 means local time is ahead of UTC by two
  // hours. So 03:04:05 without a zone is stored as 01:04:05 UTC, while the stamp that ends in Z is
  // already UTC and stays as it is.
  setenv("TZ", "XYZ-2", 1);  // the program's local time: two hours east of UTC
  const std::pair<const char*, const char*> stamps[] = {
      {"2020-01-02 03:04:05", "2020-01-02T01:04:05.000000Z"},
      {"2020-01-02T03:04:05Z", "2020-01-02T03:04:05.000000Z"},
  };
  for (auto [given, expected] : stamps) {
    const CliRun run = Run({"-i", Fixture("av_3s.mkv"), "-timestamp", given, "-c", "copy", dir / "stamp.mp4"});
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(run.errors.find("Failed to parse creation_time"), std::string::npos) << run.errors;
    EXPECT_EQ(FormatTag(dir / "stamp.mp4", "creation_time"), expected + std::string("\n")) << given;
  }
  // By now saved only tells whether TZ was set at all; the value comes from the copy.
  if (saved)
    setenv("TZ", savedZone.c_str(), 1);
  else
    unsetenv("TZ");
}

// Status 2 covers what the command line got wrong, even if it shows only when an encoder or filter
// is opened. Status 1 covers the files: a missing input, inputs of different sizes joined by copy,
// or an output name of 304 characters where Linux file systems commonly allow 255 bytes. Writing
// the same output as "./never.mkv" must not hide that two tasks would collide.
TEST_F(CliTest, FailuresGiveTheEngineMessageAndTheirStatus) {
  const std::string out = dir / "never.mkv";
  struct {
    std::vector<std::string> args;
    int status;
    std::string message;
  } const cases[] = {
      {{"-i", Fixture("av_3s.mkv"), "-bogus", "1", out}, 2, "Unrecognized option \"bogus\""},
      {{"-i", Fixture("no such.mkv"), out}, 1, Fixture("no such.mkv") + ": No such file or directory"},
      {{"-i", Fixture("av_3s.mkv"), "-c:v", "nonesuch", out}, 2, "Unknown encoder 'nonesuch'"},
      {{"-i", Fixture("av_3s.mkv")}, 2, "At least one output file must be specified"},
      {{"--task", "-i " + Fixture("av_3s.mkv") + " " + out, "--task", "-i " + Fixture("av_6s.mkv") + " " + out},
       2,
       "Two tasks would write the same output file"},
      {{"--task", "-i " + Fixture("av_3s.mkv") + " " + out, "--task",
        "-i " + Fixture("av_6s.mkv") + " " + (dir / "./never.mkv")},
       2,
       "Two tasks would write the same output file"},
      {{"-i", Fixture("av_3s.mkv"), "--task", "-i " + Fixture("av_6s.mkv") + " " + out}, 2, "usage:"},
      {{"-i", Fixture("av_3s.mkv"), "-i", Fixture("two_by_two.mkv"), "-join", "-c", "copy", out},
       1,
       "has size 1280x720 where input #0 has 320x240; re-encode"},
      {{"-i", Fixture("av_3s.mkv"), dir / (std::string(300, 'b') + ".mkv")}, 1, "File name too long"},
      {{"-i", Fixture("av_3s.mkv"), "-loglevel", "loud", out}, 2, "Possible levels are numbers or:\n"},
      {{"-i", Fixture("av_3s.mkv"), "-f", "nonesuch", out},
       2,
       "Requested output format 'nonesuch' is not a suitable output format"},
      // Refused only as the conversion starts: still a bad command line.
      {{"-i", Fixture("av_3s.mkv"), "-c:v", "libx264", "-me_method", "iter", out},
       2,
       "Error while opening encoder for output stream #0:0 (video) - the value \"iter\" is not valid for option "
       "\"me_method\" of the libx264 encoder"},
      {{"-i", Fixture("av_3s.mkv"), "-g", "x", out}, 2, "the value \"x\" is not valid for option \"g\""},
      {{"-i", Fixture("av_3s.mkv"), "-vf", "nosuchfilter", out}, 2, "No such filter: 'nosuchfilter'"},
  };
  for (const auto& c : cases) {
    const CliRun run = Run(c.args);
    EXPECT_EQ(run.status, c.status) << c.message << "\n" << run.errors;
    // Once, although the engine logs it at several levels before it fails.
    EXPECT_EQ(Occurrences(run.errors, c.message), 1u) << run.errors;
    // A carriage return would mean that a line redrawn in place had been printed before the
    // failure.
    EXPECT_EQ(run.errors.find('\r'), std::string::npos) << run.errors;
    // Every case that can write to this path has to leave it absent, so the file of one failing
    // case cannot hide behind the next.
    EXPECT_FALSE(std::filesystem::exists(out)) << c.message;
  }
}

// Every command answers -h/--help with its own text on stdout, and refuses an
// option it does not know or one left without its value with status 2 and a
// line that names it.
TEST_F(CliTest, HelpAndRefusalsOfEachCommand) {
  const std::string source = Fixture("av_3s.mkv");
  // A task that is valid in itself, so that the refusals below can come only from the option
  // placed beside it.
  const std::string task = "-i " + source + " " + (dir / "never.mkv");
  struct {
    std::vector<std::string> args;
    int status;
    // Expected texts that end in "\n" also fix the end of the line; the others match only the
    // beginning of a longer message.
    std::string shown;  // how stdout starts for a help, else a line of stderr
  } const cases[] = {
      {{"--help"}, 0, "usage: zentravo-cli [input options] -i INPUT [[input options] -i INPUT ...]"},
      {{"-h"}, 0, "usage: zentravo-cli [input options] -i INPUT [[input options] -i INPUT ...]"},
      {{"options", "--help"}, 0, "usage:\n       zentravo-cli options [--category GROUP | --profile TITLE]"},
      {{"convert", "--help"}, 0, "usage:\n       zentravo-cli convert [--category GROUP | --profile TITLE]"},
      {{"convert", source, "-h"}, 0, "usage:\n       zentravo-cli convert"},
      {{"dvd", "--help"}, 0, "usage: zentravo-cli dvd list PATH\n"},
      {{"dvd", "convert", "-h"}, 0, "usage: zentravo-cli dvd list PATH\n"},
      {{"clear", "--help"}, 0, "usage:\n       zentravo-cli clear "},
      {{"options", "--frobnicate", source}, 2, "zentravo-cli options: unknown option --frobnicate\n"},
      {{"convert", "--frobnicate", source}, 2, "zentravo-cli convert: unknown option --frobnicate\n"},
      {{"dvd", "list", source, "--titles", "1"}, 2, "zentravo-cli dvd: unknown option --titles\n"},
      {{"dvd", "list", source, "more"}, 2, "zentravo-cli dvd: unexpected argument more\n"},
      {{"options", source, "--size"}, 2, "zentravo-cli options: --size needs a value\n"},
      {{"convert", source, "--out"}, 2, "zentravo-cli convert: --out needs a value\n"},
      {{"dvd", "convert", source, "--titles"}, 2, "zentravo-cli dvd: --titles needs a value\n"},
      {{"--task", task, "--jobs"}, 2, "zentravo-cli: --jobs needs a value\n"},
      {{"--task"}, 2, "zentravo-cli: --task needs a value\n"},
      {{"--jobs", "0", "--task", task}, 2, "zentravo-cli: --jobs needs a whole number of at least 1, not \"0\"\n"},
      {{"--version", "--profiles"}, 2, "zentravo-cli: --version takes no other arguments\n"},
      {{"slurm", "--help"}, 0, "usage:\n       zentravo-cli slurm status JOBID"},
      {{"slurm", "status"}, 2, "zentravo-cli slurm: usage: zentravo-cli slurm status JOBID\n"},
      {{"slurm", "status", "../../etc"},
       2,
       "JOBID must be the number \"convert --slurm --no-wait\" printed, not ../../etc"},
      {{"convert", "--partition", "p", source}, 2, "convert: --partition, --slurm-opt and --no-wait go with --slurm\n"},
      {{"convert", "--slurm", source}, 2, "convert: --slurm needs --out DIR, on a file system that the cluster's"},
      {{"convert", "--slurm", "--out", "x", "--slurm-opt=--comment='a b", source}, 2, "unclosed quote"},
      {{"convert", "--slurm", "--no-wait", "--json", "--out", "x", source}, 2, "--no-wait prints the job id"},
      {{"convert", "--output-file", "x.mp4", source, source}, 2, "--output-file names the output of one file\n"},
  };
  for (const auto& c : cases) {
    const CliRun run = Run(c.args);
    // Only the first two words label a failed check, or one when there is no second.
    const std::string line = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
    EXPECT_EQ(run.status, c.status) << line << "\n" << run.errors;
    // The two streams exclude each other: a help leaves stderr empty, and a refusal leaves stdout
    // empty, so a script that captures stdout never takes an error for a result.
    if (c.status == 0) {
      EXPECT_EQ(run.output.rfind(c.shown, 0), 0u) << line << "\n" << run.output;
      EXPECT_EQ(run.errors, "") << line;
    } else {
      // Searched for anywhere in stderr, whereas a help text has to stand at the very start of
      // stdout.
      EXPECT_NE(run.errors.find(c.shown), std::string::npos) << line << "\n" << run.errors;
      EXPECT_EQ(run.output, "") << line;
    }
  }
}

// Only the first word names a command: later ones are the engine's, even a
// file called "convert" or an output called "dvd".
TEST_F(CliTest, WordsNamedLikeCommandsAreTheEngines) {
  std::filesystem::copy_file(Fixture("av_3s.mkv"), dir / "convert");
  // The bare names "convert" and "dvd" are found in the scratch folder only because the child
  // changes into it. The format is given with -f, as the name "dvd" has no extension to choose one
  // from. The empty first field of the setting means no interrupt.
  const CliRun run = RunCli({"-i", "convert", "-c", "copy", "-f", "matroska", "dvd"}, dir / "stderr.txt",
                            CliSetting{{}, dir.Path().string(), RLIM_INFINITY});
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_NEAR(zvtest::Probe(dir / "dvd").Duration(), 3.0, 0.15);
}

TEST_F(CliTest, BatchModeRunsEveryTask) {
  // The console's level may stand beside the tasks.
  const CliRun run =
      Run({"-v", "error", "--jobs", "2", "--task", "-i " + Fixture("av_3s.mkv") + " -c copy " + (dir / "b1.mkv"),
           "--task", "-i " + Fixture("audio.mp3") + " -c:a mp2 " + (dir / "b2.mp2"), "--task",
           "-i " + Fixture("av_6s.mkv") + " -t 1 -c copy " + (dir / "b3.mkv")});
  // There is one more task than --jobs allows at once, so a run that ended with its first two
  // tasks would leave an output missing. The durations then tell whether each task kept its own
  // options: b3.mkv is cut to 1 s of a 6 s source.
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_NEAR(zvtest::Probe(dir / "b1.mkv").Duration(), 3.0, 0.1);
  EXPECT_NEAR(zvtest::Probe(dir / "b2.mp2").Duration(), 5.0, 0.1);
  EXPECT_NEAR(zvtest::Probe(dir / "b3.mkv").Duration(), 1.0, 0.1);
}

TEST_F(CliTest, InterruptLeavesAPlayableShorterFile) {
  const std::string out = dir / "interrupted.mkv";
  // Read at native rate: the conversion takes as long as the source plays.
  // A slow start (a sanitizer's build) is caught up at once, so the first
  // time shown may be past 1 s: any time from 1 s to 9 s will do.
  const CliRun run =
      Run({"-re", "-i", Fixture("av_640x480_25.mp4"), "-c:v", "mpeg4", "-c:a", "mp2", out}, " 00:00:0[1-9]\\.");
  // 130 is 128 + 2, the number of SIGINT. RunCli gives the same figure for a program that exits
  // with 130 and for one killed by the signal, so the status alone does not prove an orderly end;
  // the checks of the file below do that. Had the pattern never matched, the program would have
  // run to its end without an interrupt.
  EXPECT_EQ(run.status, 130) << run.errors;
  const zvtest::ProbeResult probe = zvtest::Probe(out);
  ASSERT_TRUE(probe.ok) << run.errors;
  // The lower bound shows that the media written before the interrupt was kept, the upper one that
  // the conversion really stopped early.
  EXPECT_GT(probe.Duration(), 0.5);
  EXPECT_LT(probe.Duration(), 8.0);
  EXPECT_EQ(zvtest::DecodeErrors(out), "");
}

// "-" is standard input or output, as on any command line; a reader that
// goes away fails the run with the reason instead of killing the program.
TEST_F(CliTest, DashIsTheStandardStreamAndAReaderThatLeavesFailsTheRun) {
  CliSetting setting;
  // If "-" were taken for a file name, the file would land in this folder, where the check for dir
  // / "-" would find it.
  setting.workingFolder = dir.Path().string();
  const CliRun written =
      RunCli({"-y", "-i", Fixture("av_3s.mkv"), "-c", "copy", "-f", "mpegts", "-"}, dir / "stderr.txt", setting);
  EXPECT_EQ(written.status, 0) << written.errors;
  // The file is a 3 s clip, so this many bytes on stdout can only be the media itself; log text
  // goes to stderr.
  EXPECT_GT(written.output.size(), 100000u);
  EXPECT_FALSE(std::filesystem::exists(dir / "-"));

  const std::string cli = ZV_CLI;
  // In a shell the status of a pipeline is that of its last command, so "echo $?" reports the
  // program and not cat. Its stderr is dropped, which leaves "0\n" as the whole output of a good
  // run.
  const std::string read =
      zvtest::CommandOutput("cat '" + Fixture("av_3s.mkv") + "' | '" + cli + "' -y -f matroska -i - -c copy '" +
                            (dir / "from stdin.mkv") + "' 2>/dev/null; echo $?");
  EXPECT_EQ(read, "0\n");
  EXPECT_NEAR(zvtest::Probe(dir / "from stdin.mkv").Duration(), 3.0, 0.1);

  // head leaves after 1000 bytes, and later writes to the pipe fail. PIPESTATUS exists in bash and
  // not in plain sh, hence the inner bash; the backslash keeps the outer shell from expanding it.
  // Index 0 is the status of the program, not of head.
  const std::string status =
      zvtest::CommandOutput("bash -c \"'" + cli + "' -y -i '" + Fixture("av_640x480_25.mp4") + "' -f mpegts - 2>'" +
                            (dir / "gone.txt") + "' | head -c 1000 >/dev/null; echo \\${PIPESTATUS[0]}\"");
  // A program killed by SIGPIPE would show 141 here, which is 128 + 13; 1 means that it saw the
  // failed write and ended by itself.
  EXPECT_EQ(status, "1\n");
  // The reason has to appear exactly once, not once for each packet or stream that could not be
  // written.
  EXPECT_EQ(Occurrences(ReadFile(dir / "gone.txt"), "Broken pipe"), 1u) << ReadFile(dir / "gone.txt");
}
