/*
 * Sends progress to the desktop over the session bus and runs component work as posted messages.
 * PostMessage wraps a message in a closure for the message loop, and MessageHandler then picks
 * Initialize or UpdateTaskbar. FInitialized gates updates twice, when they are requested and when
 * they arrive.
 */
#include "uTaskBarList.h"

#include "DBus.h"

namespace zv {
namespace {

class TLauncherEntry : public TTaskbarList3 {
 public:
  explicit TLauncherEntry(const std::string& ADesktopId) : FAppUri("application://" + ADesktopId) {}
  bool Open() { return FBus.Open(); }
  void SetProgressValue(uint64_t ACompleted, uint64_t ATotal) override {
    // A zero total reports 0.0 instead of dividing by zero; 30 of 120 reports 0.25.
    FBus.EmitProgress(FAppUri, ATotal ? static_cast<double>(ACompleted) / static_cast<double>(ATotal) : 0.0);
  }
  void SetProgressState(TTaskbarProgressFlags AFlags) override {
    FBus.EmitProgressVisible(FAppUri, AFlags != TBPF_NOPROGRESS);
    // A failed job asks for the user's attention.
    FBus.EmitUrgent(FAppUri, AFlags == TBPF_ERROR);
  }

 private:
  std::string FAppUri;
  TSessionBus FBus;
};

}  // namespace

std::unique_ptr<TTaskbarList3> CreateLauncherEntry(const std::string& ADesktopId) {
  auto entry = std::make_unique<TLauncherEntry>(ADesktopId);
  if (!entry->Open()) return nullptr;
  return entry;
}

TTaskBarListComponent::TTaskBarListComponent(TPostMessage APost, std::unique_ptr<TTaskbarList3> ATaskbar)
    : FPost(std::move(APost)), FTaskbar(std::move(ATaskbar)), FSelf(std::make_shared<TTaskBarListComponent*>(this)) {
  // AutoInitialize is still false at this point. It is read when the message runs, so the owner
  // can set it after construction.
  PostMessage(tmAutoInitialize);
}

TTaskBarListComponent::~TTaskBarListComponent() = default;

void TTaskBarListComponent::PostMessage(TMessage AMessage) {
  // Without a post function messages are dropped, not run at once.
  if (!FPost) return;
  std::weak_ptr<TTaskBarListComponent*> self = FSelf;
  FPost([self, AMessage] {
    if (auto alive = self.lock()) (*alive)->MessageHandler(AMessage);
  });
}

void TTaskBarListComponent::RequestUpdate() {
  if (FInitialized) PostMessage(tmUpdate);
}

void TTaskBarListComponent::MessageHandler(TMessage AMessage) {
  switch (AMessage) {
    case tmAutoInitialize:
      if (AutoInitialize) Initialize();
      break;
    case tmInitialize:
      if (!FInitialized) Initialize();
      break;
    case tmUpdate:
      if (FInitialized) UpdateTaskbar();
      break;
  }
}

}  // namespace zv
