// Synchronisation pieces of a conversion task: a manual-reset event and the
// pause gate the worker passes (Linux cannot suspend a thread).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace zv::engine {

class Event {
 public:
  explicit Event(bool signalled) : signalled_(signalled) {}
  void Set() {
    std::lock_guard lock(lock_);
    signalled_ = true;
    changed_.notify_all();
  }
  void Reset() {
    std::lock_guard lock(lock_);
    signalled_ = false;
  }
  // True when signalled within the time.
  bool WaitFor(std::chrono::milliseconds timeout) {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, timeout, [&] { return signalled_; });
  }
  void Wait() {
    std::unique_lock lock(lock_);
    changed_.wait(lock, [&] { return signalled_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool signalled_;
};

// Closed while paused; the worker waits at it once per packet and in the I/O
// interrupt callbacks.
class PauseGate {
 public:
  void Close() {
    std::lock_guard lock(lock_);
    closed_ = true;
  }
  void Open() {
    std::lock_guard lock(lock_);
    closed_ = false;
    changed_.notify_all();
  }
  bool IsClosed() {
    std::lock_guard lock(lock_);
    return closed_;
  }
  void Pass() {
    std::unique_lock lock(lock_);
    changed_.wait(lock, [&] { return !closed_; });
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool closed_ = false;
};

}  // namespace zv::engine
