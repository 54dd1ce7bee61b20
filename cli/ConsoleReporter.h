// What zentravo-cli shows while tasks run: the engine's log lines on stderr
// in the program's log format, and the progress of every task - one line
// redrawn in place on a terminal, one line per report otherwise.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/TaskRunner.h"
#include "engine/EngineLog.h"

namespace zv::cli {

// What a progress report says beyond its raw numbers, wallSeconds after its
// task began.
struct ProgressFigures {
  std::optional<double> percent;  // of the source's length
  std::optional<double> speed;    // media seconds per second, from the first whole second
  std::optional<double> eta;      // seconds left at that speed
};
ProgressFigures FiguresOf(const zv::engine::ProgressInfo& info, double wallSeconds);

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
  // Why a task or the command failed: the lines of text that the log has
  // not just shown, the first after "where: " when where is given.
  void Failure(const std::string& text, const std::string& where = {});
  // Ends the progress line so that what follows starts on a line of its own.
  void Finish();

 private:
  std::string TaskText(int taskIndex) const;
  bool Shown(const std::string& line) const;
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
  // The error lines last shown: the engine logs a failure at several levels
  // before the program gives it as its last word, and it is shown once.
  std::deque<std::string> shownErrors_;
  std::vector<std::string> lastError_;  // the lines of the last error message shown
};

}  // namespace zv::cli
