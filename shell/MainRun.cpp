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

void TfrmMain::bStartClick() {
  FView.FocusGrid();
  FEncoder.SetPreview(false);
  EnsureEngineLoaded();
  FOverall.SetRange(0, 0);
  FOverall.SetPosition(0);
  if (!FJobs.empty()) StartRun(0);
}

// A job whose task cannot be made is reported and leaves the queue now,
// before anything runs, so that task i, row i and job i stay together.
bool TfrmMain::AddRunTask(int AJob, std::set<std::string>& ATaken) {
  TOutFileData& job = *FJobs[AJob];
  // A DVD volume name is a name, not a path.
  std::string source = job.IsDVD ? job.DVDVolumeName : job.InputOptions.FileName;
  if (job.IsDVD) std::replace(source.begin(), source.end(), '/', '_');
  const std::string output = zv::MakeOutputFileName(FOutputFolder, source, job.Extension, job.NormIndex,
                                                    job.OutputFormat, FOverwriteFiles, ATaken);
  job.OutputOptions.FileName = output;
  job.OutputPath = output;
  FRunStartIndex = 0;
  int task = FEncoder.AddTask(job.InputOptions.FileName, &job.InputOptions);
  if (task >= 0 && job.Joined) {
    job.OutputOptions.Join = true;
    for (size_t k = 1; k < job.Sources.size(); ++k) FEncoder.AddInput(task, job.Sources[k], &job.InputOptions);
  }
  // Without "Overwrite Files", a file that appears under the chosen name
  // during the run is not replaced either.
  TOutputOptions outputOptions = job.OutputOptions;
  if (!FOverwriteFiles) outputOptions.Options += outputOptions.Options.empty() ? "-n" : " -n";
  if (task >= 0 && FEncoder.SetOutput(task, outputOptions.FileName, &outputOptions) < 0) {
    FEncoder.RemoveTask(task);
    task = -1;
  }
  if (task >= 0) {
    ATaken.insert(Normal(output));
    return true;
  }
  Log("ERROR: " + FEncoder.LastErrMsg() + "  (VIDEO REMOVED: " + JobName(AJob) + ")");
  FFailedJob = true;
  FJobs.erase(FJobs.begin() + AJob);
  DeleteRow(AJob);
  return false;
}

void TfrmMain::StartRun(int AStartIndex) {
  for (TMainCommand command : {TMainCommand::bAdd, TMainCommand::bRemove, TMainCommand::mnuRemove,
                               TMainCommand::bRemoveAll, TMainCommand::mnuClear, TMainCommand::bStart,
                               TMainCommand::mnuSettings, TMainCommand::mnuAbout})
    Enable(command, false);
  Enable(TMainCommand::bStop, true);
  Enable(TMainCommand::bPause, true);

  FFailedJob = false;
  // Two jobs never write one file, and no job writes over a source.
  std::set<std::string> taken;
  for (const auto& job : FJobs) taken.insert(Normal(job->InputOptions.FileName));
  for (int i = 0; i < static_cast<int>(FJobs.size());)
    if (AddRunTask(i, taken)) ++i;
  FRunStartIndex = AStartIndex;

  FRunning = true;
  FStopRequested = false;
  FClearWhenDone = false;
  FTaskFailed.assign(FEncoder.TasksCount(), false);
  FTaskEnded.assign(FEncoder.TasksCount(), false);
  FLastProgress = {};
  FLastProgress.TaskIndex = -1;
  ComputeRunTotals();
  if (FEncoder.TasksCount() > 0) {
    FEncoder.StartTask(std::max(1, ThreadCount));
    return;
  }
  // Nothing could be started: the run ends here.
  FClearWhenDone = true;
  EncoderTerminate({-1, true, false, {}});
}

void TfrmMain::ComputeRunTotals() {
  FCurrentJobTime = 0;
  FFinishedTime = 0;
  int64_t total = 0;
  for (int task = 0; task < FEncoder.TasksCount(); ++task) {
    TFileStreamInfo info{};
    FEncoder.InputDecoder(task, 0).GetFileStreamInfo(info);
    if (info.Duration > 0) total += info.Duration / 1000000;
  }
  FOverall.SetRange(0, static_cast<int>(total));
  FOverall.SetPosition(0);
}

void TfrmMain::EncoderProgress(const TProgressInfo& AInfo) {
  FLastProgress = AInfo;
  PostMessage(WM_JOB_PROGRESS);
}

void TfrmMain::WMJobProgress() {
  const TProgressInfo& report = FLastProgress;
  const int row = report.TaskIndex;
  // A report drawn after its task's end would undo the end's marks.
  if (row < 0 || row >= RowCount() || (row < static_cast<int>(FTaskEnded.size()) && FTaskEnded[row])) return;
  if (report.TotalDuration == 0) return;
  FView.BeginUpdate();
  FCurrentJobTime = report.CurrentTime;
  if (report.TotalDuration > 0)
    SetCell(row, ColProgress,
            static_cast<int>(std::clamp<int64_t>(report.CurrentTime * 100 / report.TotalDuration, 0, 100)));
  if (report.FPS > 0) SetCell(row, ColFPS, std::to_string(report.FPS));
  SetCell(row, ColTime, FormatDuration(static_cast<int32_t>(report.CurrentTime / 1000000)));
  SetCell(row, ColSize, FormatSize(report.OutputSize));
  SetCell(row, colStatus, std::string("1"));
  FOverall.SetPosition(static_cast<int>((FFinishedTime + report.CurrentTime) / 1000000));
  FView.EndUpdate();
}

void TfrmMain::EncoderTerminate(const TTerminateInfo& AInfo) {
  FFinishedTaskIndex = AInfo.TaskIndex;
  const int task = AInfo.TaskIndex;
  const bool known = task >= 0 && task < static_cast<int>(FTaskFailed.size());
  if (AInfo.Exception) {
    Log("ERROR: " + AInfo.ExceptionMsg + "  (VIDEO REMOVED: " + JobName(task) + ")");
    // The job leaves the queue when the run has ended; until then the
    // remaining reports still address their rows by task index.
    if (known) FTaskFailed[task] = true;
    FFailedJob = true;
    if (std::all_of(FTaskFailed.begin(), FTaskFailed.end(), [](bool AFailed) { return AFailed; }))
      FClearWhenDone = true;
  }
  if (task >= 0) {
    if (known) FTaskEnded[task] = true;
    if (FRunStartIndex >= 0) WMJobDone();
    // Only an output that was finished is played or shown.
    if (known && AInfo.Finished && !AInfo.Exception && task < static_cast<int>(FJobs.size())) {
      const std::string output = FJobs[task]->OutputOptions.FileName;
      if (FPlayVideoAfter) PlayFile(output);
      if (FOpenOutputFolder) ShowInExplorer(std::filesystem::path(output).parent_path().string(), output);
    }
    return;
  }
  EndOfRun();
}

void TfrmMain::WMJobDone() {
  const int row = FFinishedTaskIndex;
  if (row < 0 || row >= RowCount()) return;
  FView.BeginUpdate();
  SetCell(row, ColProgress, std::string("100"));
  FView.EndUpdate();
  // The last report may still wait in the queue: take its time now.
  if (FLastProgress.TaskIndex == row) FCurrentJobTime = FLastProgress.CurrentTime;
  FFinishedTime += FCurrentJobTime;
  FCurrentJobTime = 0;
  const bool failed = row < static_cast<int>(FTaskFailed.size()) && FTaskFailed[row];
  if (!FStopRequested && !failed) {
    SetCell(row, colStatus, StatusConverted);
    FJobs[row]->State = jsConverted;
  }
  if (FEncoder.TasksCount() == row + 1) FOverall.SetPosition(FOverall.Max());
}

void TfrmMain::EndOfRun() {
  FEncoder.ClearTasks();
  RemoveFailedJobs();
  for (TMainCommand command : {TMainCommand::bAdd, TMainCommand::bRemove, TMainCommand::mnuRemove,
                               TMainCommand::bStart, TMainCommand::bStop, TMainCommand::bPause})
    Enable(command, false);
  Enable(TMainCommand::bRemoveAll, true);
  Enable(TMainCommand::mnuClear, true);
  Enable(TMainCommand::mnuSettings, true);
  Enable(TMainCommand::mnuAbout, true);
  FOverall.SetPosition(FOverall.Max());
  FRunning = false;
  if (FClearWhenDone && FEncoder.TasksCount() == 0) bRemoveAllClick();
}

void TfrmMain::RemoveFailedJobs() {
  for (int task = static_cast<int>(FTaskFailed.size()) - 1; task >= 0; --task) {
    if (!FTaskFailed[task] || task >= static_cast<int>(FJobs.size())) continue;
    FJobs.erase(FJobs.begin() + task);
    DeleteRow(task);
  }
  FTaskFailed.clear();
  FTaskEnded.clear();
}

void TfrmMain::bPauseClick() {
  if (!CommandEnabled(TMainCommand::bStop)) return;
  Show(TMainCommand::bPause, false);
  Show(TMainCommand::bResume, true);
  FEncoder.Pause();
}

void TfrmMain::bResumeClick() {
  Show(TMainCommand::bPause, true);
  Show(TMainCommand::bResume, false);
  FEncoder.Resume();
}

void TfrmMain::bStopClick() {
  FStopRequested = true;
  Enable(TMainCommand::bStop, false);
  Show(TMainCommand::bResume, false);
  Show(TMainCommand::bPause, true);
  Enable(TMainCommand::bPause, false);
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

void TfrmMain::mnuOpenFolderClick() {
  const int row = SelectedRow();
  if (row < 0 || row >= static_cast<int>(FJobs.size())) {
    FView.ShowMessage(SelectTheVideo);
    return;
  }
  const std::string folder = std::filesystem::path(FJobs[row]->OutputOptions.FileName).parent_path().string();
  if (FileExists(folder)) FDesktop->OpenPath(folder);
}

}  // namespace zv
