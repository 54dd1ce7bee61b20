// Helpers for the transcoding core's tests: a task with the media libraries
// loaded and its log lines captured.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/EngineLog.h"
#include "engine/core/Transcoder.h"
#include "tests/support/TestSupport.h"

namespace zvtest {

// Records every log line delivered while it lives (on the logging thread).
class LogCapture {
 public:
  LogCapture() {
    zv::engine::EngineLogger().triggerEventInMainThread = false;
    zv::engine::EngineLogger().SetOnLog([this](const void*, uint32_t, zv::engine::LogLevel, const std::string& msg) {
      std::lock_guard lock(lock_);
      lines_.push_back(msg);
    });
  }
  ~LogCapture() { zv::engine::EngineLogger().SetOnLog(nullptr); }
  std::vector<std::string> Lines() {
    std::lock_guard lock(lock_);
    return lines_;
  }
  void Clear() {
    std::lock_guard lock(lock_);
    lines_.clear();
  }
  bool Contains(const std::string& text) {
    for (const std::string& line : Lines())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

 private:
  std::mutex lock_;
  std::vector<std::string> lines_;
};

struct InputSpec {
  std::string path;
  std::string options;
};

// The outcome of one conversion run in the calling thread.
struct Conversion {
  bool opened = false;  // every input and the output opened
  bool finished = false;
  bool errorOccurred = false;
  std::string message;  // LastError of a failed open, else the terminate message
  int reports = 0;      // terminate reports
  std::unique_ptr<zv::engine::Transcoder> task;
};

inline Conversion Convert(const std::vector<InputSpec>& inputs, const std::string& output,
                          const std::string& outputOptions, bool join = false,
                          const std::function<void(zv::engine::Transcoder&)>& setUp = {}) {
  Conversion result;
  result.task = std::make_unique<zv::engine::Transcoder>();
  zv::engine::Transcoder& task = *result.task;
  task.settings.printStats = 0;
  if (setUp) setUp(task);
  for (const InputSpec& input : inputs) {
    task.ParseOptions(input.options);
    if (task.OpenInputFile(input.path) < 0) {
      result.message = task.run.lastError;
      return result;
    }
  }
  task.ParseOptions(outputOptions);
  if (task.OpenOutputFile(output, join) < 0 || (task.tables.joinMode && task.JoinInputFiles() < 0)) {
    result.message = task.run.lastError;
    return result;
  }
  result.opened = true;
  task.callbacks.onTerminate = [&result](zv::engine::Transcoder*) { ++result.reports; };
  task.StartConvert(false);
  result.finished = task.run.finished;
  result.errorOccurred = task.run.errorOccurred;
  result.message = task.run.errorMessage;
  return result;
}

class CoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { LoadMediaLibraries(); }
  LogCapture log;
};

}  // namespace zvtest
