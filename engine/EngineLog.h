// The engine logger: every diagnostic line of the engine and of the media
// libraries, filtered by level, assembled per thread, tagged with the thread
// id and handed to OnLog (on the main thread by default).
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "engine/EngineComponent.h"

namespace zv::engine {

enum class LogLevel : int {
  Quiet = 0,
  Panic = 1,
  Fatal = 2,
  Error = 3,
  Warning = 4,
  Info = 5,
  Verbose = 6,
  Debug = 7,
};

int LogLevelToLibrary(LogLevel level);
LogLevel LibraryToLogLevel(int libraryLevel);

// The kernel's id of the calling thread (what the log lines show).
uint32_t CurrentThreadID();

using LogEvent =
    std::function<void(const void* sender, uint32_t threadID, LogLevel logLevel, const std::string& logMsg)>;

class Logger : public EngineComponent {
 public:
  // Fails with "Allow creating only one instance of Logger." while another
  // logger (not an auto-created one) exists.
  Logger();
  ~Logger() override;

  zv::engine::LogLevel LogLevel() const { return logLevel_; }
  void SetLogLevel(zv::engine::LogLevel value);

  std::atomic<bool> triggerEventInMainThread{true};
  void SetOnLog(LogEvent handler);
  bool AutoCreated() const { return autoCreated_; }

  void Log(const void* sender, zv::engine::LogLevel level, const std::string& msg);
  void LogFmt(const void* sender, zv::engine::LogLevel level, const char* format, ...)
      __attribute__((format(printf, 4, 5)));
  void LogLibraryLine(uint32_t threadID, int libraryLevel, const std::string& line);

 private:
  friend Logger& EngineLogger();
  void Deliver(const void* sender, uint32_t threadID, zv::engine::LogLevel level, const std::string& msg);

  std::atomic<zv::engine::LogLevel> logLevel_;
  bool autoCreated_ = false;
  std::mutex deliveryLock_;  // serialises deliveries and guards onLog_
  LogEvent onLog_;
  std::atomic<bool> hasHandler_{false};
};

// Held by the main thread around a library call that waits for the library's
// own threads (a slice-threaded decode). Lines they log meanwhile cannot be
// handed to the main thread, which serves no calls until the call returns:
// they are kept and delivered on it then.
class MainThreadInLibrary {
 public:
  MainThreadInLibrary();
  ~MainThreadInLibrary();
  MainThreadInLibrary(const MainThreadInLibrary&) = delete;
  MainThreadInLibrary& operator=(const MainThreadInLibrary&) = delete;

 private:
  const bool mainThread_;
};

// The one logger; creates a hidden auto-created one when none exists.
Logger& EngineLogger();

// Registers LibraryLogCallback with the loaded avutil and applies the level.
void InstallLogCallback();
extern "C" void LibraryLogCallback(void* context, int level, const char* format, va_list args);

}  // namespace zv::engine
