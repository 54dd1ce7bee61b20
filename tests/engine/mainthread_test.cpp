// Hand-off of calls to the main thread.
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/MainThread.h"

using namespace zv;
using namespace zv::engine;

// The worker blocks inside each CallInMainThread until the main thread has served the queue, so
// order needs no lock: the two threads never touch it at the same time.
TEST(MainThread, CallsRunInOrderOnTheMainThreadAndTheWorkerWaits) {
  SetMainThread();
  const auto mainId = std::this_thread::get_id();
  std::vector<int> order;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (int i = 0; i < 5; ++i)
      CallInMainThread([&, i] {
        EXPECT_EQ(std::this_thread::get_id(), mainId);
        order.push_back(i);
      });
    EXPECT_EQ(order.size(), 5u);  // every call had run before CallInMainThread returned
    // Set after the last call, because the loop below stops serving the queue once it sees this.
    // Set earlier, a remaining call could wait for a main thread that no longer pumps.
    done = true;
  });
  while (!done) ProcessMainThreadQueue(std::chrono::milliseconds(5));
  worker.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(MainThread, RunsDirectlyOnTheMainThreadAndPassesExceptionsBack) {
  SetMainThread();
  bool ran = false;
  CallInMainThread([&] { ran = true; });
  EXPECT_TRUE(ran);

  std::atomic<bool> done{false};
  std::string caught;
  std::thread worker([&] {
    try {
      // The lambda throws on the main thread, yet the catch block around the worker's call
      // receives it.
      CallInMainThread([] { throw std::runtime_error("handler failed"); });
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
    done = true;
  });
  while (!done) PumpMainThread();
  worker.join();
  EXPECT_EQ(caught, "handler failed");
}

TEST(MainThread, AnInstalledDispatcherTakesTheCalls) {
  struct Recording : MainThreadDispatcher {
    std::atomic<int> calls{0};
    void Call(const std::function<void()>& call) override {
      ++calls;
      call();
    }
    void Pump() override {}
  };
  SetMainThread();
  auto recording = std::make_shared<Recording>();
  SetMainThreadDispatcher(recording);
  std::thread([] { CallInMainThread([] {}); }).join();
  // Takes the dispatcher out again so that later tests use the ordinary queue. The local
  // shared_ptr keeps the counter readable.
  SetMainThreadDispatcher(nullptr);
  EXPECT_EQ(recording->calls, 1);
}
