// MainController: the main window's logic without a toolkit. It owns the carried
// libraries' folder, the encoder, the job queue and its grid, the run with
// its progress, the settings and the taskbar progress; a view (MainView)
// draws it and forwards the user's actions. Start-up, settings and commands
// are in MainController.cpp, the queue in MainControllerQueue.cpp, the run in
// MainControllerRun.cpp.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/TaskOptions.h"
#include "engine/TaskRunner.h"
#include "i18n/Translate.h"
#include "profiles/Catalogue.h"
#include "shell/BatchPlan.h"
#include "shell/Desktop.h"
#include "shell/Jobs.h"
#include "shell/MainView.h"
#include "shell/PreflightFileSystem.h"
#include "shell/ProgressModel.h"
#include "shell/SettingsController.h"
#include "shell/SettingsFile.h"
#include "shell/TaskbarProgress.h"
#include "shell/TimeLeft.h"

namespace zv::profiles {
class OutputOptionsController;
}  // namespace zv::profiles

namespace zv::shell {

class QueueFile;
struct StoredJob;

inline constexpr const char* MainCaption = "Zentravo v3.5";
inline constexpr const char* SelectTheVideo = ZV_TRANSLATE_NOOP("MainController", "Select the video.");
inline constexpr const char* SelectOutputFolderTitle = ZV_TRANSLATE_NOOP("MainController", "Select Output Folder");
inline constexpr const char* ConvertingText = ZV_TRANSLATE_NOOP("MainController", "Converting...");
inline constexpr const char* CdromRefused =
    ZV_TRANSLATE_NOOP("MainController", "Output folder cannot be located in CD-ROM.");

// Messages the window posts to itself.
enum class MainMessage {
  JobProgress,
  LoadSettings,
  RunNext,  // jobs added during a run follow it
};

// What the window takes from its surroundings; every empty member means the
// real thing (tests and the console program replace some).
struct MainServices {
  std::string tempFolder;    // where the library folder is made
  std::string settingsFile;  // settings.ini
  std::shared_ptr<Desktop> desktop;
  std::function<std::unique_ptr<TaskbarButton>()> createTaskbar;
  std::function<profiles::CatalogueRoot()> loadCatalogue;
  std::function<std::string()> documentsFolder;
  std::function<bool(const std::string&)> isOnCDROM;
  // false: the carried libraries are not written and the engine is loaded
  // through the system's search (tests that share one process).
  bool carryLibraries = ZV_CARRY_LIBRARIES;
  // Work time of a run before its time left is shown.
  std::chrono::steady_clock::duration timeLeftSettle = std::chrono::seconds(3);
  std::shared_ptr<PreflightFileSystem> fileSystem;  // what the checks before a run ask
  // The queue file kept for the next start (QueueFile.h); empty: none (the
  // console program, tests that do not ask for one).
  std::string queueFile;
  // The cores a run's plan shares out (BatchPlan.h); empty: the machine's.
  std::function<int()> processorCount;
  // processorCount is a share of the machine that a workload manager gave
  // the run: each job's encoder and decoder get that many threads instead of
  // sizing themselves to the whole machine.
  bool coresAllotted = false;
};

// The one spelling of a path that the run's names are compared by: links
// resolved where the path exists, "." and ".." folded away where not.
std::string NormalPath(const std::string& path);

// The output path of a job: folder (ending in "/") + the file name of
// source without its extension, "_pal"/"_ntsc" for the vcd, svcd and dvd
// formats, extension; made unique with "_(n)" against existing files (unless
// overwrite) and, always, against taken and the sources.
std::string MakeOutputFileName(const std::string& folder, const std::string& source, const std::string& extension,
                               const std::string& normIndex, const std::string& outputFormat, bool overwrite,
                               const std::set<std::string>& taken = {});

// What a run's plan weighs of a job: video or audio, and its length.
PlanJob PlanJobOf(const ConversionJob& job);

// "Text" plus a full stop when its last character sorts after ".".
std::string ExceptionText(const std::string& message);

class MainController {
 public:
  // The window's creation: library folder and carried libraries, the empty
  // queue, the open-file filter, the column table, SourceBatch, and the
  // settings dialog over settingsView.
  MainController(MainView& view, SettingsView& settingsView, MainServices services = {});
  ~MainController();
  MainController(const MainController&) = delete;
  MainController& operator=(const MainController&) = delete;

  // --- Start-up and end ---------------------------------------------------
  // The first showing: drop target, log panel, MainMessage::LoadSettings.
  void Show();
  // Whether the window may close now: during a run the user is asked first.
  bool CanClose();
  // Closing: handlers detached, every task stopped and waited for, the
  // window's values saved.
  void Close();
  // Loads the engine while the shown window waits for the user, so that the
  // first Add shows its preview at once; a failure is told at that Add.
  void LoadEngineAhead() { EnsureEngineLoaded(false); }
  bool EnsureEngineLoaded(bool reportFailure = true);
  // The next close is no normal end (a quit signal, the session's end): the
  // queue file offers the unfinished jobs at the next start.
  void OfferQueueAtNextStart() { offerQueueAtNextStart_ = true; }
  const std::string& LibraryFolder() const { return libraryFolder_; }

  // --- Commands -------------------------------------------------------------
  void AddVideos();
  void FilesDropped(const std::vector<std::string>& names);
  void EditSelectedJob();    // "Conversion Settings" and a double click
  void RemoveSelectedJob();  // "Remove Video" and "Remove Selected File"
  void ClearAll();           // "Clear All"
  void Convert();
  void Pause();
  void Resume();
  void Stop();
  void ShowPreview();
  void PlaySelectedOutput();
  void OpenOutputFolder();
  void ShowFolder(const std::string& folder);  // the end-of-run notification's "Open Folder"
  void PrepareJobMenu();
  void ShowSettings();
  void ShowAbout();
  void ToggleLog();  // the "Show Log" check item
  void HideLog();    // the log panel's close button
  void ChooseOutputFolder();
  void OpenOnlineHelp();
  void OpenHomePage();
  // Every exception that escapes a handler of the view.
  void HandleException(const std::exception& error);

  // --- Queue --------------------------------------------------------------
  SourceBatch sourceBatch;
  void AddSources(SourceBatch& batch, bool fromDVD);
  int AddJob(const engine::InputOptions& inputOptions, const engine::OutputOptions& outputOptions,
             const SourceBatch& batch);
  void EditJob(int index);
  void UpdateJob(const engine::InputOptions& inputOptions, const engine::OutputOptions& outputOptions, int index);
  void RemoveJob(int index);
  void DeleteAllJobs();
  const std::vector<std::unique_ptr<ConversionJob>>& Jobs() const { return jobs_; }
  const std::array<int, GridColumnCount>& ColumnIndex() const { return columnIndex_; }
  int RowCount() const { return static_cast<int>(grid_.size()); }
  const CellValue& Cell(int row, GridColumn column) const { return grid_.at(row).at(zv::shell::Index(column)); }
  // The open-file dialog as prepared at creation.
  const OpenDialogSetup& OpenDialog() const { return openDialog_; }

  // --- Run ----------------------------------------------------------------
  // Tasks converting at once; 0: the run's plan chooses (BatchPlan.h).
  // Settings sets it ("Simultaneous conversions"), zentravo-cli's --jobs too.
  int simultaneousJobs = 0;
  std::string MakeOutputFileName(const std::string& source, const std::string& extension, const std::string& normIndex,
                                 const std::string& outputFormat, bool overwrite);
  // The job of row writes path at the next run, whatever the rules of names
  // would choose (a name chosen once for a whole batch elsewhere).
  void NameOutput(int row, const std::string& path) { namedOutputs_[jobs_.at(row)->id] = path; }
  // What a run takes before naming any output: every source (in NormalPath's
  // spelling), so that no job writes over one.
  std::set<std::string> SourceNames() const;
  // The name the job of row writes at a run, beside the names taken so far.
  std::string RunOutputName(int row, const std::set<std::string>& taken) const;
  void PlayFile(const std::string& path);
  void ShowInExplorer(const std::string& folder, const std::string& file);
  // The engine's events and the posted messages.
  void EncoderProgress(const engine::ProgressInfo& info);
  void EncoderTerminate(const engine::TerminateInfo& info);
  void HandleMessage(MainMessage message);
  bool Running() const { return running_; }
  bool StopRequested() const { return stopRequested_; }
  bool FailedJob() const { return failedJob_; }
  // The last line that summed up a run ("2 converted, 1 failed").
  const std::string& RunSummary() const { return runSummary_; }
  ProgressModel& OverallProgress() { return overall_; }
  zv::shell::TaskbarProgress& TaskbarProgress() { return *taskbar_; }
  zv::engine::TaskRunner& Runner() { return encoder_; }

  // --- Settings -------------------------------------------------------------
  void ApplySettings();
  SettingsController& Settings() { return settings_; }
  const std::string& OutputFolder() const { return outputFolder_; }
  void SetOutputFolder(const std::string& folder);
  bool LogShown() const { return showLog_; }
  bool CommandEnabled(MainCommand command) const { return commands_[Index(command)].enabled; }
  bool CommandVisible(MainCommand command) const { return commands_[Index(command)].visible; }

 private:
  struct CommandState {
    bool enabled = true;
    bool visible = true;
  };
  // The Output Options window and its logic for one add or edit.
  struct OutputOptionsDialog {
    std::unique_ptr<OutputOptionsWindow> window;
    std::unique_ptr<profiles::OutputOptionsController> form;  // destroyed before its window
    ~OutputOptionsDialog();
  };

  static constexpr int Index(MainCommand command) { return static_cast<int>(command); }
  void EnableCommand(MainCommand command, bool enabled);
  void ShowCommand(MainCommand command, bool visible);
  void SetCell(int row, GridColumn column, const CellValue& value);
  void DeleteRow(int row);
  void Log(const std::string& line);
  void PostMessage(MainMessage message);
  int SelectedRow();
  void LoadFailed();
  std::unique_ptr<OutputOptionsDialog> CreateOptionsDialog(bool fromDVD, bool editMode);
  bool ShowOptionsDialog(OutputOptionsDialog& dialog);
  void TakeSnapshot(ConversionJob& job, bool setSourceSize);
  void RestoreSnapshot(const ConversionJob& job);
  // Every command's enabled and shown state from what it can do now.
  void UpdateCommands();
  int RowOf(uint64_t jobId) const;
  bool Editable(int row) const;
  // The task of the current run that converts the job, or -1.
  int TaskOf(uint64_t jobId) const;
  void SetJobState(int row, JobState state, const std::string& reason = {});
  // A row's time, size, frame rate and progress as before a run.
  void ClearRunCells(int row);
  void StartRun();
  void FinishRun();
  // encoderThreads: what the run's plan gives the job's encoders, 0: its own.
  bool AddRunTask(int job, std::set<std::string>& taken, int encoderThreads, int simultaneous);
  // The cores the run's plan shares out.
  int RunCores() const;
  // False when the user cancels the run over the problems found.
  bool PreflightCheck();
  void FailJob(int row, const std::string& reason);
  // The overall bar from the work settled so far; never back, and at its
  // end only when the run has ended.
  void UpdateOverall();
  // The run's time left: the work left at the run's combined speed, never
  // less than the slowest running job's own time left.
  void UpdateTimeLeft();
  // Media microseconds of the run: settled (converted, or given up as a
  // failed or removed job), converted, and left to convert.
  int64_t RunSettled() const;
  int64_t RunConverted() const;
  int64_t RunRemaining() const;
  // Tasks of the run not ended yet, on the taskbar button.
  void UpdateJobsLeft();
  // The window's caption, with the run's paused state.
  void UpdateTitle(bool paused);
  void UseDefaultOutputFolder();
  void LoadSettings();
  void DrawProgress();
  void EndOfRun();
  void SaveWindowValues();
  std::string JobName(int index) const;
  // The queue file (MainControllerQueueFile.cpp).
  void OpenQueueFile();
  void SaveQueue(bool endedNormally = false);
  void RestoreJob(StoredJob stored);
  std::string RestoredName(const ConversionJob& job, const std::set<std::string>& taken) const;

  MainView& view_;
  MainServices services_;
  std::shared_ptr<Desktop> desktop_;
  std::string libraryFolder_;
  SettingsFile storage_;
  SettingsController settings_;
  zv::engine::TaskRunner encoder_;
  std::vector<std::unique_ptr<ConversionJob>> jobs_;
  std::vector<std::array<CellValue, GridColumnCount>> grid_;
  std::array<int, GridColumnCount> columnIndex_{};
  std::array<CommandState, MainCommandCount> commands_{};
  OpenDialogSetup openDialog_;
  engine::InputOptions inputOptions_;
  engine::OutputOptions outputOptions_;
  std::string outputFolder_;  // edtOutPath's text
  bool showLog_ = false;
  std::unique_ptr<OutputOptionsDialog> dialog_;

  // Applied settings.
  int threadPriority_ = 3;
  int logLevel_ = 5;
  bool openOutputFolder_ = false, overwriteFiles_ = false, playVideoAfter_ = false, keepAspect_ = false;

  // Run state. A run converts the jobs that were not converted when it
  // started, one encoder task each; jobs are found by their ids, so rows
  // may come and go while it runs.
  struct RunTask {
    uint64_t jobId = 0;
    int64_t duration = 0;  // microseconds
    int64_t done = 0;      // microseconds of it converted; never goes back
    bool ended = false;
    bool settled = false;         // ended and counted whole on the bar (failed, removed)
    engine::ProgressInfo report;  // the latest, drawn by MainMessage::JobProgress
    bool reportPending = false;
    TimeLeft left;  // started with the task's first report
  };
  struct RunCounts {
    int converted = 0, failed = 0, stopped = 0;
  };
  std::vector<RunTask> runTasks_;
  TimeLeft runLeft_;
  int64_t runDuration_ = 0;  // microseconds of media in the run's tasks, earlier parts included
  // Of the parts of this run that ended (jobs added during a run follow it
  // as a part of its own): settled and converted media microseconds.
  int64_t runSettledBefore_ = 0, runConvertedBefore_ = 0;
  int overallShown_ = 0;  // the bar's position: it never goes back during a run
  RunCounts runCounts_;   // since Convert was pressed
  std::string runSummary_;
  std::string lastOutputFolder_;  // of the run's last finished output
  uint64_t nextJobId_ = 1;
  bool running_ = false;
  bool stopRequested_ = false;
  bool failedJob_ = false;
  std::set<uint64_t> checkedJobs_, refusedJobs_;  // by the checks, since Convert was pressed

  ProgressModel overall_;
  class OverallObserver;
  std::unique_ptr<OverallObserver> overallObserver_;
  std::unique_ptr<zv::shell::TaskbarProgress> taskbar_;
  // Posted messages hold a weak reference: one arriving after the window has
  // gone does nothing.
  std::shared_ptr<MainController*> self_;

  std::unique_ptr<QueueFile> queueFile_;
  std::string queueProblem_;                       // the last one said
  std::map<uint64_t, std::string> namedOutputs_;   // by job id: NameOutput
  std::map<uint64_t, std::string> restoredNames_;  // by job id: the output name a restored job was given
  bool offerQueueAtNextStart_ = false;
  bool queueSavesHeld_ = false;
};

}  // namespace zv::shell
