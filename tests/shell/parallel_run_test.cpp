// A run with jobs converting side by side, over the real engine: the plan in
// the log, the overall bar and the launcher entry that never go back and end
// only with the run, and a time left from the jobs' combined speed; reports
// that come late or out of order, and a job that fails beside another.
#include <regex>

#include "tests/shell/ShellFixture.h"

namespace {

using zv::shell::GridColumn;
using zvtest::Fixture;
using Clock = std::chrono::steady_clock;

class ParallelRunTest : public zvtest::MainTest {
 protected:
  ParallelRunTest() {
    processorCount = [] { return 2; };
  }

  // The status line's time left in seconds, or -1 when it shows none.
  static int SecondsLeft(const std::string& status) {
    std::smatch match;
    if (std::regex_search(status, match, std::regex(R"(Converting\.\.\. (?:(\d+) min )?(\d+) s left)")))
      return (match[1].matched ? std::stoi(match[1]) * 60 : 0) + std::stoi(match[2]);
    return -1;
  }
  int Lines(const std::string& text) const {
    int count = 0;
    for (const std::string& line : view.logLines) count += line.find(text) != std::string::npos;
    return count;
  }
  // The "Value done/total" calls the launcher entry was given.
  std::vector<std::pair<uint64_t, uint64_t>> LauncherValues() const {
    std::vector<std::pair<uint64_t, uint64_t>> values;
    for (const std::string& call : taskbarCalls)
      if (call.rfind("Value ", 0) == 0)
        values.emplace_back(std::stoull(call.substr(6)), std::stoull(call.substr(call.find('/') + 1)));
    return values;
  }
};

TEST_F(ParallelRunTest, TwoJobsAtOnceKeepTheBarTheLauncherAndTheTimeLeftTrue) {
  timeLeftSettle = std::chrono::milliseconds(400);
  Create();
  main->Runner().SetProgressInterval(100);
  // Three jobs of 10 s on two cores: two at once, then the third.
  Add({Fixture("av_640x480_25.mp4"), Fixture("av_640x480_25.mp4"), Fixture("av_640x480_25.mp4")},
      "Sony PSP MPEG-4 H264 Movie (*.mp4)");
  ASSERT_EQ(main->Jobs().size(), 3u);
  std::vector<std::string> ownOptions;
  for (const auto& job : main->Jobs()) ownOptions.push_back(job->outputOptions.options);
  main->Convert();
  ASSERT_TRUE(main->Running());
  EXPECT_EQ(view.overallMax, 30);
  EXPECT_EQ(Lines("Conversion plan: 2 jobs at a time, 1 encoder thread each (2 cores)"), 1)
      << ::testing::PrintToString(view.logLines);
  // The last job runs alone: it keeps its threads.
  EXPECT_EQ(Lines(" to 1 so that 2 jobs run at once"), 2);
  EXPECT_EQ(Lines("av_640x480_25.mp4: encoder threads lowered from "), 2);
  // What the job keeps (and the Output Options dialog shows) is its own text.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(main->Jobs()[i]->outputOptions.options, ownOptions[i]) << i;

  struct Sample {
    Clock::time_point at;
    int position, secondsLeft, converting;
  };
  std::vector<Sample> samples;
  size_t positionsAtEnd = 0;  // the bar's positions drawn before the last job ended
  ASSERT_TRUE(PumpUntil([&] {
    int converting = 0, ended = 0;
    for (int row = 0; row < 3; ++row) {
      converting += view.Text(row, GridColumn::Status) == "1";
      ended += view.Text(row, GridColumn::Status) == "2";
    }
    if (ended < 3) positionsAtEnd = view.positions.size();
    samples.push_back({Clock::now(), view.overallPosition, SecondsLeft(view.statusText), converting});
    return !main->Running();
  }));
  const Clock::time_point end = Clock::now();
  for (int row = 0; row < 3; ++row) EXPECT_EQ(view.Text(row, GridColumn::Status), "2") << row;
  EXPECT_EQ(view.statusText, "3 converted");

  // Two jobs were seen converting at once.
  EXPECT_TRUE(std::any_of(samples.begin(), samples.end(), [](const Sample& s) { return s.converting == 2; }));
  // The bar never went back, and stood at its end only once the run had ended.
  EXPECT_TRUE(std::is_sorted(view.positions.begin(), view.positions.end())) << ::testing::PrintToString(view.positions);
  for (size_t i = 0; i < positionsAtEnd && i < view.positions.size(); ++i) EXPECT_LT(view.positions[i], 30) << i;
  EXPECT_EQ(view.overallPosition, 30);
  // The launcher entry follows it.
  const auto values = LauncherValues();
  ASSERT_FALSE(values.empty());
  for (size_t i = 1; i < values.size(); ++i) EXPECT_GE(values[i].first, values[i - 1].first) << i;
  EXPECT_EQ(values.back(), std::make_pair(uint64_t{30}, uint64_t{30}));

  // The time left: shown once the run has settled, and of the order of what
  // was really left. While two jobs convert at once the run moves at their
  // combined speed: an estimate from one job's speed would be about twice
  // what was left.
  int shown = 0;
  for (const Sample& s : samples) {
    if (s.secondsLeft < 0) continue;
    ++shown;
    const double actual = std::chrono::duration<double>(end - s.at).count();
#ifndef ZV_TSAN  // under the thread sanitizer a conversion's speed swings many times over
    EXPECT_LE(s.secondsLeft, 1.7 * actual + 1.5) << "actual " << actual;
    EXPECT_GE(s.secondsLeft, actual / 2.5 - 1.5) << "actual " << actual;
#else
    (void)actual;
#endif
  }
  EXPECT_GT(shown, 0);
}

// Reports fed by hand to a paused run of two tasks: one that comes out of
// order, a failure beside a running job, a report after a task's end.
TEST_F(ParallelRunTest, LateReportsAndAFailureNeverMoveTheBarBackOrToItsEnd) {
  Create();
  Add({Fixture("audio_60s.mp3"), Fixture("audio_30s.mp3")});
  main->Convert();
  main->Pause();
  ASSERT_EQ(view.overallMax, 90);
  auto report = [&](int task, int64_t seconds, int64_t total) {
    main->EncoderProgress({task, 0, 10, 25, 0, 0, 1024, seconds * 1000000, total * 1000000});
    view.ProcessPosted();
  };
  report(0, 20, 60);
  report(1, 10, 30);
  EXPECT_EQ(view.overallPosition, 30);
  report(0, 15, 60);  // older than the last: the job's work does not shrink
  EXPECT_EQ(view.overallPosition, 30);
  EXPECT_EQ(view.Text(0, GridColumn::Progress), "33");
  // The second job fails: its rest is given up, the bar counts it whole.
  zv::engine::TerminateInfo failed;
  failed.taskIndex = 1;
  failed.exception = true;
  failed.exceptionMsg = "Broken";
  failed.started = true;
  main->EncoderTerminate(failed);
  EXPECT_EQ(view.overallPosition, 50);
  report(1, 5, 30);                // after its end
  main->EncoderTerminate(failed);  // and told twice
  EXPECT_EQ(view.overallPosition, 50);
  EXPECT_EQ(view.Count("ERROR: Broken"), 1);
  // The first job at its last second: the bar keeps its end for the run's end.
  report(0, 60, 60);
  EXPECT_EQ(view.overallPosition, 89);
  main->Stop();
  main->Resume();
  ASSERT_TRUE(PumpUntil([&] { return !main->Running(); }));
  EXPECT_TRUE(std::is_sorted(view.positions.begin(), view.positions.end())) << ::testing::PrintToString(view.positions);
}

// One job removed while it converts beside another: its rest is no longer
// the run's work, and the bar still reaches its end with the run.
TEST_F(ParallelRunTest, AJobRemovedWhileItConvertsLeavesTheBarWhole) {
  Create();
  main->Runner().SetProgressInterval(100);
  Add({Fixture("av_640x480_25.mp4"), Fixture("av_640x480_25.mp4")}, "Sony PSP MPEG-4 H264 Movie (*.mp4)");
  main->Convert();
  ASSERT_TRUE(
      PumpUntil([&] { return view.Text(0, GridColumn::Status) == "1" && view.Text(0, GridColumn::Progress) != "0"; }));
  view.selected = {0};
  view.answer = true;
  main->RemoveSelectedJob();
  ASSERT_TRUE(PumpUntil([&] { return !main->Running(); }));
  EXPECT_TRUE(std::is_sorted(view.positions.begin(), view.positions.end())) << ::testing::PrintToString(view.positions);
  EXPECT_EQ(view.overallPosition, view.overallMax);
  EXPECT_EQ(view.statusText, "1 converted");
}

// The window's "Simultaneous conversions": a fixed count stays, whatever the cores.
TEST_F(ParallelRunTest, TheSettingFixesTheJobsAtOnce) {
  processorCount = [] { return 4; };
  Create();
  settingsView.indexes[zv::shell::SettingsControl::SimultaneousJobs] = 1;  // "1"
  main->ApplySettings();
  EXPECT_EQ(main->simultaneousJobs, 1);
  Add({Fixture("audio.mp3"), Fixture("audio.mp3")});
  ASSERT_TRUE(Convert());
  EXPECT_EQ(Lines("Conversion plan: 1 job at a time (4 cores)"), 1) << ::testing::PrintToString(view.logLines);
  settingsView.indexes[zv::shell::SettingsControl::SimultaneousJobs] = 0;  // "Automatic"
  main->ApplySettings();
  EXPECT_EQ(main->simultaneousJobs, 0);
  Add({Fixture("audio.mp3"), Fixture("audio.mp3")});
  ASSERT_TRUE(Convert());
  EXPECT_EQ(Lines("Conversion plan: 2 jobs at a time (4 cores)"), 1) << ::testing::PrintToString(view.logLines);
}

}  // namespace
