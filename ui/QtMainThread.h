// The engine's main-thread hand-off for the Qt program: a worker's call is
// queued, the GUI thread is woken through its event loop and runs it, and
// the worker waits for it. While the GUI thread itself waits for workers
// (stopping a run), Pump runs the waiting calls without dispatching any
// other event, so no user input is handled in the middle of a stop.
#pragma once

#include <functional>
#include <memory>

#include "engine/MainThread.h"

class QObject;

namespace zv::ui {

class QtMainThreadDispatcher : public engine::MainThreadDispatcher,
                               public std::enable_shared_from_this<QtMainThreadDispatcher> {
 public:
  // context lives in the GUI thread; its event loop runs the calls.
  explicit QtMainThreadDispatcher(QObject* context);
  ~QtMainThreadDispatcher() override;

  void Call(const std::function<void()>& call) override;
  void Pump() override;

  // From now on calls are dropped: the GUI is going away and would never
  // run them, and running them in a worker would touch its widgets there.
  void Shutdown();

 private:
  QObject* context_;
  engine::CallQueue calls_;
};

// Makes the calling thread the engine's main thread and installs a
// dispatcher bound to the application object; the returned object
// uninstalls it when destroyed.
class MainThreadInstallation {
 public:
  MainThreadInstallation();
  ~MainThreadInstallation();
  MainThreadInstallation(const MainThreadInstallation&) = delete;
  MainThreadInstallation& operator=(const MainThreadInstallation&) = delete;

 private:
  std::shared_ptr<QtMainThreadDispatcher> dispatcher_;
};

}  // namespace zv::ui
