// The run's plan: jobs at once and encoder threads from the cores and the
// jobs, the plan's words in the log, and the option text's thread count.
#include <gtest/gtest.h>

#include "shell/BatchPlan.h"

namespace {

using zv::shell::BatchPlan;
using zv::shell::PlanJob;
using zv::shell::PlanJobKind;

constexpr int64_t S = 1000000;  // one second of media
const PlanJob V10{PlanJobKind::Video, 10 * S}, V3{PlanJobKind::Video, 3 * S}, A60{PlanJobKind::Audio, 60 * S},
    VUnknown{PlanJobKind::Video, 0};

struct PlanCase {
  const char* name;
  int cores;
  std::vector<PlanJob> jobs;
  int requested;
  int simultaneous;
  std::vector<int> threads;  // 0: the job keeps its own
  const char* text;
};

class PlanTable : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanTable, JobsAtOnceAndEncoderThreads) {
  const PlanCase& c = GetParam();
  const BatchPlan plan = zv::shell::PlanBatch(c.cores, c.jobs, c.requested);
  EXPECT_EQ(plan.simultaneous, c.simultaneous);
  EXPECT_EQ(plan.encoderThreads, c.threads);
  EXPECT_EQ(zv::shell::PlanText(plan), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, PlanTable,
    ::testing::Values(
        // A single job keeps every core.
        PlanCase{"OneJob", 8, {V10}, 0, 1, {0}, "1 job at a time"},
        PlanCase{"OneCore", 1, {V10, V10, V10}, 0, 1, {0, 0, 0}, "1 job at a time"},
        // As many jobs as cores: one thread each.
        PlanCase{"FourOnTwo", 2, {V10, V10, V10, V10}, 0, 2, {1, 1, 1, 1}, "2 jobs at a time, 1 encoder thread each"},
        PlanCase{"TwoOnTwo", 2, {V10, V10}, 0, 2, {1, 1}, "2 jobs at a time, 1 encoder thread each"},
        PlanCase{"EightOnFour", 4, std::vector<PlanJob>(8, V10), 0, 4, std::vector<int>(8, 1),
                 "4 jobs at a time, 1 encoder thread each"},
        // Fewer jobs than cores: the cores shared out among them.
        PlanCase{"ThreeOnEight", 8, {V10, V10, V10}, 0, 3, {2, 2, 2}, "3 jobs at a time, 2 encoder threads each"},
        PlanCase{"TwoOnEight", 8, {V10, V10}, 0, 2, {4, 4}, "2 jobs at a time, 4 encoder threads each"},
        // The last of an uneven batch runs alone: it keeps its threads.
        PlanCase{"ThreeEqualOnTwo", 2, {V10, V10, V10}, 0, 2, {1, 1, 0}, "2 jobs at a time, 1 encoder thread each"},
        // A short job beside a long one: the long one runs alone most of its time.
        PlanCase{"LongAndShort", 2, {V10, V3}, 0, 2, {0, 1}, "2 jobs at a time, 1 encoder thread each"},
        PlanCase{"LengthsUnknown", 2, {VUnknown, VUnknown}, 0, 2, {1, 1}, "2 jobs at a time, 1 encoder thread each"},
        // Audio jobs are cheap and single-threaded: a lone video job keeps every core.
        PlanCase{"VideoBesideAudio", 2, {V10, A60, A60, A60}, 0, 2, {0, 0, 0, 0}, "2 jobs at a time"},
        PlanCase{"AudioOnly", 4, {A60, A60, A60}, 0, 3, {0, 0, 0}, "3 jobs at a time"},
        // Two videos behind audio jobs still meet each other.
        PlanCase{
            "AudioThenVideos", 2, {A60, A60, V10, V10}, 0, 2, {0, 0, 1, 1}, "2 jobs at a time, 1 encoder thread each"},
        // A count the user fixed stays, and the cores are shared out among it.
        PlanCase{"RequestedOne", 2, {V10, V10, V10, V10}, 1, 1, {0, 0, 0, 0}, "1 job at a time"},
        PlanCase{"RequestedTwoOfFour",
                 4,
                 {V10, V10, V10, V10},
                 2,
                 2,
                 {2, 2, 2, 2},
                 "2 jobs at a time, 2 encoder threads each"},
        PlanCase{"RequestedAboveCores",
                 2,
                 {V10, V10, V10, V10},
                 4,
                 4,
                 {1, 1, 1, 1},
                 "4 jobs at a time, 1 encoder thread each"},
        PlanCase{"RequestedAboveJobs", 4, {V10}, 3, 3, {0}, "3 jobs at a time"},
        PlanCase{"NoJobs", 2, {}, 0, 1, {}, "1 job at a time"}),
    [](const ::testing::TestParamInfo<PlanCase>& info) { return info.param.name; });

TEST(BatchPlan, TheOptionTextsThreadCount) {
  struct {
    const char* options;
    int threads;
  } const cases[] = {
      {" -c:v libx264 -threads 2 -vf \"scale=480:272\"", 2},
      {" -level 41 -threads 0 -sameq -threads 2", 2},  // the last counts
      {" -threads 0", 8},                              // the encoder's own choice: every core
      {" -threads auto", 8},
      {" -c:v mpeg4 -b:v 768k", 8},
      {"", 8},
  };
  for (const auto& c : cases) EXPECT_EQ(zv::shell::EncoderThreadsOf(c.options, 8), c.threads) << c.options;
  const std::string lowered = zv::shell::WithEncoderThreads(" -level 41 -threads 0 -threads 2 -n", 1);
  EXPECT_EQ(lowered, " -level 41 -threads 0 -threads 2 -n -threads 1");
  EXPECT_EQ(zv::shell::EncoderThreadsOf(lowered, 8), 1);
}

}  // namespace
