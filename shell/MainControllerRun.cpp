// MainController: the conversion run - one encoder task per job, output names,
// progress per row and overall, the end of each task and of the run, pause,
// resume, stop, and what happens with an output afterwards.
#include <algorithm>
#include <filesystem>

#include "engine/Decoder.h"
#include "engine/EngineLog.h"
#include "i18n/Translate.h"
#include "profiles/OptionBuilder.h"
#include "shell/BatchPlan.h"
#include "shell/Formats.h"
#include "shell/MainController.h"

namespace zv::shell {
std::string NormalPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path normal = std::filesystem::weakly_canonical(path, error);
  return error ? std::filesystem::path(path).lexically_normal().string() : normal.string();
}

namespace {

bool FileExists(const std::string& path) {
  std::error_code error;
  return !path.empty() && std::filesystem::exists(path, error);
}

}  // namespace

std::string MakeOutputFileName(const std::string& folder, const std::string& source, const std::string& extension,
                               const std::string& normIndex, const std::string& outputFormat, bool overwrite,
                               const std::set<std::string>& givenTaken) {
  std::string name = source.substr(source.rfind('/') == std::string::npos ? 0 : source.rfind('/') + 1);
  if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  std::string base = folder + name;
  if (outputFormat == "vcd" || outputFormat == "svcd" || outputFormat == "dvd") {
    if (normIndex == "0") base += "_pal";
    if (normIndex == "1") base += "_ntsc";
  }
  auto taken = [&](const std::string& path) { return givenTaken.count(NormalPath(path)) > 0; };
  std::string path = base + extension;
  if ((FileExists(path) && !overwrite) || taken(path))
    for (int n = 1;; ++n) {
      const std::string candidate = base + "_(" + std::to_string(n) + ")" + extension;
      if (!FileExists(candidate) && !taken(candidate)) return candidate;
    }
  return path;
}

std::string MainController::MakeOutputFileName(const std::string& source, const std::string& extension,
                                               const std::string& normIndex, const std::string& outputFormat,
                                               bool overwrite) {
  return zv::shell::MakeOutputFileName(outputFolder_, source, extension, normIndex, outputFormat, overwrite);
}

std::string MainController::JobName(int index) const {
  return index >= 0 && index < RowCount() ? std::get<std::string>(Cell(index, GridColumn::FullPath)) : std::string();
}

int MainController::RowOf(uint64_t jobId) const {
  for (size_t i = 0; i < jobs_.size(); ++i)
    if (jobs_[i]->id == jobId) return static_cast<int>(i);
  return -1;
}

int MainController::TaskOf(uint64_t jobId) const {
  for (size_t i = 0; i < runTasks_.size(); ++i)
    if (runTasks_[i].jobId == jobId) return static_cast<int>(i);
  return -1;
}

void MainController::ClearRunCells(int row) {
  SetCell(row, GridColumn::Time, std::string("00:00:00"));
  SetCell(row, GridColumn::Size, std::string());
  SetCell(row, GridColumn::Fps, std::string());
  SetCell(row, GridColumn::Progress, 0);
}

void MainController::SetJobState(int row, JobState state, const std::string& reason) {
  const bool changed = jobs_.at(row)->state != state;
  jobs_.at(row)->state = state;
  jobs_.at(row)->statusReason = reason;
  SetCell(row, GridColumn::Status, static_cast<int>(state));
  SetCell(row, GridColumn::Reason, reason);
  if (changed) SaveQueue();
}

void MainController::FailJob(int row, const std::string& reason) {
  // The line keeps its words, though the row now stays in the queue.
  Log("ERROR: " + reason + "  (VIDEO REMOVED: " + JobName(row) + ")");
  SetJobState(row, JobState::Failed, reason);
  failedJob_ = true;
  ++runCounts_.failed;
  overall_.SetState(ProgressState::Error);
  taskbar_->SetUrgent(true);
}

void MainController::Convert() {
  if (running_) return;
  view_.FocusGrid();
  encoder_.SetPreview(false);
  if (!EnsureEngineLoaded()) return;
  runCounts_ = {};
  failedJob_ = false;
  stopRequested_ = false;
  checkedJobs_.clear();
  refusedJobs_.clear();
  overall_.SetState(ProgressState::Normal);
  taskbar_->SetUrgent(false);
  StartRun();
}

namespace {

std::string BaseName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

// Audio jobs are cheap for the plan; so is a video profile told to make no picture.
PlanJob PlanJobOf(const ConversionJob& job) {
  const bool noPicture = (" " + job.outputOptions.options + " ").find(" -vn ") != std::string::npos;
  return {profiles::ProfileNeedsPicture(job.profileGroup) && !noPicture ? PlanJobKind::Video : PlanJobKind::Audio,
          job.duration};
}

std::set<std::string> MainController::SourceNames() const {
  std::set<std::string> names;
  for (const auto& job : jobs_) names.insert(NormalPath(job->inputOptions.fileName));
  return names;
}

std::string MainController::RunOutputName(int row, const std::set<std::string>& givenTaken) const {
  const ConversionJob& job = *jobs_.at(row);
  if (const auto named = namedOutputs_.find(job.id); named != namedOutputs_.end()) return named->second;
  // A DVD volume name is a name, not a path.
  std::string source = job.isDVD ? job.dvdVolumeName : job.inputOptions.fileName;
  if (job.isDVD) std::replace(source.begin(), source.end(), '/', '_');
  // Never a name another job of the queue writes or wrote; the job's own
  // earlier output may be written again.
  std::set<std::string> taken = givenTaken;
  for (const auto& other : jobs_)
    if (other.get() != &job && !other->outputPath.empty()) taken.insert(NormalPath(other->outputPath));
  if (std::string restored = RestoredName(job, taken); !restored.empty()) return restored;
  return zv::shell::MakeOutputFileName(outputFolder_, source, job.extension, job.normIndex, job.outputFormat,
                                       overwriteFiles_, taken);
}

// A job whose task cannot be made fails now, before anything runs; its row
// stays with the reason.
bool MainController::AddRunTask(int givenJob, std::set<std::string>& givenTaken, int encoderThreads, int simultaneous) {
  ConversionJob& job = *jobs_[givenJob];
  const std::string output = RunOutputName(givenJob, givenTaken);
  job.outputOptions.fileName = output;
  job.outputPath = output;
  // Without "Overwrite Files", a file that appears under the chosen name
  // during the run is not replaced either. The job keeps its own option text
  // (the Output Options dialog shows it); the run's plan changes only what
  // the task is given.
  engine::OutputOptions outputOptions = job.outputOptions;
  if (!overwriteFiles_) outputOptions.options += outputOptions.options.empty() ? "-n" : " -n";
  const int ownThreads = EncoderThreadsOf(outputOptions.options, RunCores());
  const bool lowered = encoderThreads > 0 && encoderThreads < ownThreads;
  // Left to themselves the codecs would count the whole machine's cores.
  const int threads = lowered ? encoderThreads : services_.coresAllotted ? std::min(ownThreads, RunCores()) : 0;
  engine::InputOptions inputOptions = job.inputOptions;
  if (threads > 0) {
    outputOptions.options = WithEncoderThreads(outputOptions.options, threads);
    // Jobs side by side keep the cores busy between them: a decoder's own
    // threads would only add the cost of keeping them in step.
    if ((" " + inputOptions.options).find(" -threads ") == std::string::npos)
      inputOptions.options = WithEncoderThreads(inputOptions.options, threads);
  }
  int task = encoder_.AddTask(inputOptions.fileName, &inputOptions);
  if (task >= 0 && job.joined) {
    job.outputOptions.join = true;
    outputOptions.join = true;
    for (size_t k = 1; task >= 0 && k < job.sources.size(); ++k)
      if (encoder_.AddInput(task, job.sources[k], &inputOptions) < 0) {
        encoder_.RemoveTask(task);
        task = -1;
      }
  }
  if (task >= 0 && encoder_.SetOutput(task, outputOptions.fileName, &outputOptions) < 0) {
    encoder_.RemoveTask(task);
    task = -1;
  }
  if (task < 0) {
    job.outputPath.clear();
    FailJob(givenJob, encoder_.LastErrMsg());
    return false;
  }
  if (lowered)
    engine::EngineLogger().Log(this, engine::LogLevel::Info,
                               BaseName(job.inputOptions.fileName) + ": encoder threads lowered from " +
                                   std::to_string(ownThreads) + " to " + std::to_string(encoderThreads) + " so that " +
                                   std::to_string(simultaneous) + " jobs run at once");
  givenTaken.insert(NormalPath(output));
  RunTask runTask;
  runTask.jobId = job.id;
  runTask.duration = job.duration;
  runTask.left = TimeLeft(services_.timeLeftSettle);
  runTasks_.push_back(std::move(runTask));
  view_.BeginUpdate();
  ClearRunCells(givenJob);
  SetJobState(givenJob, JobState::Waiting);
  view_.EndUpdate();
  return true;
}

int MainController::RunCores() const {
  return std::max(1, services_.processorCount ? services_.processorCount() : profiles::ProcessorCount());
}

// A run converts, in queue order, every job that is not converted yet. Jobs
// added while it runs follow it as a further part of the same run: the bar
// and the time left go on from where they were.
void MainController::StartRun() {
  const bool continuing = running_;
  runTasks_.clear();
  running_ = false;
  int simultaneous = 1;
  if (!stopRequested_ && PreflightCheck()) {
    // The checks let a missing folder pass when it can be made: it is made now.
    std::error_code error;
    if (!outputFolder_.empty()) std::filesystem::create_directories(outputFolder_, error);
    std::set<std::string> taken = SourceNames();
    std::vector<int> runJobs;
    std::vector<PlanJob> planJobs;
    for (int i = 0; i < static_cast<int>(jobs_.size()); ++i)
      if (jobs_[i]->state != JobState::Converted && !refusedJobs_.count(jobs_[i]->id)) {
        runJobs.push_back(i);
        planJobs.push_back(PlanJobOf(*jobs_[i]));
      }
    const BatchPlan plan = PlanBatch(RunCores(), planJobs, simultaneousJobs);
    simultaneous = plan.simultaneous;
    if (!runJobs.empty())
      engine::EngineLogger().Log(this, engine::LogLevel::Info,
                                 "Conversion plan: " + PlanText(plan) + " (" + std::to_string(plan.cores) +
                                     (plan.cores == 1 ? " core)" : " cores)"));
    // One save for the whole run's states, also when a task throws.
    queueSavesHeld_ = true;
    const std::unique_ptr<bool, void (*)(bool*)> release(&queueSavesHeld_, [](bool* held) { *held = false; });
    for (size_t k = 0; k < runJobs.size(); ++k) AddRunTask(runJobs[k], taken, plan.encoderThreads[k], simultaneous);
  }
  SaveQueue();  // with the output names, before any partial file exists
  if (runTasks_.empty()) {
    if (continuing) {
      // The part before ended the run after all.
      UpdateOverall();
    }
    FinishRun();
    return;
  }
  running_ = true;
  if (!continuing) {
    runDuration_ = runSettledBefore_ = runConvertedBefore_ = 0;
    overallShown_ = 0;
    runLeft_ = TimeLeft(services_.timeLeftSettle);
    runLeft_.Start(TimeLeft::Clock::now());
  }
  for (const RunTask& task : runTasks_) runDuration_ += std::max<int64_t>(task.duration, 0);
  overall_.SetRange(0, static_cast<int>(runDuration_ / 1000000));
  overall_.SetPosition(overallShown_);
  view_.SetStatusText(i18n::Translate("MainController", ConvertingText));
  taskbar_->SetShown(true);
  UpdateJobsLeft();
  UpdateCommands();
  encoder_.StartRun(std::max(1, simultaneous));
}

void MainController::EncoderProgress(const engine::ProgressInfo& info) {
  if (info.taskIndex < 0 || info.taskIndex >= static_cast<int>(runTasks_.size())) return;
  RunTask& task = runTasks_[info.taskIndex];
  if (task.ended) return;  // a report that comes after the task's end changes nothing
  task.report = info;
  task.reportPending = true;
  PostMessage(MainMessage::JobProgress);
}

void MainController::DrawProgress() {
  view_.BeginUpdate();
  for (RunTask& task : runTasks_) {
    if (!task.reportPending || task.ended) continue;
    task.reportPending = false;
    const engine::ProgressInfo& report = task.report;
    if (report.totalDuration == 0) continue;
    // Reports of one task may come out of order: the work done never shrinks.
    task.done = std::max(task.done, std::max<int64_t>(report.currentTime, 0));
    const int row = RowOf(task.jobId);
    if (row < 0) continue;  // removed while it ran
    if (report.totalDuration > 0)
      SetCell(row, GridColumn::Progress,
              static_cast<int>(std::clamp<int64_t>(task.done * 100 / report.totalDuration, 0, 100)));
    if (report.fps > 0) SetCell(row, GridColumn::Fps, std::to_string(report.fps));
    SetCell(row, GridColumn::Time, FormatDuration(static_cast<int32_t>(task.done / 1000000)));
    SetCell(row, GridColumn::Size, FormatSize(report.outputSize));
    const auto now = TimeLeft::Clock::now();
    if (jobs_[row]->state != JobState::Converting) {
      SetJobState(row, JobState::Converting);
      task.left.Start(now);
    }
    task.left.Sample(now, task.done);
    // The row's own time left stands in its status line.
    const std::optional<int64_t> left = task.left.SecondsLeft(task.duration - task.done);
    if (left && !stopRequested_)
      SetCell(row, GridColumn::Reason,
              i18n::Fill(i18n::Translate("MainController", "%1 left"), {FormatTimeLeft(*left)}));
  }
  UpdateOverall();
  UpdateTimeLeft();
  view_.EndUpdate();
}

int64_t MainController::RunSettled() const {
  int64_t settled = runSettledBefore_;
  for (const RunTask& task : runTasks_) {
    const int64_t length = std::max<int64_t>(task.duration, 0);
    settled += task.settled ? length : std::min(task.done, length);
  }
  return settled;
}

int64_t MainController::RunConverted() const {
  int64_t converted = runConvertedBefore_;
  for (const RunTask& task : runTasks_) converted += std::min(task.done, std::max<int64_t>(task.duration, 0));
  return converted;
}

int64_t MainController::RunRemaining() const {
  int64_t remaining = 0;
  for (const RunTask& task : runTasks_)
    if (!task.ended) remaining += std::max<int64_t>(task.duration - task.done, 0);
  return remaining;
}

// The work settled: jobs that ended whole, the converted part of the rest.
// Whole seconds, so the last one is held back until the run has ended.
void MainController::UpdateOverall() {
  int position = static_cast<int>(RunSettled() / 1000000);
  if (running_) position = std::min(position, std::max(overall_.Max() - 1, 0));
  overallShown_ = std::max(overallShown_, position);
  overall_.SetPosition(overallShown_);
}

// Several jobs converting at once move the run at their combined speed; a
// job that will be left alone at the end may still take longer than that.
void MainController::UpdateTimeLeft() {
  const auto now = TimeLeft::Clock::now();
  runLeft_.Sample(now, RunConverted());
  if (stopRequested_) return;
  std::optional<int64_t> left = runLeft_.SecondsLeft(RunRemaining());
  if (left)
    for (const RunTask& task : runTasks_)
      if (!task.ended)
        if (const std::optional<int64_t> own = task.left.SecondsLeft(task.duration - task.done))
          left = std::max(*left, *own);
  view_.SetStatusText(
      left ? i18n::Fill(i18n::Translate("MainController", "Converting... %1 left"), {FormatTimeLeft(*left)})
           : i18n::Translate("MainController", ConvertingText));
}

void MainController::UpdateJobsLeft() {
  taskbar_->SetCount(
      std::count_if(runTasks_.begin(), runTasks_.end(), [](const RunTask& task) { return !task.ended; }));
}

void MainController::UpdateTitle(bool paused) {
  view_.SetWindowTitle(paused ? i18n::Fill(i18n::Translate("MainController", "Paused - %1"), {MainCaption})
                              : MainCaption);
}

void MainController::EncoderTerminate(const engine::TerminateInfo& info) {
  if (info.taskIndex < 0) {
    EndOfRun();
    return;
  }
  if (info.taskIndex >= static_cast<int>(runTasks_.size())) return;
  RunTask& task = runTasks_[info.taskIndex];
  if (task.ended) return;  // told twice
  // The last report may still wait in the queue: its time counts.
  if (task.reportPending) task.done = std::max(task.done, std::max<int64_t>(task.report.currentTime, 0));
  task.reportPending = false;
  task.ended = true;
  UpdateJobsLeft();
  const int row = RowOf(task.jobId);
  if (row < 0) {  // removed while it ran: its work is no longer the run's
    task.settled = true;
    UpdateOverall();
    return;
  }
  view_.BeginUpdate();
  if (info.exception) {
    // Given up: on the bar it counts whole, but it adds nothing to the speed.
    task.settled = true;
    FailJob(row, info.exceptionMsg);
  } else if (info.finished) {
    task.done = std::max(task.done, task.duration);
    SetCell(row, GridColumn::Progress, 100);
    SetJobState(row, JobState::Converted);
    ++runCounts_.converted;
  } else if (info.started) {
    // Stopped alone (the run goes on): its rest is no longer the run's work.
    task.settled = !stopRequested_;
    SetJobState(row, JobState::Stopped, "Stopped");
    ++runCounts_.stopped;
  } else {
    SetJobState(row, JobState::Waiting);  // never ran: it waits for the next run
  }
  UpdateOverall();
  view_.EndUpdate();
  // Only an output that was finished is played or shown.
  if (info.finished && !info.exception) {
    const std::string output = jobs_[row]->outputPath;
    lastOutputFolder_ = std::filesystem::path(output).parent_path().string();
    if (playVideoAfter_) PlayFile(output);
    if (openOutputFolder_) ShowInExplorer(std::filesystem::path(output).parent_path().string(), output);
  }
}

void MainController::EndOfRun() {
  runSettledBefore_ = RunSettled();
  runConvertedBefore_ = RunConverted();
  encoder_.ClearTasks();
  runTasks_.clear();
  const bool waiting =
      std::any_of(jobs_.begin(), jobs_.end(), [](const auto& job) { return job->state == JobState::Waiting; });
  // Jobs added during the run follow it; a stop ends it here.
  if (!stopRequested_ && waiting) {
    PostMessage(MainMessage::RunNext);
    return;
  }
  running_ = false;
  UpdateOverall();  // the bar's end: now it may show all
  FinishRun();
}

void MainController::FinishRun() {
  running_ = false;
  // The log keeps English words; the status line and the notification speak the user's language.
  std::string summary, shown;
  auto add = [&summary, &shown](int count, const char* what, const std::string& translated) {
    if (!count) return;
    summary += (summary.empty() ? "" : ", ") + std::to_string(count) + " " + what;
    shown = shown.empty() ? i18n::Fill(translated, {std::to_string(count)})
                          : i18n::Fill(i18n::Translate("MainController", "%1, %2"),
                                       {shown, i18n::Fill(translated, {std::to_string(count)})});
  };
  add(runCounts_.converted, "converted", i18n::Translate("MainController", "%1 converted"));
  add(runCounts_.failed, "failed", i18n::Translate("MainController", "%1 failed"));
  add(runCounts_.stopped, "stopped", i18n::Translate("MainController", "%1 stopped"));
  runSummary_ = summary.empty() ? i18n::Translate("MainController", "Nothing was converted") : shown;
  view_.SetStatusText(runSummary_);
  Log("***" + (summary.empty() ? std::string("Nothing was converted") : summary) + ".");
  ShowCommand(MainCommand::Pause, true);
  ShowCommand(MainCommand::Resume, false);
  UpdateCommands();
  UpdateTitle(false);
  taskbar_->SetShown(false);
  taskbar_->SetCount(0);
  if (!summary.empty() && settings_.Checked(SettingsControl::NotifyWhenDone) && !view_.IsActive())
    view_.NotifyRunEnded(runSummary_, lastOutputFolder_.empty() ? outputFolder_ : lastOutputFolder_);
}

void MainController::Pause() {
  if (!running_ || stopRequested_) return;
  ShowCommand(MainCommand::Pause, false);
  ShowCommand(MainCommand::Resume, true);
  encoder_.Pause();
  overall_.SetState(failedJob_ ? ProgressState::Error : ProgressState::Paused);
  const auto now = TimeLeft::Clock::now();
  runLeft_.Pause(now);
  for (RunTask& task : runTasks_) task.left.Pause(now);
  UpdateTitle(true);
}

void MainController::Resume() {
  ShowCommand(MainCommand::Pause, true);
  ShowCommand(MainCommand::Resume, false);
  encoder_.Resume();
  overall_.SetState(failedJob_ ? ProgressState::Error : ProgressState::Normal);
  const auto now = TimeLeft::Clock::now();
  runLeft_.Resume(now);
  for (RunTask& task : runTasks_) task.left.Resume(now);
  UpdateTitle(false);
}

void MainController::Stop() {
  if (!running_) return;
  stopRequested_ = true;
  ShowCommand(MainCommand::Resume, false);
  ShowCommand(MainCommand::Pause, true);
  UpdateCommands();
  encoder_.Stop(false);
}

void MainController::ShowFolder(const std::string& folder) {
  if (FileExists(folder)) desktop_->OpenPath(folder);
}

void MainController::ShowPreview() { encoder_.SetPreview(true); }

void MainController::PlayFile(const std::string& path) {
  if (FileExists(path)) desktop_->OpenPath(path);
}

void MainController::ShowInExplorer(const std::string& folder, const std::string& file) {
  if (FileExists(file) && FileExists(folder)) desktop_->ShowItem(file);
}

void MainController::PlaySelectedOutput() {
  const int row = SelectedRow();
  if (row >= 0 && row < static_cast<int>(jobs_.size()) && FileExists(jobs_[row]->outputPath))
    PlayFile(jobs_[row]->outputPath);
}

// The folder the selected job writes (or wrote) into; the output folder is
// made when it is missing, so that the command always opens something.
void MainController::OpenOutputFolder() {
  const int row = SelectedRow();
  if (row < 0 || row >= static_cast<int>(jobs_.size())) {
    view_.ShowMessage(i18n::Translate("MainController", SelectTheVideo));
    return;
  }
  const ConversionJob& job = *jobs_[row];
  std::string folder;
  if (!job.outputPath.empty()) folder = std::filesystem::path(job.outputPath).parent_path().string();
  if (folder.empty() || !FileExists(folder)) {
    folder =
        outputFolder_.empty() ? std::filesystem::path(job.inputOptions.fileName).parent_path().string() : outputFolder_;
    std::error_code error;
    if (!folder.empty() && !FileExists(folder)) std::filesystem::create_directories(folder, error);
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (FileExists(folder))
    desktop_->OpenPath(folder);
  else
    view_.ShowMessage(i18n::Fill(i18n::Translate("MainController", "The output folder %1 cannot be made."), {folder}));
}

}  // namespace zv::shell
