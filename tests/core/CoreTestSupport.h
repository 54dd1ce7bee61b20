// Helpers for the transcoding core's tests: a task with the media libraries
// loaded and its log lines captured.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FFLog.h"
#include "FFmpeg.h"
#include "TestSupport.h"

namespace zvtest {

// Records every log line delivered while it lives (on the logging thread).
class TLogCapture {
 public:
  TLogCapture() {
    zv::FFLogger().TriggerEventInMainThread = false;
    zv::FFLogger().SetOnLog([this](const void*, uint32_t, zv::TLogLevel, const std::string& AMsg) {
      std::lock_guard lock(FLock);
      FLines.push_back(AMsg);
    });
  }
  ~TLogCapture() { zv::FFLogger().SetOnLog(nullptr); }
  std::vector<std::string> Lines() {
    std::lock_guard lock(FLock);
    return FLines;
  }
  bool Contains(const std::string& AText) {
    for (const std::string& line : Lines())
      if (line.find(AText) != std::string::npos) return true;
    return false;
  }

 private:
  std::mutex FLock;
  std::vector<std::string> FLines;
};

struct TInputSpec {
  std::string Path;
  std::string Options;
};

// The outcome of one conversion run in the calling thread.
struct TConversion {
  bool Opened = false;  // every input and the output opened
  bool Finished = false;
  bool ErrorOccurred = false;
  std::string Message;  // LastError of a failed open, else the terminate message
  int Reports = 0;      // terminate reports
  std::unique_ptr<zv::TCustomFFmpeg> Task;
};

inline TConversion Convert(const std::vector<TInputSpec>& AInputs, const std::string& AOutput,
                           const std::string& AOutputOptions, bool AJoin = false,
                           const std::function<void(zv::TCustomFFmpeg&)>& ASetUp = {}) {
  TConversion result;
  result.Task = std::make_unique<zv::TCustomFFmpeg>();
  zv::TCustomFFmpeg& ff = *result.Task;
  ff.PrintStats = 0;
  if (ASetUp) ASetUp(ff);
  for (const TInputSpec& input : AInputs) {
    ff.ParseOptions(input.Options);
    if (ff.OpenInputFile(input.Path) < 0) {
      result.Message = ff.LastError;
      return result;
    }
  }
  ff.ParseOptions(AOutputOptions);
  if (ff.OpenOutputFile(AOutput, AJoin) < 0 || (ff.JoinMode && ff.JoinInputFiles() < 0)) {
    result.Message = ff.LastError;
    return result;
  }
  result.Opened = true;
  ff.OnTerminate = [&result](zv::TCustomFFmpeg*) { ++result.Reports; };
  ff.StartConvert(false);
  result.Finished = ff.Finished;
  result.ErrorOccurred = ff.ErrorOccurred;
  result.Message = ff.ErrorMessage;
  return result;
}

class CoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { LoadMediaLibraries(); }
  TLogCapture Log;
};

}  // namespace zvtest
