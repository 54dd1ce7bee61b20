// MainController: the checks before a run. Each job is checked once per
// press of Convert, when the run first takes it up; a job with a problem
// keeps its row with the reason and is left out of the rest of the run.
#include <algorithm>
#include <map>

#include "shell/MainController.h"
#include "shell/Preflight.h"

namespace zv::shell {

bool MainController::PreflightCheck() {
  std::vector<RunJob> fresh;
  for (const auto& job : jobs_)
    if (job->state != JobState::Converted && checkedJobs_.insert(job->id).second)
      fresh.push_back({job.get(), outputFolder_});
  if (fresh.empty()) return true;
  const PreflightFileSystem realFileSystem;
  const std::vector<PreflightProblem> problems =
      CheckBeforeRun(fresh, services_.fileSystem ? *services_.fileSystem : realFileSystem);
  if (problems.empty()) return true;
  std::map<uint64_t, std::string> reasons;
  for (const PreflightProblem& problem : problems) {
    std::string& reason = reasons[problem.jobId];
    reason += (reason.empty() ? "" : " ") + problem.text;
  }
  const bool othersLeft = std::any_of(jobs_.begin(), jobs_.end(), [&](const auto& job) {
    return job->state != JobState::Converted && !refusedJobs_.count(job->id) && !reasons.count(job->id);
  });
  if (!view_.ConfirmPreflight(problems, othersLeft) || !othersLeft) return false;
  view_.BeginUpdate();
  for (const auto& [id, reason] : reasons) {
    refusedJobs_.insert(id);
    if (const int row = RowOf(id); row >= 0) FailJob(row, reason);
  }
  view_.EndUpdate();
  return true;
}

}  // namespace zv::shell
