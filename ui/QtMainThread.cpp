// The engine's main-thread hand-off for the Qt program.
#include "ui/QtMainThread.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace zv::ui {

QtMainThreadDispatcher::QtMainThreadDispatcher(QObject* context) : context_(context) {}

QtMainThreadDispatcher::~QtMainThreadDispatcher() { Shutdown(); }

void QtMainThreadDispatcher::Call(const std::function<void()>& call) {
  // The wake-up may find the queue empty when a Pump was quicker.
  calls_.Call(call, [this] {
    QMetaObject::invokeMethod(
        context_,
        [self = weak_from_this()] {
          if (auto alive = self.lock()) alive->calls_.RunPending();
        },
        Qt::QueuedConnection);
  });
}

void QtMainThreadDispatcher::Pump() { calls_.RunPending(); }

// Whoever waits now is released with nothing run.
void QtMainThreadDispatcher::Shutdown() { calls_.Close(); }

MainThreadInstallation::MainThreadInstallation()
    : dispatcher_(std::make_shared<QtMainThreadDispatcher>(QCoreApplication::instance())) {
  engine::SetMainThread();
  engine::SetMainThreadDispatcher(dispatcher_);
}

MainThreadInstallation::~MainThreadInstallation() {
  engine::SetMainThreadDispatcher(nullptr);
  dispatcher_->Shutdown();
}

}  // namespace zv::ui
