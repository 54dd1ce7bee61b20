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

#include "FFBaseComponent.h"

namespace zv {

enum TLogLevel : int {
  llQuiet = 0,
  llPanic = 1,
  llFatal = 2,
  llError = 3,
  llWarning = 4,
  llInfo = 5,
  llVerbose = 6,
  llDebug = 7,
};

int LogLevelToLibrary(TLogLevel ALevel);
TLogLevel LibraryToLogLevel(int ALibraryLevel);

// The kernel's id of the calling thread (what the log lines show).
uint32_t CurrentThreadID();

using TLogEvent = std::function<void(const void* Sender, uint32_t AThreadID, TLogLevel ALogLevel,
                                     const std::string& ALogMsg)>;

class TFFLogger : public TFFBaseComponent {
 public:
  // Fails with "Allow creating only one instance of TFFLogger." while another
  // logger (not an auto-created one) exists.
  TFFLogger();
  ~TFFLogger() override;

  TLogLevel LogLevel() const { return FLogLevel; }
  void SetLogLevel(TLogLevel AValue);

  std::atomic<bool> TriggerEventInMainThread{true};
  void SetOnLog(TLogEvent AHandler);
  bool AutoCreated() const { return FAutoCreated; }

  void Log(const void* Sender, TLogLevel ALevel, const std::string& AMsg);
  void LogFmt(const void* Sender, TLogLevel ALevel, const char* AFormat, ...)
      __attribute__((format(printf, 4, 5)));
  void LogLibraryLine(uint32_t AThreadID, int ALibraryLevel, const std::string& ALine);

 private:
  friend TFFLogger& FFLogger();
  void Deliver(const void* Sender, uint32_t AThreadID, TLogLevel ALevel, const std::string& AMsg);

  std::atomic<TLogLevel> FLogLevel;
  bool FAutoCreated = false;
  std::mutex FDeliveryLock;  // serialises deliveries and guards FOnLog
  TLogEvent FOnLog;
  std::atomic<bool> FHasHandler{false};
};

// The one logger; creates a hidden auto-created one when none exists.
TFFLogger& FFLogger();

// Registers LibraryLogCallback with the loaded avutil and applies the level.
void InstallLogCallback();
extern "C" void LibraryLogCallback(void* AContext, int ALevel, const char* AFormat, va_list AArgs);

}  // namespace zv
