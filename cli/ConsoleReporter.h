// What zentravo-cli shows while tasks run: the engine's log lines on stderr
// in the program's log format, and the progress of every task - one line
// redrawn in place on a terminal, one line per report otherwise.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "FFEncode.h"
#include "FFLog.h"

namespace zvcli {

class TConsoleReporter {
 public:
  explicit TConsoleReporter(zv::TLogLevel ALevel);
  ~TConsoleReporter();

  void Log(uint32_t AThreadID, zv::TLogLevel ALevel, const std::string& AMessage);
  void Progress(const zv::TProgressInfo& AInfo);
  void TaskEnded(int ATaskIndex);
  // A progress text of the caller's own, drawn after the tasks' (the batch
  // mode's rows and overall bar); empty removes it.
  void Status(const std::string& AText);
  // A line of text on stderr, above the progress line.
  void Message(const std::string& AText);
  // Ends the progress line so that what follows starts on a line of its own.
  void Finish();

 private:
  std::string TaskText(int ATaskIndex) const;
  void Redraw();
  void ClearLine();

  struct TTask {
    zv::TProgressInfo Info;
    std::chrono::steady_clock::time_point Started;
  };
  zv::TLogLevel FLevel;
  bool FTerminal;
  std::mutex FLock;
  std::map<int, TTask> FTasks;
  std::string FStatus;
  size_t FDrawn = 0;  // characters of the progress line on screen
};

}  // namespace zvcli
