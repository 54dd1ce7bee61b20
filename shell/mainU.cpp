// TfrmMain: creation and destruction with the carried libraries, the first
// showing, closing, settings and the output folder, the log, the exception
// handler and the small commands.
#include "mainU.h"

#include <algorithm>
#include <filesystem>

#include "CarriedLibraries.h"
#include "FFLog.h"
#include "Formats.h"
#include "OptionsU.h"
#include "OutputFolder.h"
#include "ProcessEntry.h"
#include "WindowPlacement.h"
#include "aboutU.h"

#ifndef ZV_DESKTOP_FILE_ID
#define ZV_DESKTOP_FILE_ID "zentravo.desktop"
#endif

namespace zv {
namespace {

// Settings keys are this prefix plus a control's name, for example Ortolane\frmMain_Left.
constexpr const char* WindowSection = "Ortolane\\";
constexpr const char* OutPathKey = "Ortolane\\Options\\edtOutPath_Text";
constexpr const char* ShowLogKey = "Ortolane\\Options\\ShowLog1_Checked";

}  // namespace

// Passes each change of the overall bar on to the view. It holds only the view, so the bar's
// destruction leaves it nothing to do.
class TfrmMain::TOverallObserver : public TProgressBarObserver {
 public:
  explicit TOverallObserver(TMainView& AView) : FView(AView) {}
  void ProgressBarChanged(TProgressBar& ABar) override {
    FView.SetOverallProgress(ABar.Min(), ABar.Max(), ABar.Position(), ABar.State());
  }
  void ProgressBarDestroyed(TProgressBar&) override {}

 private:
  TMainView& FView;
};

std::string ExceptionText(const std::string& AMessage) {
  // The cast makes bytes of non-ASCII letters count as above 127 instead of negative. "Not found"
  // becomes "Not found."; "Done." and "failed (2)" stay as they are, because "." is not greater
  // than itself and ")" sorts before it.
  if (!AMessage.empty() && static_cast<unsigned char>(AMessage.back()) > '.') return AMessage + ".";
  return AMessage;
}

// Members are initialised in the order the header declares them, so FServices must stay ahead of
// FDesktop and FStorage, which read it after AServices has been moved from. FSettings is given
// FStorage and so has to follow it.
TfrmMain::TfrmMain(TMainView& AView, TSettingsView& ASettingsView, TMainServices AServices)
    : FView(AView),
      FServices(std::move(AServices)),
      FDesktop(FServices.Desktop ? FServices.Desktop : std::make_shared<TLinuxDesktop>()),
      FStorage(FServices.SettingsFile.empty() ? SettingsFileName() : FServices.SettingsFile),
      FSettings(ASettingsView, FStorage),
      FSelf(std::make_shared<TfrmMain*>(this)) {
  FStorage.OnProblem = [this](const std::string& AText) { Log(AText); };
  // Engine lines reach the log panel as "#thread.level: text", for example "#12.3: text". The
  // callback captures this window, so the destructor has to take it out of the logger again.
  FFLogger().SetOnLog([this](const void*, uint32_t AThread, TLogLevel ALevel, const std::string& AMessage) {
    Log("#" + std::to_string(AThread) + "." + std::to_string(static_cast<int>(ALevel)) + ": " + AMessage);
  });

  // The carried libraries go into a folder of this process alone: a shared
  // folder with fixed names would let others plant a library we then load.
  if (FServices.CarryLibraries) {
    std::string error;
    // On failure the folder name stays empty and the reason is logged. Start-up goes on, and
    // EnsureEngineLoaded later passes the empty name to the engine.
    FLibraryFolder = CreateLibraryFolder(FServices.TempFolder.empty() ? UserTempFolder() : FServices.TempFolder, error);
    if (FLibraryFolder.empty()) Log(error);
    // A library that cannot be written is reported and the next one tried;
    // the engine's load reports what is then missing.
    else
      for (const std::string& failure : ExtractCarriedLibraries(FLibraryFolder)) Log(failure);
  }

  FOpenDialog.Title = OpenFileTitle;
  FOpenDialog.Filter = OpenFileFilter();
  // Each column starts at its own place: entry i holds i.
  for (int i = 0; i < GridColumnCount; ++i) FColumnIndex[i] = i;
  ResetPassData(PassData);

  // With no jobs yet, this leaves the adding, settings and About commands enabled and turns off
  // those that need rows or a run.
  UpdateCommands();

  FOverallObserver = std::make_unique<TOverallObserver>(FView);
  FOverall.AddObserver(FOverallObserver.get());
  // The lambda holds a weak reference, so it neither keeps the window's token alive nor posts once
  // that token has gone.
  auto post = [self = std::weak_ptr<TfrmMain*>(FSelf), &view = FView](std::function<void()> ACall) {
    // Only while the window lives: the view outlives nothing of ours.
    if (self.lock()) view.PostMessage(std::move(ACall));
  };
  FTaskbar = std::make_unique<TTaskbarListProgress>(
      post, FServices.CreateTaskbar ? FServices.CreateTaskbar() : CreateLauncherEntry(ZV_DESKTOP_FILE_ID));
  FTaskbar->SetMax(100);
  FTaskbar->SetProgressBar(&FOverall);

  FEncoder.OnProgress = [this](TCustomEncoder*, PProgressInfo AInfo) { EncoderProgress(*AInfo); };
  FEncoder.OnTerminate = [this](TCustomEncoder*, const TTerminateInfo& AInfo) { EncoderTerminate(AInfo); };
}

TfrmMain::~TfrmMain() {
  // The handlers go first, so that tasks ending during the stop cannot call into a window being
  // taken down. FormClose does the same, but the window may also be destroyed without having been
  // closed.
  FEncoder.OnProgress = nullptr;
  FEncoder.OnTerminate = nullptr;
  FEncoder.Stop(true);
  FDialog.reset();
  ClearJobs();
  FFLogger().SetOnLog(nullptr);
  FTaskbar.reset();
  // FOverallObserver is declared after FOverall and is therefore destroyed before it; without this
  // line the bar would be left with a dangling pointer.
  FOverall.RemoveObserver(FOverallObserver.get());
  // On Linux a loaded library can be unlinked, so nothing stays behind.
  RemoveLibraryFolder(FLibraryFolder);
}

void TfrmMain::FormShow() {
  FView.AcceptDroppedFiles();
  FView.SetShowLogChecked(FShowLog);
  FView.SetLogPanelVisible(FShowLog);
  // Settings are loaded from a posted message, after this handler has returned, not during the
  // showing itself.
  PostMessage(WM_LOAD_SETTINGS);
}

// Only answers the question; the stopping itself is left to FormClose. Without a run it agrees at
// once.
bool TfrmMain::FormCloseQuery() {
  if (!FRunning) return true;
  return FView.Ask("A conversion is running. Stop it and quit? What was converted so far is kept.", "Stop and quit",
                   "Cancel");
}

void TfrmMain::FormClose() {
  FEncoder.OnProgress = nullptr;
  FEncoder.OnTerminate = nullptr;
  FEncoder.Stop(true);
  // Saved after the tasks have stopped. This is where the output folder, the log choice and the
  // placement reach the settings file.
  SaveWindowValues();
}

bool TfrmMain::EnsureEngineLoaded() {
  if (FEncoder.LoadAVLib(FLibraryFolder)) return true;
  Log(FEncoder.LastErrMsg());
  return false;
}

// The state is kept here as well as sent to the view, so CommandEnabled can answer without asking
// the view. Show does the same for visibility.
void TfrmMain::Enable(TMainCommand ACommand, bool AEnabled) {
  FCommands[Index(ACommand)].Enabled = AEnabled;
  FView.SetCommandEnabled(ACommand, AEnabled);
}

void TfrmMain::Show(TMainCommand ACommand, bool AVisible) {
  FCommands[Index(ACommand)].Visible = AVisible;
  FView.SetCommandVisible(ACommand, AVisible);
}

void TfrmMain::UpdateCommands() {
  using M = TMainCommand;
  const bool rows = RowCount() > 0;
  // Failed and stopped jobs count as pending too, so Convert can be pressed again for them; a
  // queue holding only converted jobs leaves it disabled.
  const bool pending =
      std::any_of(FJobs.begin(), FJobs.end(), [](const auto& AJob) { return AJob->State != jsConverted; });
  // Once a stop has been requested, the run can no longer be paused, resumed, previewed or stopped
  // again, though it is still running until its tasks end.
  const bool steering = FRunning && !FStopRequested;
  // Adding is always possible: jobs added during a run follow it.
  for (M command : {M::bAdd, M::mnuAdd, M::btnDVD}) Enable(command, true);
  for (M command : {M::bRemove, M::mnuRemove, M::mnuOpenFolder}) Enable(command, rows);
  for (M command : {M::bRemoveAll, M::mnuClear}) Enable(command, rows && !FRunning);
  Enable(M::bStart, !FRunning && pending);
  for (M command : {M::bStop, M::bPause, M::bResume, M::bPreview}) Enable(command, steering);
  // A run stopped while paused would otherwise leave Resume showing in place of Pause for the next
  // one.
  if (!FRunning) {
    Show(M::bPause, true);
    Show(M::bResume, false);
  }
  for (M command : {M::mnuSettings, M::mnuAbout}) Enable(command, !FRunning);
}

void TfrmMain::Log(const std::string& ALine) { FView.AppendLog(ALine); }

void TfrmMain::PostMessage(unsigned AMessage) {
  std::weak_ptr<TfrmMain*> self = FSelf;
  // The call may be carried out after the window has gone, so it looks the window up through the
  // weak reference and does not capture this.
  FView.PostMessage([self, AMessage] {
    if (auto alive = self.lock()) (*alive)->MessageHandler(AMessage);
  });
}

void TfrmMain::MessageHandler(unsigned AMessage) {
  switch (AMessage) {
    case WM_JOB_PROGRESS:
      WMJobProgress();
      break;
    case WM_RUN_NEXT:
      StartRun();
      break;
    case WM_LOAD_SETTINGS:
      WMLoadSettings();
      break;
    default:
      break;
  }
}

void TfrmMain::ApplicationException(const std::exception& AError) {
  const std::string text = ExceptionText(AError.what());
  // When the ErrorMessages box is ticked the error is dropped here: no message box and no log
  // line.
  if (FSettings.Checked(TSettingsControl::ErrorMessages)) return;
  // Engine errors are shown as warnings, every other exception as an error.
  const bool engine = dynamic_cast<const FFmpegException*>(&AError) != nullptr;
  FView.MessageBox(text, ApplicationTitle, engine ? TMessageIcon::Warning : TMessageIcon::Error);
}

// --- Settings and the output folder ------------------------------------------

void TfrmMain::SetOutputFolder(const std::string& AFolder) {
  FOutputFolder = AFolder;
  FView.SetOutputFolderText(FOutputFolder);
}

// The Documents folder's VideoOutput, made with its parents: the folder the
// box shows is the one outputs go to. One that cannot be made leaves the box
// empty (outputs then go beside their sources) and is said in the log and in
// the Settings dialog.
void TfrmMain::UseDefaultOutputFolder() {
  const std::string documents = FServices.DocumentsFolder ? FServices.DocumentsFolder() : DocumentsFolder();
  if (documents.empty()) {
    SetOutputFolder("");
    return;
  }
  const std::string folder = WithTrailingDelimiter(documents) + "VideoOutput/";
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(documents) / "VideoOutput", error);
  // The folder's existence decides, not the error code: create_directories also returns false for
  // a folder that was already there. The code only supplies the reason in the message.
  if (!FolderExists(folder)) {
    const std::string text =
        "The output folder " + folder + " could not be created" + (error ? ": " + error.message() : "") + ".";
    Log(text);
    FSettings.SetNotice(text);
    SetOutputFolder("");
    return;
  }
  SetOutputFolder(folder);
}

void TfrmMain::WMLoadSettings() {
  FSettings.Restore();
  // A folder missing from the file counts as an empty stored folder, so a
  // first start lands in the Documents folder.
  SetOutputFolder(FStorage.ReadString(OutPathKey).value_or(""));
  if (const std::optional<bool> showLog = FStorage.ReadBool(ShowLogKey)) FShowLog = *showLog;
  const TWindowPlacement current = FView.Placement();
  TWindowPlacement placement = current;
  const std::string window = std::string(WindowSection) + "frmMain_";
  const std::optional<int> state = FStorage.ReadInteger(window + "WindowState");
  const std::optional<int> left = FStorage.ReadInteger(window + "Left"), top = FStorage.ReadInteger(window + "Top");
  const std::optional<int> width = FStorage.ReadInteger(window + "Width");
  const std::optional<int> height = FStorage.ReadInteger(window + "Height");
  // The stored place is used only when all four numbers are present; otherwise the current one
  // stands. A missing WindowState counts as not maximised, and only 2 means maximised.
  if (left && top && width && height) placement = {state.value_or(0) == 2, *left, *top, *width, *height};
  // The stored numbers may be anything, and the screen may have changed.
  placement = FitOnScreen(placement, current, FView.ScreenAreas());
  if (placement != current) FView.SetPlacement(placement);

  ApplySettings();

  std::string trimmed = FOutputFolder;
  trimmed.erase(0, trimmed.find_first_not_of(" \t"));
  // For a text of blanks only, the line above has already emptied the string; the search then
  // returns npos, npos + 1 wraps to 0, and erasing from 0 is harmless.
  trimmed.erase(trimmed.find_last_not_of(" \t") + 1);
  // Runs after FSettings.Restore, as it may leave a notice in the settings dialog.
  if (trimmed.empty() || !FolderExists(FOutputFolder)) UseDefaultOutputFolder();
  FView.SetShowLogChecked(FShowLog);
  FView.SetLogPanelVisible(FShowLog);
}

void TfrmMain::SaveWindowValues() {
  FStorage.WriteString(OutPathKey, FOutputFolder);
  FStorage.WriteBool(ShowLogKey, FShowLog);
  const TWindowPlacement placement = FView.Placement();
  // WMLoadSettings builds the same key names, so a change to either must be made in both or stored
  // placements are no longer found.
  const std::string window = std::string(WindowSection) + "frmMain_";
  FStorage.WriteInteger(window + "WindowState", placement.Maximized ? 2 : 0);
  FStorage.WriteInteger(window + "Left", placement.Left);
  FStorage.WriteInteger(window + "Top", placement.Top);
  FStorage.WriteInteger(window + "Width", placement.Width);
  FStorage.WriteInteger(window + "Height", placement.Height);
  FStorage.WriteInteger(std::string(WindowSection) + "FormVersion", 0);
}

void TfrmMain::ApplySettings() {
  FThreadPriority = FSettings.ItemIndex(TSettingsControl::ThreadPriority);
  FLogLevel = FSettings.ItemIndex(TSettingsControl::LogLevel);
  FOpenOutputFolder = FSettings.Checked(TSettingsControl::OpenOutputFolder);
  FOverwriteFiles = FSettings.Checked(TSettingsControl::OverwriteFiles);
  FPlayVideoAfter = FSettings.Checked(TSettingsControl::PlayVideoAfter);
  FKeepAspect = FSettings.Checked(TSettingsControl::KeepAspect);
  // The index comes from the settings and may be out of range; such a value leaves the encoder's
  // present priority alone. The log level below is guarded in the same way.
  if (FThreadPriority >= 0 && FThreadPriority <= static_cast<int>(TThreadPriority::TimeCritical))
    FEncoder.ThreadPriority = static_cast<TThreadPriority>(FThreadPriority);
  if (FLogLevel >= llQuiet && FLogLevel <= llDebug) FFLogger().SetLogLevel(static_cast<TLogLevel>(FLogLevel));
}

void TfrmMain::mnuSettingsClick() {
  if (FRunning) return;
  // Settings are applied only when the dialog reports acceptance; after a cancel the applied
  // values stay as they were.
  if (FSettings.Execute()) ApplySettings();
}

void TfrmMain::btnOutPathClick() {
  // Browsing starts in the present output folder if it exists, else wherever the view chooses for
  // an empty path. An empty answer changes nothing.
  const std::string chosen =
      FView.BrowseFolder(SelectOutputFolderTitle, FolderExists(FOutputFolder) ? FOutputFolder : std::string());
  if (chosen.empty()) return;
  const bool cdrom = FServices.IsOnCDROM ? FServices.IsOnCDROM(chosen) : IsOnCDROM(chosen);
  if (cdrom) {
    FView.MessageBox(CdromRefused, ApplicationTitle, TMessageIcon::Information);
    return;
  }
  // The trailing delimiter matters because MakeOutputFileName expects a folder ending in "/".
  SetOutputFolder(WithTrailingDelimiter(chosen));
  FSettings.SetNotice("");  // a default folder that could not be made no longer matters
}

void TfrmMain::ShowLogClick() {
  // Changes the window only; the choice is stored when the window closes.
  FShowLog = !FShowLog;
  FView.SetShowLogChecked(FShowLog);
  FView.SetLogPanelVisible(FShowLog);
}

void TfrmMain::LogPanelCloseClick() {
  FShowLog = false;
  FView.SetLogPanelVisible(false);
  FView.SetShowLogChecked(false);
}

// --- About and help -------------------------------------------------------------

void TfrmMain::mnuAboutClick() {
  if (FRunning) return;
  std::unique_ptr<TAboutView> view = FView.CreateAboutView();
  if (!view) return;
  // The view is declared before the form that refers to it, so it is destroyed after it. Both last
  // only for this modal call.
  TfrmAbout about(*view, *FDesktop);
  about.Execute();
}

// Unlike Settings and About, these three links also work during a run.
void TfrmMain::OnlineHelpClick() { FDesktop->OpenURL(OnlineHelpAddress()); }
void TfrmMain::HomePageClick() { FDesktop->OpenURL(ProductInfo().HomePage); }
void TfrmMain::UpdateClick() { FDesktop->OpenURL(ProductInfo().HomePage); }

}  // namespace zv
