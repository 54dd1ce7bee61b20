#include "shell/BatchPlan.h"

#include <algorithm>
#include <charconv>
#include <numeric>
#include <sstream>

namespace zv::shell {
namespace {

// An audio job's work per second of media against a video job's, for the
// schedule only: small enough that audio jobs never decide a video job's
// threads.
constexpr double AudioWork = 0.05;

struct Span {
  double start = 0, end = 0;
};

// The jobs' spans when they run `slots` at a time in order, each taking as
// long as its work: the engine starts the next job when one ends.
std::vector<Span> Schedule(const std::vector<PlanJob>& jobs, int slots) {
  double knownSum = 0;
  int known = 0;
  for (const PlanJob& job : jobs)
    if (job.kind == PlanJobKind::Video && job.duration > 0) knownSum += static_cast<double>(job.duration), ++known;
  // A video job of unknown length counts as an average one.
  const double unknownVideo = known ? knownSum / known : 1e6;
  std::vector<double> freeAt(static_cast<size_t>(std::max(slots, 1)), 0.0);
  std::vector<Span> spans;
  for (const PlanJob& job : jobs) {
    double work = job.duration > 0 ? static_cast<double>(job.duration) : unknownVideo;
    if (job.kind == PlanJobKind::Audio) work *= AudioWork;
    auto slot = std::min_element(freeAt.begin(), freeAt.end());
    spans.push_back({*slot, *slot + work});
    *slot += work;
  }
  return spans;
}

// How much of spans[index] other video jobs run beside.
double SharedTime(const std::vector<PlanJob>& jobs, const std::vector<Span>& spans, size_t index) {
  std::vector<Span> others;
  for (size_t k = 0; k < spans.size(); ++k) {
    if (k == index || jobs[k].kind != PlanJobKind::Video) continue;
    const double start = std::max(spans[k].start, spans[index].start);
    const double end = std::min(spans[k].end, spans[index].end);
    if (end > start) others.push_back({start, end});
  }
  std::sort(others.begin(), others.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
  double shared = 0, reached = spans[index].start;
  for (const Span& span : others) {
    const double start = std::max(span.start, reached);
    if (span.end > start) shared += span.end - start;
    reached = std::max(reached, span.end);
  }
  return shared;
}

}  // namespace

BatchPlan PlanBatch(int givenCores, const std::vector<PlanJob>& jobs, int requested) {
  BatchPlan plan;
  plan.cores = std::max(givenCores, 1);
  const int count = static_cast<int>(jobs.size());
  plan.simultaneous = requested > 0 ? requested : std::clamp(count, 1, plan.cores);
  plan.encoderThreads.assign(jobs.size(), 0);
  const int atOnce = std::min(plan.simultaneous, count);
  const int videos = static_cast<int>(
      std::count_if(jobs.begin(), jobs.end(), [](const PlanJob& job) { return job.kind == PlanJobKind::Video; }));
  const int videosAtOnce = std::min(atOnce, videos);
  if (videosAtOnce <= 1) return plan;
  const int threads = std::max(1, plan.cores / videosAtOnce);
  if (threads >= plan.cores) return plan;
  const std::vector<Span> spans = Schedule(jobs, atOnce);
  for (size_t i = 0; i < jobs.size(); ++i) {
    if (jobs[i].kind != PlanJobKind::Video) continue;
    const double length = spans[i].end - spans[i].start;
    // Alone for most of its time, a job is better off with every core.
    if (2 * SharedTime(jobs, spans, i) < length) continue;
    plan.encoderThreads[i] = threads;
    plan.loweredThreads = threads;
  }
  return plan;
}

std::string PlanText(const BatchPlan& plan) {
  std::string text = std::to_string(plan.simultaneous) + (plan.simultaneous == 1 ? " job" : " jobs") + " at a time";
  if (plan.loweredThreads > 0)
    text += ", " + std::to_string(plan.loweredThreads) +
            (plan.loweredThreads == 1 ? " encoder thread" : " encoder threads") + " each";
  return text;
}

int EncoderThreadsOf(const std::string& options, int cores) {
  std::istringstream words(options);
  std::string word, value;
  int threads = 0;
  while (words >> word) {
    if (word != "-threads" || !(words >> value)) continue;
    int number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    threads = error == std::errc() && end == value.data() + value.size() ? number : 0;  // "auto": 0
  }
  return threads > 0 ? threads : std::max(cores, 1);
}

std::string WithEncoderThreads(const std::string& options, int threads) {
  return options + " -threads " + std::to_string(threads);
}

}  // namespace zv::shell
