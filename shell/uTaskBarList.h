// TTaskBarListComponent: the base of the taskbar components. It holds the
// desktop's taskbar interface (which may be missing) and defers its work to
// messages posted to the program's message loop, so that the taskbar is
// always updated later, from the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace zv {

enum TTaskbarProgressFlags : int {
  TBPF_NOPROGRESS = 0,
  TBPF_INDETERMINATE = 1,
  TBPF_NORMAL = 2,
  TBPF_ERROR = 4,
  TBPF_PAUSED = 8,
};

// The calls made on the desktop's taskbar button.
class TTaskbarList3 {
 public:
  virtual ~TTaskbarList3() = default;
  virtual void SetProgressValue(uint64_t ACompleted, uint64_t ATotal) = 0;
  virtual void SetProgressState(TTaskbarProgressFlags AFlags) = 0;
};

// The taskbar button on Linux: the LauncherEntry Update signal on the session
// bus for the program's desktop-file id ("zentravo.desktop"); the value as the
// "progress" fraction, the state as "progress-visible". nullptr without a
// session bus.
std::unique_ptr<TTaskbarList3> CreateLauncherEntry(const std::string& ADesktopId);

// Runs a call later on the main thread, from the message loop.
using TPostMessage = std::function<void(std::function<void()>)>;

class TTaskBarListComponent {
 public:
  enum TMessage { tmAutoInitialize, tmInitialize, tmUpdate };

  TTaskBarListComponent(TPostMessage APost, std::unique_ptr<TTaskbarList3> ATaskbar);
  virtual ~TTaskBarListComponent();
  TTaskBarListComponent(const TTaskBarListComponent&) = delete;
  TTaskBarListComponent& operator=(const TTaskBarListComponent&) = delete;

  bool AutoInitialize = false;
  bool Initialized() const { return FInitialized; }
  // Posts the update message when initialised.
  void RequestUpdate();

 protected:
  virtual void MessageHandler(TMessage AMessage);
  virtual void Initialize() { FInitialized = true; }
  virtual void UpdateTaskbar() {}
  TTaskbarList3* TaskbarList3() const { return FTaskbar.get(); }
  void SetInitialized() { FInitialized = true; }

 private:
  void PostMessage(TMessage AMessage);

  TPostMessage FPost;
  std::unique_ptr<TTaskbarList3> FTaskbar;
  bool FInitialized = false;
  // Posted messages hold a weak reference: one that arrives after the
  // component has gone does nothing.
  std::shared_ptr<TTaskBarListComponent*> FSelf;
};

}  // namespace zv
