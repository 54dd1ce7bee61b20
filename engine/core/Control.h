// Synchronisation pieces of a conversion task: a manual-reset event and the
// pause gate the worker passes (Linux cannot suspend a thread).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zv {

class TEvent {
 public:
  explicit TEvent(bool ASignalled) : FSignalled(ASignalled) {}
  void Set() {
    std::lock_guard lock(FLock);
    FSignalled = true;
    FChanged.notify_all();
  }
  void Reset() {
    std::lock_guard lock(FLock);
    FSignalled = false;
  }
  // True when signalled within the time.
  bool WaitFor(std::chrono::milliseconds ATimeout) {
    std::unique_lock lock(FLock);
    return FChanged.wait_for(lock, ATimeout, [&] { return FSignalled; });
  }
  void Wait() {
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [&] { return FSignalled; });
  }

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FSignalled;
};

// Closed while paused; the worker waits at it once per packet and in the I/O
// interrupt callbacks.
class TPauseGate {
 public:
  void Close() {
    std::lock_guard lock(FLock);
    FClosed = true;
  }
  void Open() {
    std::lock_guard lock(FLock);
    FClosed = false;
    FChanged.notify_all();
  }
  bool IsClosed() {
    std::lock_guard lock(FLock);
    return FClosed;
  }
  void Pass() {
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [&] { return !FClosed; });
  }

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FClosed = false;
};

}  // namespace zv
