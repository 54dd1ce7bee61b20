// The encoder component: task list, runs on threads or in the caller's
// thread, the order and thread of its reports, pause and stop.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <set>

#include "CliRun.h"
#include "EncoderTestSupport.h"
#include "Probe.h"

using namespace zv;
using zvtest::EncoderTest;

TEST_F(EncoderTest, ProgressIntervalHasAFloorAndReachesTheTask) {
  Encoder.SetProgressInterval(50);
  EXPECT_EQ(Encoder.ProgressInterval(), 100);
  ASSERT_EQ(AddConversion("av_3s.mkv", "-c copy", "a.mkv"), 0) << Encoder.LastErrMsg();
  // The input's facts without opening the file again.
  TFileStreamInfo info{};
  Encoder.InputDecoder(0, 0).GetFileStreamInfo(info);
  EXPECT_NEAR(info.Duration / 1e6, 3.0, 0.1);
  EXPECT_EQ(Encoder.InputDecoder(0, 0).FormatContext(), Encoder.Tasks().Get(0).InputFiles[0]->Ctx.get());
  Encoder.StartTask(0);
  ASSERT_TRUE(EndOfRunSeen());
  EXPECT_EQ(Encoder.Tasks().Get(0).ProgressInterval, 100000);
  EXPECT_THROW(Encoder.InputDecoder(0, 0), std::out_of_range);  // the task's inputs are closed
}

TEST_F(EncoderTest, ThreadedRunStartsAtMostNAndEndsWithOneReportOnTheMainThread) {
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(AddConversion("av_3s.mkv", "-c:v mpeg4 -c:a mp2", "t" + std::to_string(i) + ".mkv"), i);
  int mostRunning = 0;
  Encoder.OnTerminate = [&](TCustomEncoder* ASender, const TTerminateInfo& AInfo) {
    std::lock_guard lock(FLock);
    Terminates.push_back({AInfo, IsMainThread()});
    int running = 0;
    for (int i = 0; i < ASender->TasksCount(); ++i) running += ASender->Tasks().Get(i).Running ? 1 : 0;
    mostRunning = std::max(mostRunning, running);
  };
  Encoder.StartTask(3);
  ASSERT_TRUE(WaitForEndOfRun());
  const auto reports = TerminateReports();
  ASSERT_EQ(reports.size(), 6u);
  std::set<int> tasks;
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_TRUE(reports[i].Info.Finished);
    EXPECT_FALSE(reports[i].Info.Exception) << reports[i].Info.ExceptionMsg;
    tasks.insert(reports[i].Info.TaskIndex);
  }
  EXPECT_EQ(tasks, (std::set<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(reports.back().Info.TaskIndex, -1);
  EXPECT_LE(mostRunning, 3);
  for (const auto& report : reports) EXPECT_TRUE(report.OnMainThread);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(std::filesystem::exists(Dir / ("t" + std::to_string(i) + ".mkv")));
}

TEST_F(EncoderTest, RunWithoutThreadsReturnsAfterEveryTaskOnTheCallingThread) {
  for (int i = 0; i < 2; ++i) ASSERT_EQ(AddConversion("av_3s.mkv", "-c copy", "s" + std::to_string(i) + ".mkv"), i);
  Encoder.StartTask(0);
  const auto reports = TerminateReports();
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].Info.TaskIndex, 0);
  EXPECT_EQ(reports[1].Info.TaskIndex, 1);
  EXPECT_EQ(reports[2].Info.TaskIndex, -1);
  for (const auto& report : reports) EXPECT_TRUE(report.OnMainThread);
}

TEST_F(EncoderTest, AddingFailsCleanlyAndRefusesDuringARun) {
  const std::string missing = zvtest::Fixture("missing file.mp4");
  EXPECT_LT(Encoder.AddTask(missing), 0);
  EXPECT_EQ(Encoder.LastErrMsg().rfind(missing + ": ", 0), 0u) << Encoder.LastErrMsg();
  EXPECT_EQ(Encoder.TasksCount(), 0);

  TInputOptions bad;
  bad.Options = "-bogus 1";
  EXPECT_LT(Encoder.AddTask(zvtest::Fixture("av_3s.mkv"), &bad), 0);
  EXPECT_NE(Encoder.LastErrMsg().find("Unrecognized option \"bogus\""), std::string::npos);
  EXPECT_EQ(Encoder.TasksCount(), 0);

  ASSERT_EQ(AddConversion("av_3s.mkv", "-c copy", "r.mkv"), 0);
  Encoder.StartTask(1);
  try {
    Encoder.AddTask(zvtest::Fixture("av_3s.mkv"));
    ADD_FAILURE() << "AddTask during a run";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Cannot AddTask while working.");
  }
  EXPECT_THROW(Encoder.ClearTasks(), std::logic_error);
  ASSERT_TRUE(WaitForEndOfRun());
  Encoder.ClearTasks();
  EXPECT_EQ(AddConversion("av_3s.mkv", "-c copy", "r2.mkv"), 0);
}

TEST_F(EncoderTest, StopDuringAThreadedRunReportsEveryTaskThenTheEnd) {
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(AddConversion("av_640x480_25.mp4", "-c:v mpeg4 -an", "p" + std::to_string(i) + ".mkv"), i);
  Encoder.StartTask(1);
  while (ProgressCount() == 0) ProcessMainThreadQueue(std::chrono::milliseconds(10));
  Encoder.Stop(false);
  ASSERT_TRUE(WaitForEndOfRun());
  const auto reports = TerminateReports();
  ASSERT_EQ(reports.size(), 5u);
  EXPECT_FALSE(reports[0].Info.Finished);  // broken off
  for (size_t i = 1; i < 4; ++i) EXPECT_FALSE(reports[i].Info.Finished);  // never started
  EXPECT_EQ(reports[4].Info.TaskIndex, -1);
}

TEST_F(EncoderTest, PauseStopsProgressAndResumeRestartsIt) {
  ASSERT_EQ(AddConversion("av_640x480_25.mp4", "-c:v mpeg4 -c:a mp2", "paused.mkv"), 0);
  Encoder.SetProgressInterval(100);
  Encoder.StartTask(1);
  while (ProgressCount() < 2) ProcessMainThreadQueue(std::chrono::milliseconds(10));
  Encoder.Pause();
  EXPECT_TRUE(Encoder.Paused());
  for (int i = 0; i < 20; ++i) ProcessMainThreadQueue(std::chrono::milliseconds(10));  // let a report in flight land
  const size_t before = ProgressCount();
  for (int i = 0; i < 50; ++i) ProcessMainThreadQueue(std::chrono::milliseconds(10));
  EXPECT_EQ(ProgressCount(), before);
  EXPECT_FALSE(EndOfRunSeen());
  Encoder.Resume();
  ASSERT_TRUE(WaitForEndOfRun());
  EXPECT_GT(ProgressCount(), before);
  EXPECT_TRUE(TerminateReports().front().Info.Finished);
}

TEST_F(EncoderTest, ASourceThatStallsKeepsWhatWasConvertedButTheTaskFails) {
  const std::string source = Dir / "source.ts", pipe = Dir / "live.ts";
  ASSERT_EQ(std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=10 -c:v mpeg2video "
                         "-f mpegts '" + source + "'").c_str()),
            0);
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  // A live source: some data, then nothing while the pipe stays open.
  std::atomic<bool> release{false};
  std::thread writer([&] {
    const int fd = open(pipe.c_str(), O_WRONLY);
    const std::string data = zvtest::ReadFile(source).substr(0, 150000);
    for (size_t done = 0; fd >= 0 && done < data.size();) {
      const ssize_t n = write(fd, data.data() + done, data.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (fd >= 0) close(fd);
  });
  Encoder.ReadTimeout = 1000;
  const int task = Encoder.AddTask(pipe);
  zv::TOutputOptions output;
  output.Options = "-c:v mpeg4";
  const bool added = task == 0 && Encoder.SetOutput(task, Dir / "stalled.mkv", &output) >= 0;
  if (added) Encoder.StartTask(1);
  const bool ended = added && WaitForEndOfRun();
  release = true;
  writer.join();
  ASSERT_TRUE(ended) << Encoder.LastErrMsg();
  const TTerminateInfo info = TerminateReports().front().Info;
  EXPECT_FALSE(info.Finished);
  EXPECT_TRUE(info.Exception);
  EXPECT_NE(info.ExceptionMsg.find("read time-out"), std::string::npos) << info.ExceptionMsg;
  EXPECT_NE(info.ExceptionMsg.find("live.ts"), std::string::npos) << info.ExceptionMsg;
  const zvtest::TProbe probe = zvtest::Probe(Dir / "stalled.mkv");
  ASSERT_TRUE(probe.Ok);
  EXPECT_GT(probe.Duration(), 0.5);
  EXPECT_LT(probe.Duration(), 9.0);
}
