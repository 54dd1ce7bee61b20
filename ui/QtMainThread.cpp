// The engine's main-thread hand-off for the Qt program.
#include "QtMainThread.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace zv::ui {

TQtMainThreadDispatcher::TQtMainThreadDispatcher(QObject* AContext) : FContext(AContext) {}

TQtMainThreadDispatcher::~TQtMainThreadDispatcher() { Shutdown(); }

void TQtMainThreadDispatcher::Call(const std::function<void()>& ACall) {
  TPending item{&ACall, nullptr, false};
  {
    std::unique_lock lock(FLock);
    if (FShutdown) return;
    FQueue.push_back(&item);
  }
  // The wake-up may find the queue empty when a Pump was quicker.
  QMetaObject::invokeMethod(
      FContext,
      [self = weak_from_this()] {
        if (auto alive = self.lock()) alive->RunPending();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(FLock);
  FDone.wait(lock, [&] { return item.Done; });
  if (item.Error) std::rethrow_exception(item.Error);
}

void TQtMainThreadDispatcher::Pump() { RunPending(); }

void TQtMainThreadDispatcher::RunPending() {
  std::unique_lock lock(FLock);
  while (!FQueue.empty()) {
    TPending* item = FQueue.front();
    FQueue.pop_front();
    lock.unlock();
    try {
      (*item->Call)();
    } catch (...) {
      item->Error = std::current_exception();
    }
    lock.lock();
    item->Done = true;
    FDone.notify_all();
  }
}

void TQtMainThreadDispatcher::Shutdown() {
  {
    std::lock_guard lock(FLock);
    FShutdown = true;
  }
  // Whoever waits now is released with nothing run.
  std::lock_guard lock(FLock);
  for (TPending* item : FQueue) item->Done = true;
  FQueue.clear();
  FDone.notify_all();
}

TMainThreadInstallation::TMainThreadInstallation()
    : FDispatcher(std::make_shared<TQtMainThreadDispatcher>(QCoreApplication::instance())) {
  SetMainThread();
  SetMainThreadDispatcher(FDispatcher);
}

TMainThreadInstallation::~TMainThreadInstallation() {
  SetMainThreadDispatcher(nullptr);
  FDispatcher->Shutdown();
}

}  // namespace zv::ui
