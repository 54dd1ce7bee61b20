// TfrmMain: the main window's logic without a toolkit. It owns the carried
// libraries' folder, the encoder, the job queue and its grid, the run with
// its progress, the settings and the taskbar progress; a view (TMainView)
// draws it and forwards the user's actions. Start-up, settings and commands
// are in mainU.cpp, the queue in MainQueue.cpp, the run in MainRun.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Desktop.h"
#include "EncoderOptions.h"
#include "FFEncode.h"
#include "IniFile.h"
#include "Jobs.h"
#include "MainView.h"
#include "ProgressBar.h"
#include "profiles_v2.h"
#include "settingsU.h"
#include "uTaskBarListProgress.h"

namespace zv {

class TfrmOption;

inline constexpr const char* MainCaption = "Zentravo v3.5";
inline constexpr const char* SelectTheVideo = "Select the video.";
inline constexpr const char* SelectOutputFolderTitle = "Select Output Folder";
inline constexpr const char* CdromRefused = "Output folder cannot be located in CD-ROM.";

// Messages the window posts or sends to itself.
enum : unsigned {
  WM_JOB_PROGRESS = 0x042C,
  WM_LOAD_SETTINGS = 0x042F,
  WM_RUN_NEXT = 0x0430,  // jobs added during a run follow it
};

// What the window takes from its surroundings; every empty member means the
// real thing (tests and the console program replace some).
struct TMainServices {
  std::string TempFolder;    // where the library folder is made
  std::string SettingsFile;  // settings.ini
  std::shared_ptr<TDesktop> Desktop;
  std::function<std::unique_ptr<TTaskbarList3>()> CreateTaskbar;
  std::function<TXMLRootType()> LoadCatalogue;
  std::function<std::string()> DocumentsFolder;
  std::function<bool(const std::string&)> IsOnCDROM;
  // false: the carried libraries are not written and the engine is loaded
  // through the system's search (tests that share one process).
  bool CarryLibraries = true;
};

// The output path of a job: AFolder (ending in "/") + the file name of
// ASource without its extension, "_pal"/"_ntsc" for the vcd, svcd and dvd
// formats, AExtension; made unique with "_(n)" against existing files (unless
// AOverwrite) and, always, against ATaken and the sources.
std::string MakeOutputFileName(const std::string& AFolder, const std::string& ASource, const std::string& AExtension,
                               const std::string& ANormIndex, const std::string& AOutputFormat, bool AOverwrite,
                               const std::set<std::string>& ATaken = {});

// "Text" plus a full stop when its last character sorts after ".".
std::string ExceptionText(const std::string& AMessage);

class TfrmMain {
 public:
  // The window's creation: library folder and carried libraries, the empty
  // queue, the open-file filter, the column table, PassData, and the
  // settings dialog over ASettingsView.
  TfrmMain(TMainView& AView, TSettingsView& ASettingsView, TMainServices AServices = {});
  ~TfrmMain();
  TfrmMain(const TfrmMain&) = delete;
  TfrmMain& operator=(const TfrmMain&) = delete;

  // --- Start-up and end ---------------------------------------------------
  // The first showing: drop target, log panel, WM_LOAD_SETTINGS.
  void FormShow();
  // Whether the window may close now: during a run the user is asked first.
  bool FormCloseQuery();
  // Closing: handlers detached, every task stopped and waited for, the
  // window's values saved.
  void FormClose();
  bool EnsureEngineLoaded();
  const std::string& LibraryFolder() const { return FLibraryFolder; }

  // --- Commands -------------------------------------------------------------
  void bAddClick();
  void FilesDropped(const std::vector<std::string>& ANames);
  void mnuEdit1Click();  // "Conversion Settings" and a double click
  void bRemoveClick();   // "Remove Video" and "Remove Selected File"
  void bRemoveAllClick();  // "Clear All"
  void bStartClick();
  void bPauseClick();
  void bResumeClick();
  void bStopClick();
  void bPreviewClick();
  void mnuPlayClick();
  void mnuOpenFolderClick();
  void PopupMenuPopup();
  void mnuSettingsClick();
  void mnuAboutClick();
  void ShowLogClick();       // the "Show Log" check item
  void LogPanelCloseClick();  // the log panel's close button
  void btnOutPathClick();
  void OnlineHelpClick();
  void HomePageClick();
  void UpdateClick();
  // Every exception that escapes a handler of the view.
  void ApplicationException(const std::exception& AError);

  // --- Queue --------------------------------------------------------------
  TPassData PassData;
  void AddSources(TPassData& APassData, bool AFromDVD);
  int AddJob(const TInputOptions& AInputOptions, const TOutputOptions& AOutputOptions, const TPassData& APassData);
  void EditJob(int AIndex);
  void UpdateJob(const TInputOptions& AInputOptions, const TOutputOptions& AOutputOptions, int AIndex);
  void RemoveJob(int AIndex);
  void ClearJobs();
  const std::vector<std::unique_ptr<TOutFileData>>& Jobs() const { return FJobs; }
  const std::array<int, GridColumnCount>& ColumnIndex() const { return FColumnIndex; }
  int RowCount() const { return static_cast<int>(FGrid.size()); }
  const TCellValue& Cell(int ARow, int AColumn) const { return FGrid.at(ARow).at(AColumn); }
  // The open-file dialog as prepared at creation.
  const TOpenDialogSetup& OpenDialog() const { return FOpenDialog; }

  // --- Run ----------------------------------------------------------------
  // Tasks converting at once; the window's option panel fixes it at 1.
  int ThreadCount = 1;
  std::string MakeOutputFileName(const std::string& ASource, const std::string& AExtension,
                                 const std::string& ANormIndex, const std::string& AOutputFormat, bool AOverwrite);
  void PlayFile(const std::string& APath);
  void ShowInExplorer(const std::string& AFolder, const std::string& AFile);
  // The engine's events and the posted messages.
  void EncoderProgress(const TProgressInfo& AInfo);
  void EncoderTerminate(const TTerminateInfo& AInfo);
  void MessageHandler(unsigned AMessage);
  bool Running() const { return FRunning; }
  bool StopRequested() const { return FStopRequested; }
  bool FailedJob() const { return FFailedJob; }
  // The last line that summed up a run ("2 converted, 1 failed").
  const std::string& RunSummary() const { return FRunSummary; }
  TProgressBar& OverallProgress() { return FOverall; }
  TTaskbarListProgress& TaskbarProgress() { return *FTaskbar; }
  TFFEncoder& Encoder() { return FEncoder; }

  // --- Settings -------------------------------------------------------------
  void ApplySettings();
  TfrmSettings& Settings() { return FSettings; }
  const std::string& OutputFolder() const { return FOutputFolder; }
  void SetOutputFolder(const std::string& AFolder);
  bool ShowLogChecked() const { return FShowLog; }
  bool CommandEnabled(TMainCommand ACommand) const { return FCommands[Index(ACommand)].Enabled; }
  bool CommandVisible(TMainCommand ACommand) const { return FCommands[Index(ACommand)].Visible; }

 private:
  struct TCommandState {
    bool Enabled = true;
    bool Visible = true;
  };
  // The Output Options window and its logic for one add or edit.
  struct TOptionsDialog {
    std::unique_ptr<TOptionsWindow> Window;
    std::unique_ptr<TfrmOption> Form;  // destroyed before its window
    ~TOptionsDialog();
  };

  static constexpr int Index(TMainCommand ACommand) { return static_cast<int>(ACommand); }
  void Enable(TMainCommand ACommand, bool AEnabled);
  void Show(TMainCommand ACommand, bool AVisible);
  void SetCell(int ARow, int AColumn, const TCellValue& AValue);
  void DeleteRow(int ARow);
  void Log(const std::string& ALine);
  void PostMessage(unsigned AMessage);
  int SelectedRow();
  void LoadFailed();
  std::unique_ptr<TOptionsDialog> CreateOptionsDialog(bool AFromDVD, bool AEditMode);
  bool ShowOptionsDialog(TOptionsDialog& ADialog);
  void TakeSnapshot(TOutFileData& AJob, bool ASetSourceSize);
  void RestoreSnapshot(const TOutFileData& AJob);
  // Every command's enabled and shown state from what it can do now.
  void UpdateCommands();
  int RowOf(uint64_t AJobId) const;
  bool Editable(int ARow) const;
  // The task of the current run that converts the job, or -1.
  int TaskOf(uint64_t AJobId) const;
  void SetJobState(int ARow, TJobState AState, const std::string& AReason = {});
  void StartRun();
  void FinishRun();
  bool AddRunTask(int AJob, std::set<std::string>& ATaken);
  void FailJob(int ARow, const std::string& AReason);
  void UpdateOverall();
  void UseDefaultOutputFolder();
  void WMLoadSettings();
  void WMJobProgress();
  void EndOfRun();
  void SaveWindowValues();
  std::string JobName(int AIndex) const;

  TMainView& FView;
  TMainServices FServices;
  std::shared_ptr<TDesktop> FDesktop;
  std::string FLibraryFolder;
  TIniFile FStorage;
  TfrmSettings FSettings;
  TFFEncoder FEncoder;
  std::vector<std::unique_ptr<TOutFileData>> FJobs;
  std::vector<std::array<TCellValue, GridColumnCount>> FGrid;
  std::array<int, GridColumnCount> FColumnIndex{};
  std::array<TCommandState, MainCommandCount> FCommands{};
  TOpenDialogSetup FOpenDialog;
  TInputOptions FInputOptions;
  TOutputOptions FOutputOptions;
  std::string FOutputFolder;  // edtOutPath's text
  bool FShowLog = false;
  std::unique_ptr<TOptionsDialog> FDialog;

  // Applied settings.
  int FThreadPriority = 3;
  int FLogLevel = 5;
  bool FOpenOutputFolder = false, FOverwriteFiles = false, FPlayVideoAfter = false, FKeepAspect = false;

  // Run state. A run converts the jobs that were not converted when it
  // started, one encoder task each; jobs are found by their ids, so rows
  // may come and go while it runs.
  struct TRunTask {
    uint64_t JobId = 0;
    int64_t Duration = 0;  // microseconds
    int64_t Done = 0;      // microseconds of it converted
    bool Ended = false;
    TProgressInfo Report;  // the latest, drawn by WM_JOB_PROGRESS
    bool ReportPending = false;
  };
  struct TRunCounts {
    int Converted = 0, Failed = 0, Stopped = 0;
  };
  std::vector<TRunTask> FRunTasks;
  TRunCounts FRunCounts;  // since Convert was pressed
  std::string FRunSummary;
  uint64_t FNextJobId = 1;
  bool FRunning = false;
  bool FStopRequested = false;
  bool FFailedJob = false;

  TProgressBar FOverall;
  class TOverallObserver;
  std::unique_ptr<TOverallObserver> FOverallObserver;
  std::unique_ptr<TTaskbarListProgress> FTaskbar;
  // Posted messages hold a weak reference: one arriving after the window has
  // gone does nothing.
  std::shared_ptr<TfrmMain*> FSelf;
};

}  // namespace zv
