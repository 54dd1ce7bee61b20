// Helpers for the transcoding core's tests: a task with the media libraries
// loaded and its log lines captured.
#pragma once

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

class CoreTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { LoadMediaLibraries(); }
  TLogCapture Log;
};

}  // namespace zvtest
