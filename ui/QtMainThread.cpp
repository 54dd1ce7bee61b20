// The engine's main-thread hand-off for the Qt program.
#include "QtMainThread.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace zv::ui {

TQtMainThreadDispatcher::TQtMainThreadDispatcher(QObject* AContext) : FContext(AContext) {}

TQtMainThreadDispatcher::~TQtMainThreadDispatcher() { Shutdown(); }

void TQtMainThreadDispatcher::Call(const std::function<void()>& ACall) {
  // The wake-up may find the queue empty when a Pump was quicker.
  FCalls.Call(ACall, [this] {
    QMetaObject::invokeMethod(
        FContext,
        [self = weak_from_this()] {
          if (auto alive = self.lock()) alive->FCalls.RunPending();
        },
        Qt::QueuedConnection);
  });
}

void TQtMainThreadDispatcher::Pump() { FCalls.RunPending(); }

// Whoever waits now is released with nothing run.
void TQtMainThreadDispatcher::Shutdown() { FCalls.Close(); }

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
