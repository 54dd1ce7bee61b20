// The built-in main-thread queue and the installable dispatcher.
#include "MainThread.h"

#include <atomic>

namespace zv {

void TCallQueue::Call(const std::function<void()>& ACall, const std::function<void()>& AWake) {
  TPending item{&ACall, nullptr, false};
  {
    std::lock_guard lock(FLock);
    if (FClosed) return;
    FQueue.push_back(&item);
    FArrived.notify_all();
  }
  if (AWake) AWake();
  std::unique_lock lock(FLock);
  FDone.wait(lock, [&] { return item.Done; });
  if (item.Error) std::rethrow_exception(item.Error);
}

int TCallQueue::RunPending(std::chrono::milliseconds AWait) {
  std::unique_lock lock(FLock);
  if (FQueue.empty() && AWait.count() > 0) FArrived.wait_for(lock, AWait, [&] { return !FQueue.empty(); });
  int count = 0;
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
    ++count;
  }
  return count;
}

void TCallQueue::Close() {
  std::lock_guard lock(FLock);
  FClosed = true;
  for (TPending* item : FQueue) item->Done = true;
  FQueue.clear();
  FDone.notify_all();
}

namespace {

class TQueueDispatcher : public TMainThreadDispatcher {
 public:
  void Call(const std::function<void()>& ACall) override { FCalls.Call(ACall); }
  void Pump() override { FCalls.RunPending(); }
  int Process(std::chrono::milliseconds AWait) { return FCalls.RunPending(AWait); }

 private:
  TCallQueue FCalls;
};

std::atomic<std::thread::id> gMainThread{std::this_thread::get_id()};
TQueueDispatcher gQueue;
std::mutex gDispatcherLock;
std::shared_ptr<TMainThreadDispatcher> gDispatcher;

TMainThreadDispatcher& Dispatcher(std::shared_ptr<TMainThreadDispatcher>& AHold) {
  std::lock_guard lock(gDispatcherLock);
  AHold = gDispatcher;
  return AHold ? *AHold : static_cast<TMainThreadDispatcher&>(gQueue);
}

}  // namespace

void SetMainThread() { gMainThread = std::this_thread::get_id(); }

bool IsMainThread() { return std::this_thread::get_id() == gMainThread; }

void SetMainThreadDispatcher(std::shared_ptr<TMainThreadDispatcher> ADispatcher) {
  std::lock_guard lock(gDispatcherLock);
  gDispatcher = std::move(ADispatcher);
}

void CallInMainThread(const std::function<void()>& ACall) {
  if (IsMainThread()) {
    ACall();
    return;
  }
  std::shared_ptr<TMainThreadDispatcher> hold;
  Dispatcher(hold).Call(ACall);
}

void PumpMainThread() {
  std::shared_ptr<TMainThreadDispatcher> hold;
  Dispatcher(hold).Pump();
}

int ProcessMainThreadQueue(std::chrono::milliseconds AWait) { return gQueue.Process(AWait); }

}  // namespace zv
