// MainController: the queue file - taken after the settings load, the offer
// of the jobs a window that did not end normally left unfinished, their
// restoring, and the saves as the queue changes.
#include <filesystem>

#include "engine/TaskText.h"
#include "i18n/Translate.h"
#include "shell/MainController.h"
#include "shell/QueueFile.h"

namespace zv::shell {

void MainController::OpenQueueFile() {
  if (services_.queueFile.empty() || queueFile_) return;
  auto file = std::make_unique<QueueFile>(services_.queueFile);
  std::string problem;
  if (!file->Claim(problem)) {
    Log(problem);
    return;
  }
  StoredQueue stored = file->Read(problem);
  if (!problem.empty()) {
    Log(problem);
    view_.ShowNotice(problem);
  }
  std::vector<StoredJob> unfinished;
  if (!stored.endedNormally)
    for (StoredJob& job : stored.jobs)
      if (job.job.state != JobState::Converted) unfinished.push_back(std::move(job));
  // The file stays as it was until the answer: a window killed while it
  // asks offers the same jobs again.
  if (!unfinished.empty()) {
    const std::string question =
        unfinished.size() == 1
            ? i18n::Translate("MainController",
                              "The last session ended before its list was converted. Restore the unfinished job?")
            : i18n::Fill(i18n::Translate("MainController",
                                         "The last session ended before its list was converted. Restore %1 "
                                         "unfinished jobs?"),
                         {std::to_string(unfinished.size())});
    if (view_.Ask(question, i18n::Translate("MainController", "Restore"),
                  i18n::Translate("MainController", "Discard"))) {
      view_.BeginUpdate();
      for (StoredJob& job : unfinished) RestoreJob(std::move(job));
      view_.EndUpdate();
      UpdateCommands();
    }
  }
  queueFile_ = std::move(file);
  SaveQueue();
}

void MainController::SaveQueue(bool endedNormally) {
  if (!queueFile_ || queueSavesHeld_) return;
  StoredQueue queue;
  queue.endedNormally = endedNormally;
  queue.jobs.reserve(jobs_.size());
  for (size_t row = 0; row < jobs_.size() && row < grid_.size(); ++row) {
    const auto& cells = grid_[row];
    auto text = [&cells](GridColumn column) {
      const CellValue& value = cells[zv::shell::Index(column)];
      return std::holds_alternative<std::string>(value) ? std::get<std::string>(value) : std::string();
    };
    const CellValue& icon = cells[zv::shell::Index(GridColumn::FileIcon)];
    queue.jobs.push_back({*jobs_[row], std::holds_alternative<int>(icon) ? std::get<int>(icon) : 0,
                          text(GridColumn::File), text(GridColumn::TotalTime), text(GridColumn::FileSize)});
  }
  std::string error;
  if (queueFile_->Write(queue, error)) {
    queueProblem_.clear();
    return;
  }
  // Said once, not at every change.
  const std::string problem = "The queue file " + queueFile_->Path() + " could not be written (" + error + ").";
  if (problem != queueProblem_) Log(problem);
  queueProblem_ = problem;
}

// As if added by hand: a waiting row with the job's settings, its source not
// probed again. A file the killed run was writing is removed.
void MainController::RestoreJob(StoredJob stored) {
  auto job = std::make_unique<ConversionJob>(std::move(stored.job));
  job->id = nextJobId_++;
  job->state = JobState::Waiting;
  job->statusReason.clear();
  if (!job->outputPath.empty()) {
    engine::RemoveLeftoverOutputs(job->outputPath);
    restoredNames_[job->id] = job->outputPath;
  }
  grid_.emplace_back();
  view_.AppendRow();
  const int index = RowCount() - 1;
  SetCell(index, GridColumn::FileIcon, stored.icon);
  SetCell(index, GridColumn::File, stored.fileText);
  SetCell(index, GridColumn::TotalTime, stored.totalTime);
  SetCell(index, GridColumn::FileSize, stored.fileSize);
  ClearRunCells(index);
  SetCell(index, GridColumn::Status, static_cast<int>(JobState::Waiting));
  SetCell(index, GridColumn::Reason, std::string());
  SetCell(index, GridColumn::FullPath, job->inputOptions.fileName);
  std::string name = stored.fileText;
  name.erase(0, name.find_first_not_of(' '));
  Log("***File \"" + name + "\" has been added to convert list.");
  jobs_.push_back(std::move(job));
}

// A restored job writes under the name it was given, unless something else
// took that name meanwhile.
std::string MainController::RestoredName(const ConversionJob& job, const std::set<std::string>& taken) const {
  const auto found = restoredNames_.find(job.id);
  if (found == restoredNames_.end()) return {};
  const std::string& name = found->second;
  std::error_code error;
  if (!overwriteFiles_ && std::filesystem::exists(name, error)) return {};
  return taken.count(NormalPath(name)) ? std::string() : name;
}

}  // namespace zv::shell
