// Hand-off of calls to the main thread. The engine's events run there while
// TriggerEventInMainThread is on; the program decides how: the Qt window
// installs a dispatcher that runs the call in its GUI thread, the CLI and the
// tests use the built-in queue and pump it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace zv {

class TMainThreadDispatcher {
 public:
  virtual ~TMainThreadDispatcher() = default;
  // Runs ACall on the main thread and returns once it has run there.
  virtual void Call(const std::function<void()>& ACall) = 0;
  // Called on the main thread while it waits for workers, so that a worker
  // blocked in Call can finish.
  virtual void Pump() = 0;
};

// Marks the calling thread as the main thread (by default, the thread that
// loaded the engine).
void SetMainThread();
bool IsMainThread();

// Installs the dispatcher; nullptr restores the built-in queue.
void SetMainThreadDispatcher(std::shared_ptr<TMainThreadDispatcher> ADispatcher);

// Runs ACall on the main thread and waits; on the main thread it runs at once.
// An exception thrown by ACall reaches the caller.
void CallInMainThread(const std::function<void()>& ACall);

// Lets the main thread serve waiting calls (through the installed dispatcher).
void PumpMainThread();

// The built-in queue: runs the waiting calls; with AWait > 0 first waits up to
// AWait for one to arrive. Returns the number of calls run. Main thread only.
int ProcessMainThreadQueue(std::chrono::milliseconds AWait = std::chrono::milliseconds(0));

}  // namespace zv
