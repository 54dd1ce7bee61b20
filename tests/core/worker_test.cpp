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

TEST_F(CoreTest, StartingWithoutFilesFailsWithOneReport) {
  zvtest::ScratchDir dir("start");
  struct {
    bool addInput, addOutput;
    const char* message;
  } const cases[] = {
      {false, false, "At least one output file must be specified"},
      {true, false, "At least one output file must be specified"},
      {false, true, "At least one input file must be specified"},
  };
  for (const auto& c : cases) {
    Transcoder ff;
    if (c.addInput) {
      ASSERT_GE(ff.OpenInputFile(zvtest::Fixture("av_3s.mkv")), 0) << ff.run.lastError;
    }
    if (c.addOutput) {
      ASSERT_GE(ff.OpenOutputFile(dir / "out.mkv", false), 0) << ff.run.lastError;
    }
    int reports = 0;
    ff.callbacks.onTerminate = [&](Transcoder* sender) {
      EXPECT_EQ(sender, &ff);
      ++reports;
    };
    EXPECT_EQ(ff.StartConvert(true), nullptr);
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(ff.run.errorOccurred);
    EXPECT_EQ(ff.run.errorMessage, c.message);
    EXPECT_FALSE(ff.run.finished);
    EXPECT_TRUE(ff.tables.inputFiles.empty());               // cleaned up
    EXPECT_FALSE(std::filesystem::exists(dir / "out.mkv"));  // an empty output does not stay
    EXPECT_EQ(ff.StartConvert(true), nullptr);               // a terminated task never starts again
    EXPECT_EQ(reports, 1);
  }
}

TEST_F(CoreTest, StopOnATaskThatNeverRanReportsOnce) {
  Transcoder ff;
  std::atomic<int> reports{0};
  ff.callbacks.onTerminate = [&](Transcoder*) { ++reports; };
  ff.StopConvert(true);
  ff.StopConvert(true);
  EXPECT_EQ(reports, 1);
  EXPECT_FALSE(ff.run.finished);
  EXPECT_FALSE(ff.run.errorOccurred);
  EXPECT_TRUE(ff.run.terminated);
}

TEST_F(CoreTest, InterruptsAbortOnBreakAndAfterTheTimeOut) {
  Transcoder ff;
  EXPECT_EQ(Transcoder::ReadInterrupt(&ff), 0);  // not armed
  ff.run.readTimeout = 50;
  ff.ArmReadStart();
  EXPECT_EQ(Transcoder::ReadInterrupt(&ff), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_EQ(Transcoder::ReadInterrupt(&ff), 1);
  EXPECT_TRUE(log.Contains("connecting/reading timeout"));
  ff.run.readTimeout = 0;  // no time-out at all
  EXPECT_EQ(Transcoder::ReadInterrupt(&ff), 0);

  ff.run.broken = true;
  EXPECT_EQ(Transcoder::ReadInterrupt(&ff), 1);
  EXPECT_EQ(Transcoder::WriteInterrupt(&ff), 1);
  EXPECT_TRUE(log.Contains("reading/writing broken"));
  ff.run.finalizing = true;  // trailers are still written after a break
  EXPECT_EQ(Transcoder::WriteInterrupt(&ff), 0);
}

TEST_F(CoreTest, PausedTimeDoesNotCountTowardsTheTimeOut) {
  Transcoder ff;
  ff.run.readTimeout = 100;
  ff.ArmReadStart();
  ff.run.pauseGate.Close();
  std::thread resume([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ff.ResumeConvert();
  });
  EXPECT_EQ(Transcoder::ReadInterrupt(&ff), 0);  // waits at the gate, then goes on
  resume.join();
}
