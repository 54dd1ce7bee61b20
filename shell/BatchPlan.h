// BatchPlan: how many jobs of a run convert at once and how many encoder
// threads each job's video encoder gets, from the machine's cores and the
// run's jobs. An encoder that shares the cores with other jobs wastes work
// on keeping its own threads in step; two jobs of one thread each do more
// with two cores than one job of two threads. A pure function, shared by the
// window and the console program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zv::shell {

// Audio jobs are cheap and their encoders single-threaded.
enum class PlanJobKind { Video, Audio };

struct PlanJob {
  PlanJobKind kind = PlanJobKind::Video;
  int64_t duration = 0;  // microseconds; 0 or less: not known
};

struct BatchPlan {
  int cores = 1;
  int simultaneous = 1;  // jobs converting at once
  // Per job of the run, in order: the encoder thread count it is given, or
  // 0 when it keeps what its options say.
  std::vector<int> encoderThreads;
  // The thread count of a lowered video job (0: none is lowered).
  int loweredThreads = 0;
};

// cores: the machine's (at least 1 is taken); requested: the jobs at once
// the user fixed (--jobs N, the Settings choice), 0 for the automatic plan.
// Automatic: min(jobs, cores) at a time. Whenever several video jobs run
// side by side, each is given cores / (video jobs at once) encoder threads,
// at least 1; a job that would run alone for most of its time (the last one
// of an uneven batch) and a run of one job at a time keep their own.
BatchPlan PlanBatch(int cores, const std::vector<PlanJob>& jobs, int requested = 0);

// The plan as the run's log states it: "2 jobs at a time, 1 encoder thread
// each", "1 job at a time".
std::string PlanText(const BatchPlan& plan);

// The thread count an output option text gives its encoders: its last
// "-threads N" (0 or "auto": the cores), or the cores when it has none.
int EncoderThreadsOf(const std::string& options, int cores);

// options with its encoders given threads: " -threads N" appended (the last
// one given counts).
std::string WithEncoderThreads(const std::string& options, int threads);

}  // namespace zv::shell
