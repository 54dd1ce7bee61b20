// The built-in main-thread queue and the installable dispatcher.
#include "engine/MainThread.h"

#include <atomic>

namespace zv::engine {

void CallQueue::Call(const std::function<void()>& call, const std::function<void()>& wake) {
  // The item lives on this caller's stack and the queue holds just its address, so the wait below
  // must not end before done is set.
  Pending item{&call, nullptr, false};
  {
    std::lock_guard lock(lock_);
    if (closed_) return;
    queue_.push_back(&item);
    arrived_.notify_all();
  }
  if (wake) wake();
  std::unique_lock lock(lock_);
  done_.wait(lock, [&] { return item.done; });
  if (item.error) std::rethrow_exception(item.error);
}

int CallQueue::RunPending(std::chrono::milliseconds wait) {
  std::unique_lock lock(lock_);
  if (queue_.empty() && wait.count() > 0) arrived_.wait_for(lock, wait, [&] { return !queue_.empty(); });
  int count = 0;
  while (!queue_.empty()) {
    Pending* item = queue_.front();
    queue_.pop_front();
    // The call runs without the lock, so other threads can queue more meanwhile; the loop picks
    // those up in the same pass.
    lock.unlock();
    try {
      (*item->call)();
    } catch (...) {
      item->error = std::current_exception();
    }
    lock.lock();
    // Set under the lock and last: once the lock is free the caller may return, and item is gone
    // with its stack frame.
    item->done = true;
    done_.notify_all();
    ++count;
  }
  return count;
}

void CallQueue::Close() {
  std::lock_guard lock(lock_);
  closed_ = true;
  // A call that RunPending has already taken out is not in the queue any more and still finishes
  // normally.
  for (Pending* item : queue_) item->done = true;
  queue_.clear();
  done_.notify_all();
}

namespace {

class QueueDispatcher : public MainThreadDispatcher {
 public:
  void Call(const std::function<void()>& call) override { calls_.Call(call); }
  void Pump() override { calls_.RunPending(); }
  int Process(std::chrono::milliseconds wait) { return calls_.RunPending(wait); }

 private:
  CallQueue calls_;
};

std::atomic<std::thread::id> gMainThread{std::this_thread::get_id()};
QueueDispatcher gQueue;
std::mutex gDispatcherLock;
std::shared_ptr<MainThreadDispatcher> gDispatcher;

// hold shares ownership for the length of the caller's use, so a dispatcher replaced meanwhile
// lives on although the lock is already released.
MainThreadDispatcher& Dispatcher(std::shared_ptr<MainThreadDispatcher>& hold) {
  std::lock_guard lock(gDispatcherLock);
  hold = gDispatcher;
  return hold ? *hold : static_cast<MainThreadDispatcher&>(gQueue);
}

}  // namespace

void SetMainThread() { gMainThread = std::this_thread::get_id(); }

bool IsMainThread() { return std::this_thread::get_id() == gMainThread; }

void SetMainThreadDispatcher(std::shared_ptr<MainThreadDispatcher> dispatcher) {
  std::lock_guard lock(gDispatcherLock);
  gDispatcher = std::move(dispatcher);
}

void CallInMainThread(const std::function<void()>& call) {
  // Queueing here would block the very thread that has to serve the queue.
  if (IsMainThread()) {
    call();
    return;
  }
  std::shared_ptr<MainThreadDispatcher> hold;
  Dispatcher(hold).Call(call);
}

void PumpMainThread() {
  std::shared_ptr<MainThreadDispatcher> hold;
  Dispatcher(hold).Pump();
}

int ProcessMainThreadQueue(std::chrono::milliseconds wait) { return gQueue.Process(wait); }

}  // namespace zv::engine
