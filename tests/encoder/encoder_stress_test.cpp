// Random pause, resume and stop on threaded runs: every run ends with one
// end-of-run report after all task reports, and nothing hangs.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "tests/encoder/EncoderTestSupport.h"

using namespace zv;
using namespace zv::engine;
using zvtest::EncoderTest;

namespace {

// The thread sanitizer's run asks for more runs and a fixed worker count
// through the environment; the plain suite keeps its quick default.
int EnvironmentNumber(const char* name, int fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::stoi(text) : fallback;
}

}  // namespace

// Steps come at random moments over the whole length of a run (measured
// first on a run left alone), so that every phase meets each of them:
// opening, converting, the hand-over between tasks and the trailers.
TEST_F(EncoderTest, RandomControlNeverLosesOrDuplicatesReports) {
  const int runs = EnvironmentNumber("ZV_STRESS_RUNS", 100);
  const int workers = EnvironmentNumber("ZV_STRESS_WORKERS", 0);  // 0: 1 to 3 at random
  std::mt19937 random(20261215);
  const auto start = [&](int count) {
    encoder.ClearTasks();
    {
      std::lock_guard lock(lock_);
      terminates.clear();
    }
    for (int i = 0; i < 3; ++i)
      if (AddConversion("av_3s.mkv", "-c copy", "run" + std::to_string(i) + ".mkv") < 0) return false;
    encoder.StartRun(count);
    return true;
  };
  using Clock = std::chrono::steady_clock;
  ASSERT_TRUE(start(workers > 0 ? workers : 1));
  const Clock::time_point plainStart = Clock::now();
  ASSERT_TRUE(WaitForEndOfRun());
  const auto length = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - plainStart).count();

  for (int run = 0; run < runs; ++run) {
    const int randomWorkers = 1 + static_cast<int>(random() % 3);
    ASSERT_TRUE(start(workers > 0 ? workers : randomWorkers)) << run;
    const Clock::time_point started = Clock::now();
    std::vector<long> moments(random() % 6);
    for (long& moment : moments) moment = static_cast<long>(random() % (length + 1));
    std::sort(moments.begin(), moments.end());
    for (const long moment : moments) {
      for (Clock::time_point due = started + std::chrono::milliseconds(moment); Clock::now() < due;)
        ProcessMainThreadQueue(std::chrono::duration_cast<std::chrono::milliseconds>(due - Clock::now()));
      switch (random() % 3) {
        case 0:
          encoder.Pause();
          break;
        case 1:
          encoder.Resume();
          break;
        case 2:
          encoder.Stop(random() % 2);
          break;
      }
    }
    encoder.Resume();
    ASSERT_TRUE(WaitForEndOfRun(std::chrono::seconds(60))) << "run " << run << " hangs";
    for (int i = 0; i < 10; ++i) ProcessMainThreadQueue(std::chrono::milliseconds(2));  // nothing may follow
    const auto reports = TerminateReports();
    ASSERT_EQ(reports.size(), 4u) << "run " << run;
    EXPECT_EQ(reports.back().info.taskIndex, -1) << "run " << run;
  }
}
