// The task object's control: starting without files, refusing a second
// start, the end report of a task that never ran.
#include <atomic>
#include <filesystem>
#include <thread>

#include "engine/MainThread.h"
#include "tests/core/CoreTestSupport.h"

using namespace zv;
using namespace zv::engine;
using zvtest::CoreTest;

// Drives a Transcoder's control calls by hand: StartConvert with files missing, StopConvert on an
// idle task, and the static interrupt callbacks that decide whether input or output goes on.
// Results are read from task.run, from counters raised in onTerminate and from the fixture's log.
// The interrupt tests depend on their order, because flags set in one step stay set for the next
// check.
TEST_F(CoreTest, StartingWithoutFilesFailsWithOneReport) {
  zvtest::ScratchDir dir("start");
  struct {
    // With neither file added the output message is expected, so the output check comes before the
    // input one.
    bool addInput, addOutput;
    const char* message;
  } const cases[] = {
      {false, false, "At least one output file must be specified"},
      {true, false, "At least one output file must be specified"},
      {false, true, "At least one input file must be specified"},
  };
  for (const auto& c : cases) {
    Transcoder task;
    if (c.addInput) {
      ASSERT_GE(task.OpenInputFile(zvtest::Fixture("av_3s.mkv")), 0) << task.run.lastError;
    }
    if (c.addOutput) {
      ASSERT_GE(task.OpenOutputFile(dir / "out.mkv", false), 0) << task.run.lastError;
    }
    int reports = 0;
    task.callbacks.onTerminate = [&](Transcoder* sender) {
      EXPECT_EQ(sender, &task);
      ++reports;
    };
    EXPECT_EQ(task.StartConvert(true), nullptr);
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(task.run.errorOccurred);
    EXPECT_EQ(task.run.errorMessage, c.message);
    EXPECT_FALSE(task.run.finished);
    EXPECT_TRUE(task.tables.inputFiles.empty());             // cleaned up
    EXPECT_FALSE(std::filesystem::exists(dir / "out.mkv"));  // an empty output does not stay
    EXPECT_EQ(task.StartConvert(true), nullptr);             // a terminated task never starts again
    EXPECT_EQ(reports, 1);
  }
}

TEST_F(CoreTest, StopOnATaskThatNeverRanReportsOnce) {
  Transcoder task;
  std::atomic<int> reports{0};
  task.callbacks.onTerminate = [&](Transcoder*) { ++reports; };
  task.StopConvert(true);
  // The second stop finds a terminated task and must leave the count at 1.
  task.StopConvert(true);
  EXPECT_EQ(reports, 1);
  EXPECT_FALSE(task.run.finished);
  EXPECT_FALSE(task.run.errorOccurred);
  EXPECT_TRUE(task.run.terminated);
}

TEST_F(CoreTest, InterruptsAbortOnBreakAndAfterTheTimeOut) {
  Transcoder task;
  EXPECT_EQ(Transcoder::ReadInterrupt(&task), 0);  // not armed
  task.run.readTimeout = 50;
  task.ArmReadStart();
  EXPECT_EQ(Transcoder::ReadInterrupt(&task), 0);
  // 80 ms is past the 50 ms limit set above.
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_EQ(Transcoder::ReadInterrupt(&task), 1);
  EXPECT_TRUE(log.Contains("connecting/reading timeout"));
  // The armed start is still over 80 ms old, so a 0 here comes from the limit being off.
  task.run.readTimeout = 0;  // no time-out at all
  EXPECT_EQ(Transcoder::ReadInterrupt(&task), 0);

  task.run.broken = true;
  EXPECT_EQ(Transcoder::ReadInterrupt(&task), 1);
  EXPECT_EQ(Transcoder::WriteInterrupt(&task), 1);
  EXPECT_TRUE(log.Contains("reading/writing broken"));
  // broken is still true, so only this flag can turn the write answer back to 0.
  task.run.finalizing = true;  // trailers are still written after a break
  EXPECT_EQ(Transcoder::WriteInterrupt(&task), 0);
}

TEST_F(CoreTest, PausedTimeDoesNotCountTowardsTheTimeOut) {
  Transcoder task;
  task.run.readTimeout = 100;
  task.ArmReadStart();
  task.run.pauseGate.Close();
  // The gate stays closed for about 200 ms, twice the limit, so counting the pause would give 1.
  // The thread uses task by reference and must be joined before task goes.
  std::thread resume([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    task.ResumeConvert();
  });
  EXPECT_EQ(Transcoder::ReadInterrupt(&task), 0);  // waits at the gate, then goes on
  resume.join();
}
