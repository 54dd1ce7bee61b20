// Random pause, resume and stop on threaded runs: every run ends with one
// end-of-run report after all task reports, and nothing hangs.
#include <cstdlib>
#include <random>
#include <string>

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

TEST_F(EncoderTest, RandomControlNeverLosesOrDuplicatesReports) {
  const int runs = EnvironmentNumber("ZV_STRESS_RUNS", 100);
  const int workers = EnvironmentNumber("ZV_STRESS_WORKERS", 0);  // 0: 1 to 3 at random
  std::mt19937 random(20261215);
  for (int run = 0; run < runs; ++run) {
    encoder.ClearTasks();
    {
      std::lock_guard lock(lock_);
      terminates.clear();
    }
    for (int i = 0; i < 3; ++i)
      ASSERT_GE(AddConversion("av_3s.mkv", "-c copy", "run" + std::to_string(i) + ".mkv"), 0) << run;
    const int randomWorkers = 1 + static_cast<int>(random() % 3);
    encoder.StartTask(workers > 0 ? workers : randomWorkers);
    const int steps = static_cast<int>(random() % 6);
    for (int step = 0; step < steps; ++step) {
      ProcessMainThreadQueue(std::chrono::milliseconds(random() % 15));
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
