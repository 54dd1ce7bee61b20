// The task object's control: starting without files, refusing a second
// start, the end report of a task that never ran.
#include <atomic>
#include <filesystem>
#include <thread>

#include "CoreTestSupport.h"
#include "MainThread.h"

using namespace zv;
using zvtest::CoreTest;

TEST_F(CoreTest, StartingWithoutFilesFailsWithOneReport) {
  zvtest::TScratchDir dir("start");
  struct {
    bool addInput, addOutput;
    const char* message;
  } const cases[] = {
      {false, false, "At least one output file must be specified"},
      {true, false, "At least one output file must be specified"},
      {false, true, "At least one input file must be specified"},
  };
  for (const auto& c : cases) {
    TCustomFFmpeg ff;
    if (c.addInput) {
      ASSERT_GE(ff.OpenInputFile(zvtest::Fixture("av_3s.mkv")), 0) << ff.LastError;
    }
    if (c.addOutput) {
      ASSERT_GE(ff.OpenOutputFile(dir / "out.mkv", false), 0) << ff.LastError;
    }
    int reports = 0;
    ff.OnTerminate = [&](TCustomFFmpeg* ASender) {
      EXPECT_EQ(ASender, &ff);
      ++reports;
    };
    EXPECT_EQ(ff.StartConvert(true), nullptr);
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(ff.ErrorOccurred);
    EXPECT_EQ(ff.ErrorMessage, c.message);
    EXPECT_FALSE(ff.Finished);
    EXPECT_TRUE(ff.InputFiles.empty());  // cleaned up
    EXPECT_FALSE(std::filesystem::exists(dir / "out.mkv"));  // an empty output does not stay
    EXPECT_EQ(ff.StartConvert(true), nullptr);  // a terminated task never starts again
    EXPECT_EQ(reports, 1);
  }
}

TEST_F(CoreTest, StopOnATaskThatNeverRanReportsOnce) {
  TCustomFFmpeg ff;
  std::atomic<int> reports{0};
  ff.OnTerminate = [&](TCustomFFmpeg*) { ++reports; };
  ff.StopConvert(true);
  ff.StopConvert(true);
  EXPECT_EQ(reports, 1);
  EXPECT_FALSE(ff.Finished);
  EXPECT_FALSE(ff.ErrorOccurred);
  EXPECT_TRUE(ff.Terminated);
}

TEST_F(CoreTest, InterruptsAbortOnBreakAndAfterTheTimeOut) {
  TCustomFFmpeg ff;
  EXPECT_EQ(TCustomFFmpeg::ReadInterrupt(&ff), 0);  // not armed
  ff.ReadTimeout = 50;
  ff.ArmReadStart();
  EXPECT_EQ(TCustomFFmpeg::ReadInterrupt(&ff), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  EXPECT_EQ(TCustomFFmpeg::ReadInterrupt(&ff), 1);
  EXPECT_TRUE(Log.Contains("connecting/reading timeout"));
  ff.ReadTimeout = 0;  // no time-out at all
  EXPECT_EQ(TCustomFFmpeg::ReadInterrupt(&ff), 0);

  ff.Broken = true;
  EXPECT_EQ(TCustomFFmpeg::ReadInterrupt(&ff), 1);
  EXPECT_EQ(TCustomFFmpeg::WriteInterrupt(&ff), 1);
  EXPECT_TRUE(Log.Contains("reading/writing broken"));
  ff.Finalizing = true;  // trailers are still written after a break
  EXPECT_EQ(TCustomFFmpeg::WriteInterrupt(&ff), 0);
}

TEST_F(CoreTest, PausedTimeDoesNotCountTowardsTheTimeOut) {
  TCustomFFmpeg ff;
  ff.ReadTimeout = 100;
  ff.ArmReadStart();
  ff.PauseGate.Close();
  std::thread resume([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ff.ResumeConvert();
  });
  EXPECT_EQ(TCustomFFmpeg::ReadInterrupt(&ff), 0);  // waits at the gate, then goes on
  resume.join();
}
