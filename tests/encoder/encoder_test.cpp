// The encoder component: task list, runs on threads or in the caller's
// thread, the order and thread of its reports, pause and stop.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <set>

#include "engine/RunnerTask.h"
#include "tests/encoder/CliRun.h"
#include "tests/encoder/EncoderTestSupport.h"
#include "tests/encoder/LivePipe.h"
#include "tests/support/Probe.h"

using namespace zv;
using namespace zv::engine;
using zvtest::EncoderTest;

// StartRun(0) works in the calling thread, so the end of the run is checked at once, with no wait.
// The interval is followed from the setter to the finished task: 50 is raised to 100 and shows up
// in the task as 100000, a unit a thousand times finer.
TEST_F(EncoderTest, ProgressIntervalHasAFloorAndReachesTheTask) {
  encoder.SetProgressInterval(50);
  EXPECT_EQ(encoder.ProgressInterval(), 100);
  ASSERT_EQ(AddConversion("av_3s.mkv", "-c copy", "a.mkv"), 0) << encoder.LastErrMsg();
  // The input's facts without opening the file again.
  FileStreamInfo info{};
  encoder.InputDecoder(0, 0).GetFileStreamInfo(info);
  // The duration is in microseconds, so 1e6 turns about 3000000 into 3.0 seconds.
  EXPECT_NEAR(info.duration / 1e6, 3.0, 0.1);
  // The same pointer on both sides shows that the decoder hands out the context the task already
  // holds. It is therefore usable before the run and gone once the run has closed the inputs.
  EXPECT_EQ(encoder.InputDecoder(0, 0).FormatContext(), encoder.Tasks().Get(0).tables.inputFiles[0]->ctx.get());
  encoder.StartRun(0);
  ASSERT_TRUE(EndOfRunSeen());
  EXPECT_EQ(encoder.Tasks().Get(0).run.progressInterval, 100000);
  EXPECT_THROW(encoder.InputDecoder(0, 0), std::out_of_range);  // the task's inputs are closed
}

TEST_F(EncoderTest, ThreadedRunStartsAtMostNAndEndsWithOneReportOnTheMainThread) {
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(AddConversion("av_3s.mkv", "-c:v mpeg4 -c:a mp2", "t" + std::to_string(i) + ".mkv"), i);
  // Highest number of running tasks seen at the moment of a terminate report. It is compared with
  // the 3 passed to StartRun.
  int mostRunning = 0;
  encoder.onTerminate = [&](TaskRunner* sender, const TerminateInfo& info) {
    // This handler has to fill terminates itself, because the checks after the run read the
    // reports from there.
    std::lock_guard lock(lock_);
    terminates.push_back({info, IsMainThread()});
    int running = 0;
    for (int i = 0; i < sender->TasksCount(); ++i) running += sender->Tasks().Get(i).run.running ? 1 : 0;
    mostRunning = std::max(mostRunning, running);
  };
  encoder.StartRun(3);
  ASSERT_TRUE(WaitForEndOfRun());
  const auto reports = TerminateReports();
  // Five tasks give five reports, and the end of the run adds a sixth with task index -1.
  ASSERT_EQ(reports.size(), 6u);
  // With three workers the tasks may end in any order, so the indices are gathered in a set. A
  // duplicate would show too: 0, 1, 1, 3, 4 leaves four elements and fails the comparison.
  std::set<int> tasks;
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_TRUE(reports[i].info.finished);
    EXPECT_FALSE(reports[i].info.exception) << reports[i].info.exceptionMsg;
    tasks.insert(reports[i].info.taskIndex);
  }
  EXPECT_EQ(tasks, (std::set<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(reports.back().info.taskIndex, -1);
  EXPECT_LE(mostRunning, 3);
  for (const auto& report : reports) EXPECT_TRUE(report.onMainThread);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(std::filesystem::exists(dir / ("t" + std::to_string(i) + ".mkv")));
}

// With a worker count of 0, StartRun returns after the last task, so the reports are read without
// WaitForEndOfRun. The tasks run one after another here, which is why the exact order 0, 1, -1 can
// be expected.
TEST_F(EncoderTest, RunWithoutThreadsReturnsAfterEveryTaskOnTheCallingThread) {
  for (int i = 0; i < 2; ++i) ASSERT_EQ(AddConversion("av_3s.mkv", "-c copy", "s" + std::to_string(i) + ".mkv"), i);
  encoder.StartRun(0);
  const auto reports = TerminateReports();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].info.taskIndex, 0);
  EXPECT_EQ(reports[1].info.taskIndex, 1);
  EXPECT_EQ(reports[2].info.taskIndex, -1);
  for (const auto& report : reports) EXPECT_TRUE(report.onMainThread);
}

TEST_F(EncoderTest, AddingFailsCleanlyAndRefusesDuringARun) {
  const std::string missing = zvtest::Fixture("missing file.mp4");
  EXPECT_LT(encoder.AddTask(missing), 0);
  // rfind with position 0 is a starts-with test: the message must begin with the path, followed by
  // a colon and a space.
  EXPECT_EQ(encoder.LastErrMsg().rfind(missing + ": ", 0), 0u) << encoder.LastErrMsg();
  EXPECT_EQ(encoder.TasksCount(), 0);

  InputOptions bad;
  bad.options = "-bogus 1";
  EXPECT_LT(encoder.AddTask(zvtest::Fixture("av_3s.mkv"), &bad), 0);
  EXPECT_NE(encoder.LastErrMsg().find("Unrecognized option \"bogus\""), std::string::npos);
  // A failed AddTask leaves no entry behind, so the next successful one still gets index 0.
  EXPECT_EQ(encoder.TasksCount(), 0);

  ASSERT_EQ(AddConversion("av_3s.mkv", "-c copy", "r.mkv"), 0);
  // One worker thread lets StartRun return while the task is still under way. With 0 the run would
  // be over before AddTask is tried.
  encoder.StartRun(1);
  try {
    encoder.AddTask(zvtest::Fixture("av_3s.mkv"));
    ADD_FAILURE() << "AddTask during a run";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Cannot AddTask while working.");
  }
  EXPECT_THROW(encoder.ClearTasks(), std::logic_error);
  ASSERT_TRUE(WaitForEndOfRun());
  // After the end-of-run report the list may change again, and indices restart at 0.
  encoder.ClearTasks();
  EXPECT_EQ(AddConversion("av_3s.mkv", "-c copy", "r2.mkv"), 0);
}

TEST_F(EncoderTest, StopDuringAThreadedRunReportsEveryTaskThenTheEnd) {
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(AddConversion("av_640x480_25.mp4", "-c:v mpeg4 -an", "p" + std::to_string(i) + ".mkv"), i);
  // A single worker keeps tasks 1 to 3 waiting behind task 0. The first progress report proves
  // that task 0 is converting, so the stop meets one running task and three that have not begun.
  encoder.StartRun(1);
  while (ProgressCount() == 0) ProcessMainThreadQueue(std::chrono::milliseconds(10));
  encoder.Stop(false);
  ASSERT_TRUE(WaitForEndOfRun());
  const auto reports = TerminateReports();
  // Four task reports and the end of the run: a task that never started is reported as well.
  ASSERT_EQ(reports.size(), 5u);
  EXPECT_FALSE(reports[0].info.finished);                                 // broken off
  for (size_t i = 1; i < 4; ++i) EXPECT_FALSE(reports[i].info.finished);  // never started
  EXPECT_EQ(reports[4].info.taskIndex, -1);
}

// A stop is a stop whenever it lands: while the task opens its output, or
// while a packet is being written. A local file is never cut in the middle
// of a write: what was converted stays a whole file.
TEST_F(EncoderTest, AStopAtAnyMomentIsAStopAndKeepsAWholeFile) {
  // Eleven runs, with the stop 0, 20, 40 and so on up to 200 ms after the start. The conversion
  // must take longer than the longest delay, or finished would be true.
  for (int delayMs = 0; delayMs <= 200; delayMs += 20) {
    SCOPED_TRACE(delayMs);
    // Without this, front() below would return the report of the previous delay.
    terminates.clear();
    encoder.ClearTasks();
    ASSERT_EQ(AddConversion("av_640x480_25.mp4", "-c:v libx264 -c:a aac", "start.mp4"), 0);
    encoder.StartRun(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    encoder.Stop(false);
    ASSERT_TRUE(WaitForEndOfRun());
    const TerminateInfo info = TerminateReports().front().info;
    // A stop asked for by the caller is not an error: the task is unfinished, but carries no
    // exception.
    EXPECT_FALSE(info.exception) << info.exceptionMsg;
    EXPECT_FALSE(info.finished);
    ASSERT_TRUE(std::filesystem::exists(dir / "start.mp4"));
    if (zvtest::Probe(dir / "start.mp4").Frames("video") > 0) {  // (a stop before the first picture keeps none)
      EXPECT_EQ(zvtest::DecodeErrors(dir / "start.mp4"), "");
    }
  }
}

// The share done is the output's time over the input's length: a shifted
// input, an attachment (no time of its own) and subtitles (time only at
// their cues) keep it between 0 and the end, which the last report reaches.
TEST_F(EncoderTest, ProgressReachesTheEndAndNeverPassesIt) {
  struct {
    const char* inputOptions;
    const char* input;
    std::string outputOptions;
  } const cases[] = {
      {"-itsoffset 1", "av_3s.mkv", "-c:v mpeg4 -c:a mp2"},
      {"", "av_3s.mkv",
       "-c:v mpeg4 -c:a mp2 -attach " + zvtest::Fixture("subs.srt") + " -metadata:s:2 mimetype=text/plain"},
      {"", "with_subs.mkv", "-map 0 -c:v mpeg4 -c:a mp2 -c:s srt"},
  };
  encoder.SetProgressInterval(100);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.inputOptions) + " " + c.outputOptions);
    encoder.ClearTasks();
    terminates.clear();
    progress.clear();
    InputOptions input;
    input.options = c.inputOptions;
    const int index = encoder.AddTask(zvtest::Fixture(c.input), &input);
    ASSERT_GE(index, 0) << encoder.LastErrMsg();
    OutputOptions output;
    output.options = c.outputOptions;
    ASSERT_GE(encoder.SetOutput(index, dir / "progress.mkv", &output), 0) << encoder.LastErrMsg();
    encoder.StartRun(1);
    ASSERT_TRUE(WaitForEndOfRun());
    ASSERT_TRUE(TerminateReports().front().info.finished);
    std::lock_guard lock(lock_);
    ASSERT_FALSE(progress.empty());
    for (const ProgressInfo& report : progress) {
      ASSERT_GT(report.totalDuration, 0);
      // Two percent of slack: with a total of 3000000, a current time up to 3060000 passes, and
      // the last report must reach at least 2910000.
      EXPECT_LE(report.currentTime, report.totalDuration * 102 / 100);
    }
    EXPECT_GE(progress.back().currentTime, progress.back().totalDuration * 97 / 100);
  }
}

TEST_F(EncoderTest, PauseStopsProgressAndResumeRestartsIt) {
  ASSERT_EQ(AddConversion("av_640x480_25.mp4", "-c:v mpeg4 -c:a mp2", "paused.mkv"), 0);
  encoder.SetProgressInterval(100);
  // Two progress reports are awaited before the pause, so that it lands in the middle of the
  // conversion.
  encoder.StartRun(1);
  while (ProgressCount() < 2) ProcessMainThreadQueue(std::chrono::milliseconds(10));
  encoder.Pause();
  EXPECT_TRUE(encoder.Paused());
  for (int i = 0; i < 20; ++i) ProcessMainThreadQueue(std::chrono::milliseconds(10));  // let a report in flight land
  const size_t before = ProgressCount();
  // Fifty rounds of up to 10 ms give a run that had not really paused the time to report again and
  // change the count.
  for (int i = 0; i < 50; ++i) ProcessMainThreadQueue(std::chrono::milliseconds(10));
  EXPECT_EQ(ProgressCount(), before);
  EXPECT_FALSE(EndOfRunSeen());
  encoder.Resume();
  ASSERT_TRUE(WaitForEndOfRun());
  EXPECT_GT(ProgressCount(), before);
  EXPECT_TRUE(TerminateReports().front().info.finished);
}

// Stopping the running task of a paused run hands its worker on to the next
// task, which must wait for Resume like the rest.
TEST_F(EncoderTest, ATaskHandedOnDuringAPauseWaitsForResume) {
  ASSERT_EQ(AddConversion("av_640x480_25.mp4", "-c:v mpeg4 -c:a mp2", "first.mkv"), 0);
  ASSERT_EQ(AddConversion("av_640x480_25.mp4", "-c:v mpeg4 -c:a mp2", "second.mkv"), 1);
  encoder.SetProgressInterval(100);
  // With one worker, task 1 can start only after task 0 has given the worker up. Pause comes
  // before StopTask so that the hand-over happens inside the pause.
  encoder.StartRun(1);
  while (ProgressCount() < 2) ProcessMainThreadQueue(std::chrono::milliseconds(10));
  encoder.Pause();
  encoder.StopTask(0);
  while (TerminateReports().empty() || !encoder.TaskStarted(1)) ProcessMainThreadQueue(std::chrono::milliseconds(10));
  for (int i = 0; i < 20; ++i) ProcessMainThreadQueue(std::chrono::milliseconds(10));  // let a report in flight land
  const size_t before = ProgressCount();
  for (int i = 0; i < 50; ++i) ProcessMainThreadQueue(std::chrono::milliseconds(10));
  EXPECT_EQ(ProgressCount(), before);
  // The one report is that of the stopped task 0; task 1 counts as started but has not ended.
  EXPECT_EQ(TerminateReports().size(), 1u);
  encoder.Resume();
  ASSERT_TRUE(WaitForEndOfRun());
  const auto reports = TerminateReports();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_FALSE(reports[0].info.finished);
  EXPECT_TRUE(reports[1].info.finished);
}

TEST_F(EncoderTest, ASourceThatStallsKeepsWhatWasConvertedButTheTaskFails) {
  zvtest::LivePipe pipe(dir.Path().string());
  ASSERT_TRUE(pipe.Ok());
  // Set before AddTask, so that it already holds when the pipe is opened.
  encoder.readTimeout = 1000;
  const int task = encoder.AddTask(pipe.Path());
  zv::engine::OutputOptions output;
  output.options = "-c:v mpeg4";
  // Results are kept in booleans instead of asserted, since a failed ASSERT returns from the test
  // at once and would skip pipe.Release().
  const bool added = task == 0 && encoder.SetOutput(task, dir / "stalled.mkv", &output) >= 0;
  if (added) encoder.StartRun(1);
  // Waits only if a run was started; otherwise no end-of-run report could come.
  const bool ended = added && WaitForEndOfRun();
  pipe.Release();
  ASSERT_TRUE(ended) << encoder.LastErrMsg();
  const TerminateInfo info = TerminateReports().front().info;
  EXPECT_FALSE(info.finished);
  // Unlike a stop, a stalled source sets exception, and the message names both the cause and the
  // input.
  EXPECT_TRUE(info.exception);
  EXPECT_NE(info.exceptionMsg.find("read time-out"), std::string::npos) << info.exceptionMsg;
  EXPECT_NE(info.exceptionMsg.find("live.ts"), std::string::npos) << info.exceptionMsg;
  const zvtest::ProbeResult probe = zvtest::Probe(dir / "stalled.mkv");
  ASSERT_TRUE(probe.ok);
  // The part converted before the stall must be a readable file with a plausible length, although
  // the task itself failed.
  EXPECT_GT(probe.Duration(), 0.5);
  EXPECT_LT(probe.Duration(), 9.0);
}
