// The engine logger and the media libraries' log callback.
#include "FFLog.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "FFApi.h"
#include "FFUtils.h"
#include "MainThread.h"

namespace zv {
namespace {

// State shared by every thread that logs library text.
struct TLibraryLogState {
  // Guards the three fields below, which callbacks on different threads share.
  std::mutex Lock;
  std::unordered_map<uint32_t, std::string> Pending;  // per thread: the line so far
  // The whole text of the last message, with its prefix and newline, from whichever thread it
  // came.
  std::string PreviousLine;
  int RepeatCount = 0;
};

TLibraryLogState& LibraryState() {
  static TLibraryLogState state;
  return state;
}

// In the library's own level numbers. Atomic because the callback reads it on any thread before
// taking a lock.
std::atomic<int> gThreshold{AV_LOG_INFO};

// Guards gLogger and gAutoLogger. It is not recursive, and the logger's constructor and destructor
// both take it, so neither may run while it is held.
std::mutex gLoggerLock;
// Held for the whole of FFLogger, so two threads cannot both create the automatic logger. It is
// taken before gLoggerLock.
std::recursive_mutex gCreateLock;
// Does not own the logger; gAutoLogger owns the one FFLogger creates by itself.
TFFLogger* gLogger = nullptr;
std::unique_ptr<TFFLogger> gAutoLogger;

TFFLogger* CurrentLogger() {
  std::lock_guard lock(gLoggerLock);
  return gLogger;
}

const char* ItemName(const AVClass* AClass, void* AContext) {
  return AClass->item_name ? AClass->item_name(AContext) : AClass->class_name;
}

// "[parent @ 0x...] [item @ 0x...]" for a library context.
std::string ContextPrefix(void* AContext) {
  // The library's logging convention puts an AVClass pointer first in every context passed to its
  // log function.
  const AVClass* cls = *static_cast<const AVClass**>(AContext);
  if (!cls) return {};
  std::string prefix;
  // An offset of zero means that the class records no parent.
  if (cls->parent_log_context_offset) {
    void* parent = *reinterpret_cast<void**>(static_cast<uint8_t*>(AContext) + cls->parent_log_context_offset);
    if (parent && *static_cast<const AVClass**>(parent)) {
      const AVClass* parentClass = *static_cast<const AVClass**>(parent);
      prefix = Fmt("[%s @ %p] ", ItemName(parentClass, parent), parent);
    }
  }
  return prefix + Fmt("[%s @ %p]", ItemName(cls, AContext), AContext);
}

bool IsEmptyStringArgument(const char* AFormat, va_list AArgs) {
  if (std::strcmp(AFormat, "%s") != 0) return false;
  // Reads from a copy, so the caller can still format with AArgs afterwards.
  va_list peek;
  va_copy(peek, AArgs);
  const char* text = va_arg(peek, const char*);
  va_end(peek);
  return !text || !*text;
}

}  // namespace

// Level 0 gives -8, the library's quiet level, and level 5 gives 32, its info level.
int LogLevelToLibrary(TLogLevel ALevel) { return static_cast<int>(ALevel) * 8 - 8; }

// The reverse mapping: 32 / 8 + 1 = 5. The library's trace level, 56, would give 8 and is clamped
// to 7.
TLogLevel LibraryToLogLevel(int ALibraryLevel) {
  return static_cast<TLogLevel>(std::clamp(ALibraryLevel / 8 + 1, 0, 7));
}

uint32_t CurrentThreadID() { return static_cast<uint32_t>(gettid()); }

// Starts from the current threshold, so a logger that replaces the automatic one takes over the
// level last applied to the library.
TFFLogger::TFFLogger() : FLogLevel(LibraryToLogLevel(gThreshold)) {
  LibraryState();  // outlives every logger, also at process end
  // Declared before the lock so that it is destroyed after the lock is released; the old logger's
  // destructor takes the same mutex.
  std::unique_ptr<TFFLogger> retired;
  std::lock_guard lock(gLoggerLock);
  if (gLogger && gLogger->FAutoCreated) {
    retired = std::move(gAutoLogger);
    retired->FAutoCreated = false;  // its destructor must not touch gLogger
    gLogger = nullptr;
  }
  if (gLogger) throw std::logic_error("Allow creating only one instance of TFFLogger.");
  gLogger = this;
}

TFFLogger::~TFFLogger() {
  std::lock_guard lock(gLoggerLock);
  if (gLogger == this) gLogger = nullptr;
}

// The returned reference to an automatic logger is valid only until the program constructs its own
// TFFLogger, which retires it.
TFFLogger& FFLogger() {
  std::lock_guard create(gCreateLock);
  if (TFFLogger* logger = CurrentLogger()) return *logger;
  auto created = std::make_unique<TFFLogger>();
  created->FAutoCreated = true;
  std::lock_guard lock(gLoggerLock);
  gAutoLogger = std::move(created);
  return *gLogger;
}

void TFFLogger::SetLogLevel(TLogLevel AValue) {
  if (AValue == FLogLevel) return;
  FLogLevel = AValue;
  // Without a bound avutil only FLogLevel changes; InstallLogCallback passes it on once the
  // library is loaded.
  if (ff::av_log_set_level) {
    gThreshold = LogLevelToLibrary(AValue);
    ff::av_log_set_level(gThreshold);
  }
}

void TFFLogger::SetOnLog(TLogEvent AHandler) {
  std::lock_guard lock(FDeliveryLock);
  FOnLog = std::move(AHandler);
  // Lets the logging methods skip work without taking the delivery lock.
  FHasHandler = static_cast<bool>(FOnLog);
}

void TFFLogger::Deliver(const void* Sender, uint32_t AThreadID, TLogLevel ALevel, const std::string& AMsg) {
  // Each delivery carries its own copies; a worker waiting for the main
  // thread holds no lock meanwhile.
  auto handle = [this, Sender, AThreadID, ALevel, AMsg] {
    std::lock_guard lock(FDeliveryLock);
    // Tested again because the handler may have been removed while the call waited for the main
    // thread.
    if (FOnLog) FOnLog(Sender, AThreadID, ALevel, AMsg);
  };
  if (TriggerEventInMainThread)
    CallInMainThread(handle);
  else
    handle();
}

void TFFLogger::Log(const void* Sender, TLogLevel ALevel, const std::string& AMsg) {
  if (!FHasHandler || ALevel > FLogLevel) return;
  Deliver(Sender, CurrentThreadID(), ALevel, AMsg);
}

void TFFLogger::LogFmt(const void* Sender, TLogLevel ALevel, const char* AFormat, ...) {
  // Checked before formatting, so a message nobody receives costs no string work.
  if (!FHasHandler || ALevel > FLogLevel) return;
  va_list args;
  va_start(args, AFormat);
  std::string msg = VFmt(AFormat, args);
  va_end(args);
  Deliver(Sender, CurrentThreadID(), ALevel, msg);
}

// Does not compare with FLogLevel, as the callback has already filtered by threshold. The thread
// is passed in and the logger itself is the sender.
void TFFLogger::LogLibraryLine(uint32_t AThreadID, int ALibraryLevel, const std::string& ALine) {
  if (!FHasHandler) return;
  Deliver(this, AThreadID, LibraryToLogLevel(ALibraryLevel), ALine);
}

void InstallLogCallback() {
  if (!ff::av_log_set_callback || !ff::av_log_set_level)
    throw std::logic_error("InstallLogCallback: avutil is not bound");
  ff::av_log_set_callback(LibraryLogCallback);
  gThreshold = LogLevelToLibrary(FFLogger().LogLevel());
  ff::av_log_set_level(gThreshold);
}

// Gathers message fragments into whole lines per thread, folds repeats and hands finished lines to
// the logger. Text without a newline waits for a later call on the same thread.
extern "C" void LibraryLogCallback(void* AContext, int ALevel, const char* AFormat, va_list AArgs) {
  if (ALevel > gThreshold) return;
  const uint32_t thread = CurrentThreadID();
  std::vector<std::string> lines;  // delivered after the lock is released
  {
    TLibraryLogState& state = LibraryState();
    std::lock_guard lock(state.Lock);
    std::string& pending = state.Pending[thread];

    std::string text;
    // Only the start of a line gets the prefix; a fragment that continues a pending line does not.
    if (AContext && pending.empty()) text = ContextPrefix(AContext);
    if (!IsEmptyStringArgument(AFormat, AArgs)) text += VFmt(AFormat, AArgs);

    // Only text ending in a newline counts as a repeat. Four equal lines in a row deliver the
    // first and count 3; the next different message then puts "Last message repeated 3 times"
    // before itself. A count of 1 adds no such line.
    if (!text.empty() && text.back() == '\n' && text == state.PreviousLine) {
      ++state.RepeatCount;
      return;
    }
    if (state.RepeatCount >= 2) lines.push_back(Fmt("    Last message repeated %d times", state.RepeatCount));
    state.RepeatCount = 0;
    state.PreviousLine = text;

    pending += text;
    // With "a\nb\nc" pending, this takes out "a" and "b" and leaves "c" for the next call.
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
      lines.push_back(pending.substr(0, end));
      pending.erase(0, end + 1);
    }
  }
  if (lines.empty()) return;
  TFFLogger& logger = FFLogger();
  // All lines carry the level of the message that completed them, even if they began with a
  // fragment at another level.
  for (const std::string& line : lines) logger.LogLibraryLine(thread, ALevel, line);
}

}  // namespace zv
