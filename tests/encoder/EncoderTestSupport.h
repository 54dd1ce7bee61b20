// An encoder with the media libraries loaded whose events are recorded, and
// a main-thread loop that waits for the end of a run.
#pragma once

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "FFEncode.h"
#include "MainThread.h"
#include "TestSupport.h"

namespace zvtest {

struct TTerminateRecord {
  zv::TTerminateInfo Info;
  bool OnMainThread;
};

class EncoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zv::SetMainThread();
    ASSERT_TRUE(Encoder.LoadAVLib("")) << Encoder.LastErrMsg();
    Encoder.OnTerminate = [this](zv::TCustomEncoder*, const zv::TTerminateInfo& AInfo) {
      std::lock_guard lock(FLock);
      Terminates.push_back({AInfo, zv::IsMainThread()});
    };
    Encoder.OnProgress = [this](zv::TCustomEncoder*, zv::PProgressInfo AInfo) {
      std::lock_guard lock(FLock);
      Progress.push_back(*AInfo);
    };
  }

  // Adds a task converting AInput into a new file of the scratch folder.
  int AddConversion(const std::string& AInput, const std::string& AOutputOptions, const std::string& AName) {
    const int index = Encoder.AddTask(Fixture(AInput));
    if (index < 0) return index;
    zv::TOutputOptions output;
    output.Options = AOutputOptions;
    return Encoder.SetOutput(index, Dir / AName, &output) < 0 ? -1 : index;
  }

  // Serves the main-thread queue until the end-of-run report (or the time-out).
  bool WaitForEndOfRun(std::chrono::seconds ALimit = std::chrono::seconds(120)) {
    const auto deadline = std::chrono::steady_clock::now() + ALimit;
    while (std::chrono::steady_clock::now() < deadline) {
      zv::ProcessMainThreadQueue(std::chrono::milliseconds(20));
      if (EndOfRunSeen()) return true;
    }
    return false;
  }

  bool EndOfRunSeen() {
    std::lock_guard lock(FLock);
    for (const auto& t : Terminates)
      if (t.Info.TaskIndex == -1) return true;
    return false;
  }

  std::vector<TTerminateRecord> TerminateReports() {
    std::lock_guard lock(FLock);
    return Terminates;
  }
  size_t ProgressCount() {
    std::lock_guard lock(FLock);
    return Progress.size();
  }

  TScratchDir Dir{"encoder"};
  zv::TFFEncoder Encoder;
  std::mutex FLock;
  std::vector<TTerminateRecord> Terminates;
  std::vector<zv::TProgressInfo> Progress;
};

}  // namespace zvtest
