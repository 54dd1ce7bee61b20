// The engine logger and the media libraries' log callback.
#include "engine/EngineLog.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/MainThread.h"
#include "engine/MediaApi.h"
#include "engine/MediaUtils.h"

namespace zv::engine {
namespace {

// State shared by every thread that logs library text.
struct LibraryLogState {
  std::mutex lock;
  // Keyed by CurrentThreadID(). Text stays here until its newline arrives, so fragments logged by
  // different threads don't mix.
  std::unordered_map<uint32_t, std::string> pending;  // per thread: the line so far
  // The last text that was not suppressed, from whichever thread, with its prefix and newline.
  // Another thread's text in between therefore ends a run of repeats.
  std::string previousLine;
  int repeatCount = 0;
};

LibraryLogState& LibraryState() {
  static LibraryLogState state;
  return state;
}

// Library-scale copy of the logger's level. The callback tests it before it takes a lock or needs
// a logger.
std::atomic<int> gThreshold{AV_LOG_INFO};

std::mutex gLoggerLock;
std::recursive_mutex gCreateLock;
Logger* gLogger = nullptr;
std::unique_ptr<Logger> gAutoLogger;

// Deliveries kept while the main thread is inside a library call.
struct HeldDeliveries {
  std::mutex lock;
  // Counts nested MainThreadInLibrary objects; deliveries are kept while it is above 0.
  int depth = 0;
  std::vector<std::function<void()>> calls;
};

HeldDeliveries& Held() {
  static HeldDeliveries held;
  return held;
}

// Tests the depth and queues under one lock. Otherwise the main thread could empty the list
// between the two steps, and the call would sit there until the next library call ended. False
// means the caller must deliver by itself.
bool HoldWhileMainThreadInLibrary(const std::function<void()>& call) {
  HeldDeliveries& held = Held();
  std::lock_guard lock(held.lock);
  if (held.depth == 0) return false;
  held.calls.push_back(call);
  return true;
}

Logger* CurrentLogger() {
  std::lock_guard lock(gLoggerLock);
  return gLogger;
}

const char* ItemName(const AVClass* avClass, void* context) {
  return avClass->item_name ? avClass->item_name(context) : avClass->class_name;
}

// "[parent @ 0x...] [item @ 0x...]" for a library context.
std::string ContextPrefix(void* context) {
  // A library context starts with a pointer to its AVClass, which is why the context itself can be
  // read as a pointer to that pointer.
  const AVClass* cls = *static_cast<const AVClass**>(context);
  if (!cls) return {};
  std::string prefix;
  // An offset of 0 means the class records no parent. Otherwise the parent's pointer lies that
  // many bytes into the context.
  if (cls->parent_log_context_offset) {
    void* parent = *reinterpret_cast<void**>(static_cast<uint8_t*>(context) + cls->parent_log_context_offset);
    if (parent && *static_cast<const AVClass**>(parent)) {
      const AVClass* parentClass = *static_cast<const AVClass**>(parent);
      prefix = Fmt("[%s @ %p] ", ItemName(parentClass, parent), parent);
    }
  }
  return prefix + Fmt("[%s @ %p]", ItemName(cls, context), context);
}

bool IsEmptyStringArgument(const char* format, va_list args) {
  if (std::strcmp(format, "%s") != 0) return false;
  va_list peek;
  // Reads from a copy, because the caller still formats with args afterwards.
  va_copy(peek, args);
  const char* text = va_arg(peek, const char*);
  va_end(peek);
  return !text || !*text;
}

}  // namespace

// The library's levels are 8 apart, with quiet at -8: Quiet 0 gives -8, Info 5 gives 32, Debug 7
// gives 48.
int LogLevelToLibrary(LogLevel level) { return static_cast<int>(level) * 8 - 8; }

// Inverse of LogLevelToLibrary. In-between values round down, so 35 gives 35 / 8 + 1 = 5 (Info),
// and 56 gives 8, clamped to Debug.
LogLevel LibraryToLogLevel(int libraryLevel) { return static_cast<LogLevel>(std::clamp(libraryLevel / 8 + 1, 0, 7)); }

uint32_t CurrentThreadID() { return static_cast<uint32_t>(gettid()); }

Logger::Logger() : logLevel_(LibraryToLogLevel(gThreshold)) {
  LibraryState();  // outlives every logger, also at process end
  // Declared before the lock so that it is destroyed after the unlock: the retired logger's
  // destructor takes gLoggerLock itself, and that mutex is not recursive.
  std::unique_ptr<Logger> retired;
  std::lock_guard lock(gLoggerLock);
  if (gLogger && gLogger->autoCreated_) {
    retired = std::move(gAutoLogger);
    retired->autoCreated_ = false;  // its destructor must not touch gLogger
    gLogger = nullptr;
  }
  if (gLogger) throw std::logic_error("Allow creating only one instance of Logger.");
  gLogger = this;
}

Logger::~Logger() {
  std::lock_guard lock(gLoggerLock);
  if (gLogger == this) gLogger = nullptr;
}

Logger& EngineLogger() {
  // Held across the check and the creation. Without it two threads could both find no logger, and
  // the second constructor would throw.
  std::lock_guard create(gCreateLock);
  if (Logger* logger = CurrentLogger()) return *logger;
  // The constructor registers the object in gLogger, which is what the return below relies on.
  auto created = std::make_unique<Logger>();
  created->autoCreated_ = true;
  std::lock_guard lock(gLoggerLock);
  gAutoLogger = std::move(created);
  return *gLogger;
}

void Logger::SetLogLevel(zv::engine::LogLevel value) {
  if (value == logLevel_) return;
  logLevel_ = value;
  // Before avutil is bound only logLevel_ changes; InstallLogCallback passes the level on later.
  if (ff::av_log_set_level) {
    gThreshold = LogLevelToLibrary(value);
    ff::av_log_set_level(gThreshold);
  }
}

void Logger::SetOnLog(LogEvent handler) {
  std::lock_guard lock(deliveryLock_);
  onLog_ = std::move(handler);
  // Lets the log methods drop a message without taking deliveryLock_ when nobody listens.
  hasHandler_ = static_cast<bool>(onLog_);
}

void Logger::Deliver(const void* sender, uint32_t threadID, zv::engine::LogLevel level, const std::string& msg) {
  // Each delivery carries its own copies; a worker waiting for the main
  // thread holds no lock meanwhile.
  auto handle = [this, sender, threadID, level, msg] {
    // Taken when the delivery runs, not when it is queued. The handler runs under this
    // non-recursive lock, so it must not call SetOnLog.
    std::lock_guard lock(deliveryLock_);
    if (onLog_) onLog_(sender, threadID, level, msg);
  };
  if (!triggerEventInMainThread)
    handle();
  else if (IsMainThread() || !HoldWhileMainThreadInLibrary(handle))
    CallInMainThread(handle);
}

MainThreadInLibrary::MainThreadInLibrary() : mainThread_(IsMainThread()) {
  if (!mainThread_) return;
  std::lock_guard lock(Held().lock);
  ++Held().depth;
}

MainThreadInLibrary::~MainThreadInLibrary() {
  if (!mainThread_) return;
  std::vector<std::function<void()>> calls;
  {
    std::lock_guard lock(Held().lock);
    // Only the outermost object takes the list. The calls run after the unlock, in the order they
    // were queued, so a handler may itself cause new deliveries to be queued.
    if (--Held().depth == 0) calls.swap(Held().calls);
  }
  for (const auto& call : calls) call();
}

void Logger::Log(const void* sender, zv::engine::LogLevel level, const std::string& msg) {
  if (!hasHandler_ || level > logLevel_) return;
  // The thread id is read here because the delivery may run on the main thread.
  Deliver(sender, CurrentThreadID(), level, msg);
}

void Logger::LogFmt(const void* sender, zv::engine::LogLevel level, const char* format, ...) {
  if (!hasHandler_ || level > logLevel_) return;
  va_list args;
  va_start(args, format);
  std::string msg = VFmt(format, args);
  va_end(args);
  Deliver(sender, CurrentThreadID(), level, msg);
}

// Makes no level check of its own: LibraryLogCallback has already compared the level with
// gThreshold. The id is that of the thread that logged.
void Logger::LogLibraryLine(uint32_t threadID, int libraryLevel, const std::string& line) {
  if (!hasHandler_) return;
  Deliver(this, threadID, LibraryToLogLevel(libraryLevel), line);
}

void InstallLogCallback() {
  if (!ff::av_log_set_callback || !ff::av_log_set_level)
    throw std::logic_error("InstallLogCallback: avutil is not bound");
  ff::av_log_set_callback(LibraryLogCallback);
  gThreshold = LogLevelToLibrary(EngineLogger().LogLevel());
  ff::av_log_set_level(gThreshold);
}

extern "C" void LibraryLogCallback(void* context, int level, const char* format, va_list args) {
  if (level > gThreshold) return;
  const uint32_t thread = CurrentThreadID();
  std::vector<std::string> lines;  // delivered after the lock is released
  {
    LibraryLogState& state = LibraryState();
    std::lock_guard lock(state.lock);
    std::string& pending = state.pending[thread];

    std::string text;
    // The prefix is added only at the start of a line; a continued fragment goes on without one.
    if (context && pending.empty()) text = ContextPrefix(context);
    if (!IsEmptyStringArgument(format, args)) text += VFmt(format, args);

    // Only text that ends its line counts as a repeat. Five equal lines in a row deliver the first
    // and count 4, which is reported just before the next different text; a single repeat is
    // dropped without a notice.
    if (!text.empty() && text.back() == '\n' && text == state.previousLine) {
      ++state.repeatCount;
      return;
    }
    if (state.repeatCount >= 2) lines.push_back(Fmt("    Last message repeated %d times", state.repeatCount));
    state.repeatCount = 0;
    state.previousLine = text;

    pending += text;
    // One call may complete several lines or none: with "a" pending, "b\nc" yields "ab" and leaves
    // "c". A line gets the level of the call that completed it.
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
      lines.push_back(pending.substr(0, end));
      pending.erase(0, end + 1);
    }
  }
  // A mere fragment returns here, before EngineLogger() could create a logger for it.
  if (lines.empty()) return;
  Logger& logger = EngineLogger();
  for (const std::string& line : lines) logger.LogLibraryLine(thread, level, line);
}

}  // namespace zv::engine
