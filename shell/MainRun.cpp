// TfrmMain: the conversion run - one encoder task per job, output names,
// progress per row and overall, the end of each task and of the run, pause,
// resume, stop, and what happens with an output afterwards.
#include <algorithm>
#include <filesystem>

#include "FFDecode.h"
#include "Formats.h"
#include "mainU.h"

namespace zv {
namespace {

std::string Normal(const std::string& APath) {
  std::error_code error;
  const std::filesystem::path normal = std::filesystem::weakly_canonical(APath, error);
  return error ? std::filesystem::path(APath).lexically_normal().string() : normal.string();
}

bool FileExists(const std::string& APath) {
  std::error_code error;
  return !APath.empty() && std::filesystem::exists(APath, error);
}

}  // namespace

std::string MakeOutputFileName(const std::string& AFolder, const std::string& ASource, const std::string& AExtension,
                               const std::string& ANormIndex, const std::string& AOutputFormat, bool AOverwrite,
                               const std::set<std::string>& ATaken) {
  std::string name = ASource.substr(ASource.rfind('/') == std::string::npos ? 0 : ASource.rfind('/') + 1);
  if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  std::string base = AFolder + name;
  if (AOutputFormat == "vcd" || AOutputFormat == "svcd" || AOutputFormat == "dvd") {
    if (ANormIndex == "0") base += "_pal";
    if (ANormIndex == "1") base += "_ntsc";
  }
  auto taken = [&](const std::string& APath) { return ATaken.count(Normal(APath)) > 0; };
  std::string path = base + AExtension;
  if ((FileExists(path) && !AOverwrite) || taken(path))
    for (int n = 1;; ++n) {
      const std::string candidate = base + "_(" + std::to_string(n) + ")" + AExtension;
      if (!FileExists(candidate) && !taken(candidate)) return candidate;
    }
  return path;
}

std::string TfrmMain::MakeOutputFileName(const std::string& ASource, const std::string& AExtension,
                                         const std::string& ANormIndex, const std::string& AOutputFormat,
                                         bool AOverwrite) {
  return zv::MakeOutputFileName(FOutputFolder, ASource, AExtension, ANormIndex, AOutputFormat, AOverwrite);
}

std::string TfrmMain::JobName(int AIndex) const {
  return AIndex >= 0 && AIndex < RowCount() ? std::get<std::string>(Cell(AIndex, colFulPath)) : std::string();
}

int TfrmMain::RowOf(uint64_t AJobId) const {
  for (size_t i = 0; i < FJobs.size(); ++i)
    if (FJobs[i]->Id == AJobId) return static_cast<int>(i);
  return -1;
}

int TfrmMain::TaskOf(uint64_t AJobId) const {
  for (size_t i = 0; i < FRunTasks.size(); ++i)
    if (FRunTasks[i].JobId == AJobId) return static_cast<int>(i);
  return -1;
}

void TfrmMain::SetJobState(int ARow, TJobState AState, const std::string& AReason) {
  FJobs.at(ARow)->State = AState;
  FJobs.at(ARow)->StatusReason = AReason;
  SetCell(ARow, colStatus, static_cast<int>(AState));
  SetCell(ARow, colReason, AReason);
}

void TfrmMain::FailJob(int ARow, const std::string& AReason) {
  // The line keeps its words, though the row now stays in the queue.
  Log("ERROR: " + AReason + "  (VIDEO REMOVED: " + JobName(ARow) + ")");
  SetJobState(ARow, jsFailed, AReason);
  FFailedJob = true;
  ++FRunCounts.Failed;
  FOverall.SetState(TProgressBarState::Error);
}

void TfrmMain::bStartClick() {
  if (FRunning) return;
  FView.FocusGrid();
  FEncoder.SetPreview(false);
  if (!EnsureEngineLoaded()) return;
  FRunCounts = {};
  FFailedJob = false;
  FStopRequested = false;
  FOverall.SetState(TProgressBarState::Normal);
  StartRun();
}

// A job whose task cannot be made fails now, before anything runs; its row
// stays with the reason.
bool TfrmMain::AddRunTask(int AJob, std::set<std::string>& ATaken) {
  TOutFileData& job = *FJobs[AJob];
  // A DVD volume name is a name, not a path.
  std::string source = job.IsDVD ? job.DVDVolumeName : job.InputOptions.FileName;
  if (job.IsDVD) std::replace(source.begin(), source.end(), '/', '_');
  // Never a name another job of the queue writes or wrote; the job's own
  // earlier output may be written again.
  std::set<std::string> taken = ATaken;
  for (const auto& other : FJobs)
    if (other.get() != &job && !other->OutputPath.empty()) taken.insert(Normal(other->OutputPath));
  const std::string output = zv::MakeOutputFileName(FOutputFolder, source, job.Extension, job.NormIndex,
                                                    job.OutputFormat, FOverwriteFiles, taken);
  job.OutputOptions.FileName = output;
  job.OutputPath = output;
  int task = FEncoder.AddTask(job.InputOptions.FileName, &job.InputOptions);
  if (task >= 0 && job.Joined) {
    job.OutputOptions.Join = true;
    for (size_t k = 1; task >= 0 && k < job.Sources.size(); ++k)
      if (FEncoder.AddInput(task, job.Sources[k], &job.InputOptions) < 0) {
        FEncoder.RemoveTask(task);
        task = -1;
      }
  }
  // Without "Overwrite Files", a file that appears under the chosen name
  // during the run is not replaced either.
  TOutputOptions outputOptions = job.OutputOptions;
  if (!FOverwriteFiles) outputOptions.Options += outputOptions.Options.empty() ? "-n" : " -n";
  if (task >= 0 && FEncoder.SetOutput(task, outputOptions.FileName, &outputOptions) < 0) {
    FEncoder.RemoveTask(task);
    task = -1;
  }
  if (task < 0) {
    job.OutputPath.clear();
    FailJob(AJob, FEncoder.LastErrMsg());
    return false;
  }
  ATaken.insert(Normal(output));
  FRunTasks.push_back({job.Id, job.Duration, 0, false, {}, false});
  FView.BeginUpdate();
  SetCell(AJob, ColProgress, 0);
  SetCell(AJob, ColTime, std::string("00:00:00"));
  SetCell(AJob, ColSize, std::string());
  SetCell(AJob, ColFPS, std::string());
  SetJobState(AJob, jsWaiting);
  FView.EndUpdate();
  return true;
}

// A run converts, in queue order, every job that is not converted yet.
void TfrmMain::StartRun() {
  FRunTasks.clear();
  FRunning = false;
  if (!FStopRequested) {
    std::set<std::string> taken;  // no job writes over a source
    for (const auto& job : FJobs) taken.insert(Normal(job->InputOptions.FileName));
    for (int i = 0; i < static_cast<int>(FJobs.size()); ++i)
      if (FJobs[i]->State != jsConverted) AddRunTask(i, taken);
  }
  if (FRunTasks.empty()) {
    FinishRun();
    return;
  }
  FRunning = true;
  int64_t total = 0;
  for (const TRunTask& task : FRunTasks) total += std::max<int64_t>(task.Duration, 0);
  FOverall.SetRange(0, static_cast<int>(total / 1000000));
  FOverall.SetPosition(0);
  FView.SetStatusText("Converting...");
  UpdateCommands();
  FEncoder.StartTask(std::max(1, ThreadCount));
}

void TfrmMain::EncoderProgress(const TProgressInfo& AInfo) {
  if (AInfo.TaskIndex < 0 || AInfo.TaskIndex >= static_cast<int>(FRunTasks.size())) return;
  TRunTask& task = FRunTasks[AInfo.TaskIndex];
  task.Report = AInfo;
  task.ReportPending = true;
  PostMessage(WM_JOB_PROGRESS);
}

void TfrmMain::WMJobProgress() {
  FView.BeginUpdate();
  for (TRunTask& task : FRunTasks) {
    if (!task.ReportPending || task.Ended) continue;
    task.ReportPending = false;
    const TProgressInfo& report = task.Report;
    if (report.TotalDuration == 0) continue;
    task.Done = std::max<int64_t>(report.CurrentTime, 0);
    const int row = RowOf(task.JobId);
    if (row < 0) continue;  // removed while it ran
    if (report.TotalDuration > 0)
      SetCell(row, ColProgress,
              static_cast<int>(std::clamp<int64_t>(report.CurrentTime * 100 / report.TotalDuration, 0, 100)));
    if (report.FPS > 0) SetCell(row, ColFPS, std::to_string(report.FPS));
    SetCell(row, ColTime, FormatDuration(static_cast<int32_t>(report.CurrentTime / 1000000)));
    SetCell(row, ColSize, FormatSize(report.OutputSize));
    if (FJobs[row]->State != jsConverting) SetJobState(row, jsConverting);
  }
  UpdateOverall();
  FView.EndUpdate();
}

// The work really done: whole jobs that ended, the converted part of the rest.
void TfrmMain::UpdateOverall() {
  int64_t done = 0;
  for (const TRunTask& task : FRunTasks) done += std::min(task.Done, std::max<int64_t>(task.Duration, 0));
  FOverall.SetPosition(static_cast<int>(done / 1000000));
}

void TfrmMain::EncoderTerminate(const TTerminateInfo& AInfo) {
  if (AInfo.TaskIndex < 0) {
    EndOfRun();
    return;
  }
  if (AInfo.TaskIndex >= static_cast<int>(FRunTasks.size())) return;
  TRunTask& task = FRunTasks[AInfo.TaskIndex];
  // The last report may still wait in the queue: its time counts.
  if (task.ReportPending) task.Done = std::max<int64_t>(task.Report.CurrentTime, 0);
  task.ReportPending = false;
  task.Ended = true;
  const int row = RowOf(task.JobId);
  if (row < 0) {  // removed while it ran
    UpdateOverall();
    return;
  }
  FView.BeginUpdate();
  if (AInfo.Exception) {
    task.Done = task.Duration;
    FailJob(row, AInfo.ExceptionMsg);
  } else if (AInfo.Finished) {
    task.Done = task.Duration;
    SetCell(row, ColProgress, 100);
    SetJobState(row, jsConverted);
    ++FRunCounts.Converted;
  } else if (AInfo.Started) {
    SetJobState(row, jsStopped, "Stopped");
    ++FRunCounts.Stopped;
  } else {
    SetJobState(row, jsWaiting);  // never ran: it waits for the next run
  }
  UpdateOverall();
  FView.EndUpdate();
  // Only an output that was finished is played or shown.
  if (AInfo.Finished && !AInfo.Exception) {
    const std::string output = FJobs[row]->OutputPath;
    if (FPlayVideoAfter) PlayFile(output);
    if (FOpenOutputFolder) ShowInExplorer(std::filesystem::path(output).parent_path().string(), output);
  }
}

void TfrmMain::EndOfRun() {
  FEncoder.ClearTasks();
  FRunTasks.clear();
  const bool waiting =
      std::any_of(FJobs.begin(), FJobs.end(), [](const auto& AJob) { return AJob->State == jsWaiting; });
  // Jobs added during the run follow it; a stop ends it here.
  if (!FStopRequested && waiting) {
    PostMessage(WM_RUN_NEXT);
    return;
  }
  FinishRun();
}

void TfrmMain::FinishRun() {
  FRunning = false;
  std::string summary;
  auto add = [&summary](int ACount, const char* AWhat) {
    if (ACount) summary += (summary.empty() ? "" : ", ") + std::to_string(ACount) + " " + AWhat;
  };
  add(FRunCounts.Converted, "converted");
  add(FRunCounts.Failed, "failed");
  add(FRunCounts.Stopped, "stopped");
  FRunSummary = summary.empty() ? "Nothing was converted" : summary;
  FView.SetStatusText(FRunSummary);
  Log("***" + FRunSummary + ".");
  Show(TMainCommand::bPause, true);
  Show(TMainCommand::bResume, false);
  UpdateCommands();
}

void TfrmMain::bPauseClick() {
  if (!FRunning || FStopRequested) return;
  Show(TMainCommand::bPause, false);
  Show(TMainCommand::bResume, true);
  FEncoder.Pause();
  FOverall.SetState(FFailedJob ? TProgressBarState::Error : TProgressBarState::Paused);
}

void TfrmMain::bResumeClick() {
  Show(TMainCommand::bPause, true);
  Show(TMainCommand::bResume, false);
  FEncoder.Resume();
  FOverall.SetState(FFailedJob ? TProgressBarState::Error : TProgressBarState::Normal);
}

void TfrmMain::bStopClick() {
  if (!FRunning) return;
  FStopRequested = true;
  Show(TMainCommand::bResume, false);
  Show(TMainCommand::bPause, true);
  UpdateCommands();
  FEncoder.Stop(false);
}

void TfrmMain::bPreviewClick() { FEncoder.SetPreview(true); }

void TfrmMain::PlayFile(const std::string& APath) {
  if (FileExists(APath)) FDesktop->OpenPath(APath);
}

void TfrmMain::ShowInExplorer(const std::string& AFolder, const std::string& AFile) {
  if (FileExists(AFile) && FileExists(AFolder)) FDesktop->ShowItem(AFile);
}

void TfrmMain::mnuPlayClick() {
  const int row = SelectedRow();
  if (row >= 0 && row < static_cast<int>(FJobs.size()) && FileExists(FJobs[row]->OutputPath))
    PlayFile(FJobs[row]->OutputPath);
}

// The folder the selected job writes (or wrote) into; the output folder is
// made when it is missing, so that the command always opens something.
void TfrmMain::mnuOpenFolderClick() {
  const int row = SelectedRow();
  if (row < 0 || row >= static_cast<int>(FJobs.size())) {
    FView.ShowMessage(SelectTheVideo);
    return;
  }
  const TOutFileData& job = *FJobs[row];
  std::string folder;
  if (!job.OutputPath.empty()) folder = std::filesystem::path(job.OutputPath).parent_path().string();
  if (folder.empty() || !FileExists(folder)) {
    folder = FOutputFolder.empty() ? std::filesystem::path(job.InputOptions.FileName).parent_path().string()
                                   : FOutputFolder;
    std::error_code error;
    if (!folder.empty() && !FileExists(folder)) std::filesystem::create_directories(folder, error);
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (FileExists(folder))
    FDesktop->OpenPath(folder);
  else
    FView.ShowMessage("The output folder " + folder + " cannot be made.");
}

}  // namespace zv
