// Hand-off of calls to the main thread. The engine's events run there while
// TriggerEventInMainThread is on; the program decides how: the Qt window
// installs a dispatcher that runs the call in its GUI thread, the CLI and the
// tests use the built-in queue and pump it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace zv::engine {

// Calls handed to one thread by others; each caller waits until its call has
// run there. The built-in queue and the program's dispatchers are made of it.
class CallQueue {
 public:
  // Queues call, runs wake (outside the lock, to wake the serving thread)
  // and waits until the call has run; an exception it threw reaches the
  // caller. Returns at once, with nothing run, once the queue is closed.
  void Call(const std::function<void()>& call, const std::function<void()>& wake = {});
  // Runs the waiting calls; with wait > 0 first waits up to wait for one.
  // Returns the number of calls run.
  int RunPending(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
  // Releases every waiting caller with nothing run; later calls are dropped.
  void Close();

 private:
  struct Pending {
    const std::function<void()>* call;
    std::exception_ptr error;
    bool done = false;
  };
  std::mutex lock_;
  std::condition_variable arrived_, done_;
  std::deque<Pending*> queue_;
  bool closed_ = false;
};

class MainThreadDispatcher {
 public:
  virtual ~MainThreadDispatcher() = default;
  // Runs call on the main thread and returns once it has run there.
  virtual void Call(const std::function<void()>& call) = 0;
  // Called on the main thread while it waits for workers, so that a worker
  // blocked in Call can finish.
  virtual void Pump() = 0;
};

// Marks the calling thread as the main thread (by default, the thread that
// loaded the engine).
void SetMainThread();
bool IsMainThread();

// Installs the dispatcher; nullptr restores the built-in queue.
void SetMainThreadDispatcher(std::shared_ptr<MainThreadDispatcher> dispatcher);

// Runs call on the main thread and waits; on the main thread it runs at once.
// An exception thrown by call reaches the caller.
void CallInMainThread(const std::function<void()>& call);

// Lets the main thread serve waiting calls (through the installed dispatcher).
void PumpMainThread();

// The built-in queue: runs the waiting calls; with wait > 0 first waits up to
// wait for one to arrive. Returns the number of calls run. Main thread only.
int ProcessMainThreadQueue(std::chrono::milliseconds wait = std::chrono::milliseconds(0));

}  // namespace zv::engine
