// TaskbarComponent: the base of the taskbar components. It holds the
// desktop's taskbar interface (which may be missing) and defers its work to
// messages posted to the program's message loop, so that the taskbar is
// always updated later, from the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zv::shell {

enum class TaskbarState : int {
  NoProgress = 0,
  Indeterminate = 1,
  Normal = 2,
  Error = 4,
  Paused = 8,
};

// The calls made on the desktop's taskbar button.
class TaskbarButton {
 public:
  virtual ~TaskbarButton() = default;
  virtual void SetProgressValue(uint64_t completed, uint64_t total) = 0;
  virtual void SetProgressState(TaskbarState flags) = 0;
  // The number of jobs left on the button; 0 hides it.
  virtual void SetCount(int64_t count) { (void)count; }
  // Asks for the user's attention until cleared (a job failed).
  virtual void SetUrgent(bool urgent) { (void)urgent; }
};

// The taskbar button on Linux: the LauncherEntry Update signal on the session
// bus for the program's desktop-file id ("org.zentravo.Zentravo.desktop");
// the value as the "progress" fraction, the state as "progress-visible", the
// jobs left as "count", a failure as "urgent". nullptr without a session bus.
std::unique_ptr<TaskbarButton> CreateLauncherEntry(const std::string& desktopId);

// Runs a call later on the main thread, from the message loop.
using PostCall = std::function<void(std::function<void()>)>;

class TaskbarComponent {
 public:
  enum class TaskbarMessage { AutoInitialize, Initialize, Update };

  TaskbarComponent(PostCall post, std::unique_ptr<TaskbarButton> taskbar);
  virtual ~TaskbarComponent();
  TaskbarComponent(const TaskbarComponent&) = delete;
  TaskbarComponent& operator=(const TaskbarComponent&) = delete;

  bool autoInitialize = false;
  bool Initialized() const { return initialized_; }
  // Posts the update message when initialised.
  void RequestUpdate();

 protected:
  virtual void MessageHandler(TaskbarMessage message);
  virtual void Initialize() { initialized_ = true; }
  virtual void UpdateTaskbar() {}
  TaskbarButton* TaskbarList3() const { return taskbar_.get(); }
  void SetInitialized() { initialized_ = true; }

 private:
  void PostMessage(TaskbarMessage message);

  PostCall post_;
  std::unique_ptr<TaskbarButton> taskbar_;
  bool initialized_ = false;
  // Posted messages hold a weak reference: one that arrives after the
  // component has gone does nothing.
  std::shared_ptr<TaskbarComponent*> self_;
};

}  // namespace zv::shell
