// An encoder with the media libraries loaded whose events are recorded, and
// a main-thread loop that waits for the end of a run.
#pragma once

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/TaskRunner.h"
#include "engine/MainThread.h"
#include "tests/support/TestSupport.h"

namespace zvtest {

struct TerminateRecord {
  zv::engine::TerminateInfo info;
  bool onMainThread;
};

class EncoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zv::engine::SetMainThread();
    ASSERT_TRUE(encoder.LoadAVLib("")) << encoder.LastErrMsg();
    encoder.onTerminate = [this](zv::engine::TaskRunner*, const zv::engine::TerminateInfo& info) {
      std::lock_guard lock(lock_);
      terminates.push_back({info, zv::engine::IsMainThread()});
    };
    encoder.onProgress = [this](zv::engine::TaskRunner*, zv::engine::ProgressInfo* info) {
      std::lock_guard lock(lock_);
      progress.push_back(*info);
    };
  }

  // Adds a task converting input into a new file of the scratch folder.
  int AddConversion(const std::string& input, const std::string& outputOptions, const std::string& name) {
    const int index = encoder.AddTask(Fixture(input));
    if (index < 0) return index;
    zv::engine::OutputOptions output;
    output.options = outputOptions;
    return encoder.SetOutput(index, dir / name, &output) < 0 ? -1 : index;
  }

  // Serves the main-thread queue until the end-of-run report (or the time-out).
  bool WaitForEndOfRun(std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      zv::engine::ProcessMainThreadQueue(std::chrono::milliseconds(20));
      if (EndOfRunSeen()) return true;
    }
    return false;
  }

  bool EndOfRunSeen() {
    std::lock_guard lock(lock_);
    for (const auto& t : terminates)
      if (t.info.taskIndex == -1) return true;
    return false;
  }

  std::vector<TerminateRecord> TerminateReports() {
    std::lock_guard lock(lock_);
    return terminates;
  }
  size_t ProgressCount() {
    std::lock_guard lock(lock_);
    return progress.size();
  }

  ScratchDir dir{"encoder"};
  zv::engine::TaskRunner encoder;
  std::mutex lock_;
  std::vector<TerminateRecord> terminates;
  std::vector<zv::engine::ProgressInfo> progress;
};

}  // namespace zvtest
