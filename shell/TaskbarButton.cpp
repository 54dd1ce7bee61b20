/*
 * Sends progress, count and urgency to the desktop over the session bus, and defers a component's
 * work through posted messages. LauncherEntry passes each button call to the bus for one
 * application URI. TaskbarComponent posts messages that MessageHandler later turns into Initialize
 * or UpdateTaskbar, which derived classes can override.
 */
#include "shell/TaskbarButton.h"

#include "shell/DBus.h"

namespace zv::shell {
namespace {

class LauncherEntry : public TaskbarButton {
 public:
  explicit LauncherEntry(const std::string& desktopId) : appUri_("application://" + desktopId) {}
  bool Open() { return bus_.Open(); }
  void SetProgressValue(uint64_t completed, uint64_t total) override {
    // A total of 0 sends 0.0 instead of dividing by zero; 50 of 200 sends 0.25.
    bus_.EmitProgress(appUri_, total ? static_cast<double>(completed) / static_cast<double>(total) : 0.0);
  }
  void SetProgressState(TaskbarState flags) override {
    bus_.EmitProgressVisible(appUri_, flags != TaskbarState::NoProgress);
  }
  void SetCount(int64_t count) override { bus_.EmitCount(appUri_, count); }
  void SetUrgent(bool urgent) override { bus_.EmitUrgent(appUri_, urgent); }

 private:
  std::string appUri_;
  SessionBus bus_;
};

}  // namespace

std::unique_ptr<TaskbarButton> CreateLauncherEntry(const std::string& desktopId) {
  auto entry = std::make_unique<LauncherEntry>(desktopId);
  if (!entry->Open()) return nullptr;
  return entry;
}

TaskbarComponent::TaskbarComponent(PostCall post, std::unique_ptr<TaskbarButton> taskbar)
    : post_(std::move(post)), taskbar_(std::move(taskbar)), self_(std::make_shared<TaskbarComponent*>(this)) {
  // Posted, not called: in this constructor a virtual call would not reach a derived class, and
  // the owner can still set autoInitialize.
  PostMessage(TaskbarMessage::AutoInitialize);
}

TaskbarComponent::~TaskbarComponent() = default;

void TaskbarComponent::PostMessage(TaskbarMessage message) {
  if (!post_) return;
  // Locking keeps the pointer cell alive, not the component, so the posted call must run on the
  // thread that destroys the component.
  std::weak_ptr<TaskbarComponent*> self = self_;
  post_([self, message] {
    if (auto alive = self.lock()) (*alive)->MessageHandler(message);
  });
}

void TaskbarComponent::RequestUpdate() {
  // A request before initialisation is dropped, not kept for later.
  if (initialized_) PostMessage(TaskbarMessage::Update);
}

void TaskbarComponent::MessageHandler(TaskbarMessage message) {
  switch (message) {
    case TaskbarMessage::AutoInitialize:
      if (autoInitialize) Initialize();
      break;
    case TaskbarMessage::Initialize:
      if (!initialized_) Initialize();
      break;
    case TaskbarMessage::Update:
      if (initialized_) UpdateTaskbar();
      break;
  }
}

}  // namespace zv::shell
