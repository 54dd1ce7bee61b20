// zentravo-cli as a script drives it: the JSON lines of "convert --json", the
// output folder "convert --out" makes, and the exit status of each kind of
// failure (1 the media or the disc, 2 the command line).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

#include "tests/encoder/CliRun.h"
#include "tests/support/Probe.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using zvtest::Fixture;

constexpr char Movie[] = "MPEG-4 Movie (*.mp4)";

// The environment is changed in the test process itself, because the child that RunCli starts
// inherits it through fork and execv. The constructor puts the new values in place before the test
// body runs, and the destructor brings the old ones back, so later tests in the same process see
// no change.
class CliScriptingTest : public ::testing::Test {
 protected:
  // The queue keeps its settings and library folder under HOME and TMPDIR:
  // the test's own, for the children it starts.
  CliScriptingTest() {
    for (const char* name : {"HOME", "TMPDIR"}) {
      const char* value = std::getenv(name);
      // The text is copied before setenv, which may invalidate the pointer getenv gave. nullopt
      // marks a variable that was not set, as distinct from one set to an empty string.
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
      fs::create_directories(dir / name);
      setenv(name, (dir / name).c_str(), 1);
    }
  }
  ~CliScriptingTest() override {
    for (const auto& [name, value] : saved_)
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
  }
  // Each call overwrites stderr.txt and stderr.txt.stdout; the returned CliRun holds its own copy
  // of both texts.
  zvtest::CliRun Run(const std::vector<std::string>& args) { return zvtest::RunCli(args, dir / "stderr.txt"); }

  zvtest::ScratchDir dir{"cli-scripting"};

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// Faults are recorded with non-fatal checks, so one bad line does not hide those after it, and the
// caller still gets the lines that did parse.
std::vector<json> JsonLines(const std::string& output) {
  std::vector<json> lines;
  size_t start = 0;
  while (start < output.size()) {
    const size_t end = output.find('\n', start);
    EXPECT_NE(end, std::string::npos) << "a line without its end: " << output.substr(start);
    // Without a final newline end is npos, and substr cuts the huge length down to the rest of the
    // text.
    const std::string line = output.substr(start, end - start);
    try {
      lines.push_back(json::parse(line));
    } catch (const json::parse_error& e) {
      ADD_FAILURE() << e.what() << "\n" << line;
    }
    // Has to come before the next step: npos + 1 wraps to 0, which would start the loop over from
    // the first line.
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

TEST_F(CliScriptingTest, JsonLinesFollowEachTaskAndSumUpTheRun) {
  const std::string good = Fixture("av_3s.mkv"), bad = Fixture("no such.mkv");
  // The folder and its parents are made, as the window makes its own.
  const std::string out = dir / "made/for/the run";
  const zvtest::CliRun run = Run({"convert", "--json", "--profile", Movie, "--out", out, good, bad});
  EXPECT_EQ(run.status, 1) << run.errors;
  const std::vector<json> lines = JsonLines(run.output);
  // Five is a start and an end for each of the two tasks, plus the summary; progress lines come on
  // top. Stopping here also keeps lines.back() below from being called on an empty vector.
  ASSERT_GE(lines.size(), 5u) << run.output;

  std::map<int, std::string> seen;  // task: its events in order
  int progress = 0;
  for (const json& line : lines) {
    const std::string event = line.at("event");
    // The summary belongs to no task, and at("task") would throw on it.
    if (event == "summary") continue;
    const int task = line.at("task");
    // Builds a text such as "task-start progress progress task-end", so that the order of events
    // can be checked by comparing strings.
    seen[task] += (seen[task].empty() ? "" : " ") + event;
    if (event == "task-start") {
      EXPECT_EQ(line.at("source"), task == 1 ? good : bad) << line;
    }
    if (event == "progress") {
      ++progress;
      EXPECT_EQ(task, 1) << line;
      for (const char* key : {"time", "size"}) EXPECT_TRUE(line.at(key).is_number()) << line;
      for (const char* key : {"percent", "fps", "speed", "eta"})
        EXPECT_TRUE(line.at(key).is_number() || line.at(key).is_null()) << line;
      // null is allowed here, and get<double> would throw on it, so the range is checked for
      // numbers only.
      if (line.at("percent").is_number()) {
        EXPECT_GE(line.at("percent").get<double>(), 0.0) << line;
        EXPECT_LE(line.at("percent").get<double>(), 100.0) << line;
      }
    }
    if (event == "task-end" && task == 1) {
      EXPECT_EQ(line.at("status"), "converted") << line;
      EXPECT_TRUE(line.at("error").is_null()) << line;
      EXPECT_EQ(line.at("output"), out + "/av_3s.mp4") << line;
      EXPECT_NEAR(zvtest::Probe(line.at("output")).Duration(), 3.0, 0.2);
    }
    if (event == "task-end" && task == 2) {
      EXPECT_EQ(line.at("status"), "failed") << line;
      EXPECT_TRUE(line.at("output").is_null()) << line;
      EXPECT_NE(line.at("error").get<std::string>().find("No such file or directory"), std::string::npos) << line;
    }
  }
  EXPECT_GT(progress, 0);
  EXPECT_EQ(seen[2], "task-start task-end");
  // rfind from position 0 can match only at the very start, so this is a "begins with" test. The
  // next check takes the word after the last space, which has to be the end event.
  EXPECT_EQ(seen[1].rfind("task-start progress", 0), 0u) << seen[1];
  EXPECT_EQ(seen[1].substr(seen[1].rfind(' ') + 1), "task-end") << seen[1];
  // Whole objects are compared: a missing or extra key fails as well, while the order of keys does
  // not matter.
  EXPECT_EQ(
      lines.back(),
      json({{"event", "summary"}, {"tasks", 2}, {"converted", 1}, {"failed", 1}, {"stopped", 0}, {"skipped", 0}}));
  // The human words are on stderr.
  EXPECT_NE(run.errors.find("converted " + out + "/av_3s.mp4"), std::string::npos) << run.errors;
}

// A disc copy whose second title set is damaged beyond its backup: the disc
// lists title 3, which cannot be read.
std::string DamagedDisc(const zvtest::ScratchDir& dir) {
  const fs::path videoTs = fs::path(dir / "damaged") / "VIDEO_TS";
  fs::create_directories(videoTs);
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(Fixture("dvd_ntsc")) / "VIDEO_TS")) {
    // The VOB files can be links because they are not altered. The others must be real copies:
    // resize_file below follows links and would cut the fixture itself. The link target has to be
    // an absolute path, as a relative one would be resolved from the damaged folder.
    if (entry.path().extension() == ".VOB")
      fs::create_symlink(entry.path(), videoTs / entry.path().filename());
    else
      fs::copy_file(entry.path(), videoTs / entry.path().filename());
  }
  // Both the IFO file and its backup are cut to 2048 bytes, one DVD sector, so turning to the
  // backup does not help.
  for (const char* file : {"VTS_02_0.IFO", "VTS_02_0.BUP"}) fs::resize_file(videoTs / file, 2048);
  return videoTs.parent_path().string();
}

TEST_F(CliScriptingTest, ExitStatusSaysWhoseFaultItIs) {
  const std::string source = Fixture("av_3s.mkv"), out = dir / "never.mp4";
  // A regular file standing where a folder is needed, so "a file/sub" cannot be made. The
  // temporary stream is closed at the end of this statement, before any program runs.
  std::ofstream(dir / "a file") << "not a folder";
  // The two title cases show the split: title 3 is listed but unreadable, so the disc is at fault
  // (1), while title 4 does not exist, so the request is (2).
  struct {
    std::vector<std::string> args;
    int status;
    std::string says;  // on stderr; empty for a help, which goes to stdout
  } const cases[] = {
      {{"convert", "--help"}, 0, ""},
      {{"dvd", "--help"}, 0, ""},
      {{"dvd", "list", dir / "no disc"}, 1, dir / "no disc" + ": No such file or directory"},
      {{"dvd", "convert", dir / "no disc", "--titles", "1", "--out", dir.Path().string()},
       1,
       "No such file or directory"},
      {{"dvd", "list", Fixture("bad_zero_ifo")}, 1, "VIDEO_TS.IFO does not begin with DVDVIDEO-VMG"},
      {{"dvd", "convert", DamagedDisc(dir), "--titles", "3", "--out", dir.Path().string()}, 1, "Title #3 is invalid"},
      {{"dvd", "convert", Fixture("dvd_ntsc"), "--titles", "4", "--out", dir.Path().string()},
       2,
       "Title 4 does not exist"},
      {{"convert", "--profile", Movie, "--out", dir / "a file/sub", source}, 1, "cannot be made"},
      {{"-i", source, "-bogus", "1", out}, 2, "Unrecognized option \"bogus\""},
      {{"-i", source, "-b:v", "abc", out}, 2, "abc"},
      {{"-i", source, "-t", "abc", out}, 2, "abc"},
      {{"-i", source, "-c:v", "nonesuch", out}, 2, "Unknown encoder 'nonesuch'"},
  };
  for (const auto& c : cases) {
    const zvtest::CliRun run = Run(c.args);
    std::string line;
    for (const std::string& arg : c.args) line += arg + " ";
    EXPECT_EQ(run.status, c.status) << line << "\n" << run.errors;
    if (c.says.empty()) {
      EXPECT_EQ(run.output.rfind("usage:", 0), 0u) << line << "\n" << run.output;
    } else {
      EXPECT_NE(run.errors.find(c.says), std::string::npos) << line << "\n" << run.errors;
    }
  }
  // Matters for the engine-mode cases, which name this path as their output: a refused option must
  // not leave a file behind.
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
