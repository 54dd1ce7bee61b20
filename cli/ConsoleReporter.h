// What zentravo-cli shows while tasks run: the engine's log lines on stderr
// in the program's log format, and the progress of every task - one line
// redrawn in place on a terminal, one line per report otherwise.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "engine/Encoder.h"
#include "engine/EngineLog.h"

namespace zv::cli {

class ConsoleReporter {
 public:
  explicit ConsoleReporter(zv::engine::LogLevel level);
  ~ConsoleReporter();

  void Log(uint32_t threadID, zv::engine::LogLevel level, const std::string& message);
  void Progress(const zv::engine::ProgressInfo& info);
  void TaskEnded(int taskIndex);
  // A progress text of the caller's own, drawn after the tasks' (the batch
  // mode's rows and overall bar); empty removes it.
  void Status(const std::string& text);
  // A line of text on stderr, above the progress line.
  void Message(const std::string& text);
  // Ends the progress line so that what follows starts on a line of its own.
  void Finish();

 private:
  std::string TaskText(int taskIndex) const;
  void Redraw();
  void ClearLine();

  struct Task {
    zv::engine::ProgressInfo info;
    std::chrono::steady_clock::time_point started;
  };
  zv::engine::LogLevel level_;
  bool terminal_;
  std::mutex lock_;
  std::map<int, Task> tasks_;
  std::string status_;
  size_t drawn_ = 0;  // characters of the progress line on screen
};

}  // namespace zv::cli
