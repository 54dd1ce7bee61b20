// MainController: creation and destruction with the carried libraries, the first
// showing, closing, settings and the output folder, the log, the exception
// handler and the small commands.
#include "shell/MainController.h"
#include "shell/StoredKeys.h"

#include <algorithm>
#include <filesystem>

#include "engine/EngineLog.h"
#include "engine/LibraryLoader.h"
#include "engine/MediaUtils.h"
#include "i18n/Translate.h"
#include "profiles/OutputOptionsController.h"
#include "shell/AboutController.h"
#include "shell/CarriedLibraries.h"
#include "shell/Formats.h"
#include "shell/OutputFolder.h"
#include "shell/ProcessEntry.h"
#include "shell/QueueFile.h"
#include "shell/WindowPlacement.h"

#ifndef ZV_DESKTOP_FILE_ID
// Names the desktop entry given to CreateLauncherEntry. A build can define its own value.
#define ZV_DESKTOP_FILE_ID "zentravo.desktop"
#endif

namespace zv::shell {

// Passes each change of the overall bar on to the window. The constructor of MainController
// registers it with overall_, and the destructor removes it before it is freed.
class MainController::OverallObserver : public ProgressObserver {
 public:
  explicit OverallObserver(MainView& view) : view_(view) {}
  void ProgressBarChanged(ProgressModel& bar) override {
    view_.SetOverallProgress(bar.Min(), bar.Max(), bar.Position(), bar.State());
  }
  void ProgressBarDestroyed(ProgressModel&) override {}

 private:
  // Not owned; the view has to outlive this observer.
  MainView& view_;
};

std::string ExceptionText(const std::string& message) {
  // Compares byte values: letters and digits lie above '.', so "disk full" becomes "disk full.",
  // while a text ending in "." or "!" stays as it is. The unsigned cast puts the last byte of a
  // UTF-8 character above '.' too.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

// desktop_ and storage_ read the member services_, not the parameter that was moved from, so
// services_ must be declared before them in the class. self_ is a life token: posted calls hold it
// weakly and do nothing once the controller is gone.
MainController::MainController(MainView& view, SettingsView& settingsView, MainServices services)
    : view_(view),
      services_(std::move(services)),
      desktop_(services_.desktop ? services_.desktop : std::make_shared<LinuxDesktop>()),
      storage_(services_.settingsFile.empty() ? FindSettingsFile() : SettingsPlace{services_.settingsFile, {}}),
      settings_(settingsView, storage_),
      self_(std::make_shared<MainController*>(this)) {
  storage_.onProblem = [this](const std::string& text) { Log(text); };
  // Set before the libraries are unpacked, so that engine messages from then on reach the log. The
  // handler captures this, which is why the destructor takes it out again.
  engine::EngineLogger().SetOnLog(
      [this](const void*, uint32_t thread, engine::LogLevel level, const std::string& message) {
        // Thread 12 at level 3 gives the prefix "#12.3: ". The message is appended after
        // formatting, so a percent sign in it is not taken as a format.
        Log(engine::Fmt("#%u.%d: ", thread, static_cast<int>(level)) + message);
      });

  // The carried libraries go into a folder of this process alone: a shared
  // folder with fixed names would let others plant a library we then load.
  if (services_.carryLibraries) {
    std::string error;
    libraryFolder_ = CreateLibraryFolder(services_.tempFolder.empty() ? UserTempFolder() : services_.tempFolder, error);
    // The folder name then stays empty, and EnsureEngineLoaded skips the check of linked libraries
    // and passes the empty name on to the loader.
    if (libraryFolder_.empty()) Log(error);
    // A library that cannot be written is reported and the next one tried;
    // the engine's load reports what is then missing.
    else
      for (const std::string& failure : ExtractCarriedLibraries(libraryFolder_)) Log(failure);
  }

  // OpenFileTitle is only marked for translation where it is defined; the actual lookup happens
  // here.
  openDialog_.title = i18n::Translate("Formats", OpenFileTitle);

  openDialog_.filter = OpenFileFilter();
  // At the start each column stands at the position of its own number.
  for (int i = 0; i < GridColumnCount; ++i) columnIndex_[i] = i;
  ResetSourceBatch(sourceBatch);

  // Brings the view's commands in line with an empty queue before the window is first shown.
  UpdateCommands();

  overallObserver_ = std::make_unique<OverallObserver>(view_);
  overall_.AddObserver(overallObserver_.get());
  auto post = [self = std::weak_ptr<MainController*>(self_), &view = view_](std::function<void()> call) {
    // Only while the window lives: the view outlives nothing of ours.
    if (self.lock()) view.PostMessage(std::move(call));
  };
  taskbar_ = std::make_unique<zv::shell::TaskbarProgress>(
      post, services_.createTaskbar ? services_.createTaskbar() : CreateLauncherEntry(ZV_DESKTOP_FILE_ID));
  taskbar_->SetMax(100);
  taskbar_->SetProgressBar(&overall_);

  // Both handlers capture this, so Close and the destructor clear them before stopping the
  // encoder.
  encoder_.onProgress = [this](zv::engine::TaskRunner*, engine::ProgressInfo* info) { EncoderProgress(*info); };
  encoder_.onTerminate = [this](zv::engine::TaskRunner*, const engine::TerminateInfo& info) { EncoderTerminate(info); };
}

MainController::~MainController() {
  // Cleared before Stop, so that ending tasks cannot call into a controller that is being taken
  // apart. Close does the same, but the destructor does not count on Close having run.
  encoder_.onProgress = nullptr;
  encoder_.onTerminate = nullptr;
  encoder_.Stop(true);
  dialog_.reset();
  DeleteAllJobs();
  // Comes after the encoder has stopped, so messages from stopping still reach the log, and before
  // this object ends.
  engine::EngineLogger().SetOnLog(nullptr);
  // The taskbar was given the address of overall_, so it goes while that model still exists.
  taskbar_.reset();
  overall_.RemoveObserver(overallObserver_.get());
  // On Linux a loaded library can be unlinked, so nothing stays behind.
  RemoveLibraryFolder(libraryFolder_);
}

void MainController::Show() {
  view_.AcceptDroppedFiles();
  view_.SetShowLogChecked(showLog_);
  view_.SetLogPanelVisible(showLog_);
  // Posted instead of called, so the stored settings are applied when the view delivers the
  // message. Until then the log panel shows the initial value of showLog_.
  PostMessage(MainMessage::LoadSettings);
}

// Only asks the question and stops nothing itself; the stopping is done in Close.
bool MainController::CanClose() {
  if (!running_) return true;
  return view_.Ask(i18n::Translate("MainController",
                                   "A conversion is running. Stop it and quit? What was converted so far is kept."),
                   i18n::Translate("MainController", "Stop and quit"), i18n::Translate("MainController", "Cancel"));
}

void MainController::Close() {
  encoder_.onProgress = nullptr;
  encoder_.onTerminate = nullptr;
  // The encoder stops before the window values and the queue are saved, so no callback alters the
  // jobs while they are written.
  encoder_.Stop(true);
  SaveWindowValues();
  SaveQueue(!offerQueueAtNextStart_);
  queueFile_.reset();
}

bool MainController::EnsureEngineLoaded(bool reportFailure) {
  // Makes repeated calls cheap: once the libraries are loaded, nothing is checked or loaded again.
  if (engine::MediaLibraries().LibsLoaded(engine::EncoderLibraries)) return true;
  // A linked library may have been replaced by a system update since the
  // start: the carried copy is what is loaded.
  if (!libraryFolder_.empty())
    for (const std::string& failure : VerifyLinkedLibraries(libraryFolder_))
      if (reportFailure) Log(failure);
  // A failed check above does not prevent the attempt; the loader's own result decides.
  if (encoder_.LoadAVLib(libraryFolder_)) return true;
  if (reportFailure) Log(encoder_.LastErrMsg());
  return false;
}

// Records the state and shows it in one step. Commands changed directly on the view would leave
// commands_ out of date.
void MainController::EnableCommand(MainCommand command, bool enabled) {
  commands_[Index(command)].enabled = enabled;
  view_.SetCommandEnabled(command, enabled);
}

void MainController::ShowCommand(MainCommand command, bool visible) {
  commands_[Index(command)].visible = visible;
  view_.SetCommandVisible(command, visible);
}

// Derives the state of the commands from the job list, running_ and stopRequested_, so it has to
// be called after a change to one of them.
void MainController::UpdateCommands() {
  using M = MainCommand;
  const bool rows = RowCount() > 0;
  // Failed and stopped jobs count as pending too, so Convert stays available to run them again.
  const bool pending =
      std::any_of(jobs_.begin(), jobs_.end(), [](const auto& job) { return job->state != JobState::Converted; });
  // Once a stop has been requested, Stop, Pause, Resume and Preview are all turned off for the
  // rest of the run.
  const bool steering = running_ && !stopRequested_;
  // Adding is always possible: jobs added during a run follow it.
  for (M command : {M::AddVideos, M::JobMenuAddVideos, M::AddDvd}) EnableCommand(command, true);
  for (M command : {M::Remove, M::JobMenuRemove, M::JobMenuOpenFolder}) EnableCommand(command, rows);
  // Clearing the whole list is barred during a run, while removing rows remains possible.
  for (M command : {M::ClearAll, M::MenuClearAll}) EnableCommand(command, rows && !running_);
  EnableCommand(M::Convert, !running_ && pending);
  for (M command : {M::Stop, M::Pause, M::Resume, M::Preview}) EnableCommand(command, steering);
  // Between runs the pair returns to Pause. During a run it is left alone, since which of the two
  // shows depends on whether the run is paused.
  if (!running_) {
    ShowCommand(M::Pause, true);
    ShowCommand(M::Resume, false);
  }
  for (M command : {M::Settings, M::About}) EnableCommand(command, !running_);
}

void MainController::Log(const std::string& line) { view_.AppendLog(line); }

void MainController::PostMessage(MainMessage message) {
  // Only a weak reference travels with the message. If the controller is gone on delivery, lock()
  // fails and the message is dropped.
  std::weak_ptr<MainController*> self = self_;
  view_.PostMessage([self, message] {
    if (auto alive = self.lock()) (*alive)->HandleMessage(message);
  });
}

void MainController::HandleMessage(MainMessage message) {
  switch (message) {
    case MainMessage::JobProgress:
      DrawProgress();
      break;
    case MainMessage::RunNext:
      StartRun();
      break;
    case MainMessage::LoadSettings:
      LoadSettings();
      break;
  }
}

void MainController::HandleException(const std::exception& error) {
  const std::string text = ExceptionText(error.what());
  if (settings_.Checked(SettingsControl::ErrorMessages)) return;
  // Errors of the engine's own type appear as warnings, all others as errors.
  const bool engine = dynamic_cast<const engine::TranscodeError*>(&error) != nullptr;
  view_.MessageBox(text, ApplicationTitle, engine ? MessageIcon::Warning : MessageIcon::Error);
}

// --- Settings and the output folder ------------------------------------------

void MainController::SetOutputFolder(const std::string& folder) {
  // The member and the text in the window change together, so changes to the folder should go
  // through this method.
  outputFolder_ = folder;
  view_.SetOutputFolderText(outputFolder_);
}

// The Documents folder's VideoOutput, made with its parents: the folder the
// box shows is the one outputs go to. One that cannot be made leaves the box
// empty (outputs then go beside their sources) and is said in the log and in
// the Settings dialog.
void MainController::UseDefaultOutputFolder() {
  const std::string documents = services_.documentsFolder ? services_.documentsFolder() : DocumentsFolder();
  // Without a Documents folder there is no default; this case leaves no notice in the settings.
  if (documents.empty()) {
    SetOutputFolder("");
    return;
  }
  const std::string folder = WithTrailingDelimiter(documents) + "VideoOutput/";
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(documents) / "VideoOutput", error);
  // The folder's existence decides, not the error code, so one that was already there is accepted.
  if (!FolderExists(folder)) {
    const std::string text =
        "The output folder " + folder + " could not be created" + (error ? ": " + error.message() : "") + ".";
    // The log gets the English text, while the Settings dialog gets a translated one.
    Log(text);
    settings_.SetNotice(
        error ? i18n::Fill(i18n::Translate("MainController", "The output folder %1 could not be created: %2."),
                           {folder, error.message()})
              : i18n::Fill(i18n::Translate("MainController", "The output folder %1 could not be created."), {folder}));
    SetOutputFolder("");
    return;
  }
  SetOutputFolder(folder);
}

void MainController::LoadSettings() {
  // The controls must hold the stored values before ApplySettings reads them further down.
  settings_.Restore();
  // A folder missing from the file counts as an empty stored folder, so a
  // first start lands in the Documents folder.
  SetOutputFolder(storage_.ReadString(keys::OutputFolder).value_or(""));
  // Without a stored value the current state of the log panel is kept.
  if (const std::optional<bool> showLog = storage_.ReadBool(keys::ShowLog)) showLog_ = *showLog;
  const WindowPlacement current = view_.Placement();
  WindowPlacement placement = current;
  const std::optional<int> state = storage_.ReadInteger(keys::WindowState);
  const std::optional<int> left = storage_.ReadInteger(keys::WindowLeft), top = storage_.ReadInteger(keys::WindowTop);
  const std::optional<int> width = storage_.ReadInteger(keys::WindowWidth);
  const std::optional<int> height = storage_.ReadInteger(keys::WindowHeight);
  // The four numbers count only together; if one is missing, the current placement stays. State 2
  // means maximized, as SaveWindowValues writes it, and a missing state counts as 0.
  if (left && top && width && height) placement = {state.value_or(0) == 2, *left, *top, *width, *height};
  // The stored numbers may be anything, and the screen may have changed.
  placement = FitOnScreen(placement, current, view_.ScreenAreas());
  // An unchanged placement is not set again, which leaves the window where it already is.
  if (placement != current) view_.SetPlacement(placement);

  ApplySettings();

  std::string trimmed = outputFolder_;
  // For a text of blanks only, the search finds nothing and the whole string is erased. The next
  // line then adds 1 to npos, which wraps to 0, and that is harmless on an empty string.
  trimmed.erase(0, trimmed.find_first_not_of(" \t"));
  trimmed.erase(trimmed.find_last_not_of(" \t") + 1);
  // Trimming serves this test alone; a folder that is kept keeps its text unchanged.
  if (trimmed.empty() || !FolderExists(outputFolder_)) UseDefaultOutputFolder();
  view_.SetShowLogChecked(showLog_);
  view_.SetLogPanelVisible(showLog_);
  // Comes last, when the settings and the output folder are already in place.
  OpenQueueFile();
}

void MainController::SaveWindowValues() {
  storage_.WriteString(keys::OutputFolder, outputFolder_);
  storage_.WriteBool(keys::ShowLog, showLog_);
  const WindowPlacement placement = view_.Placement();
  // Must match LoadSettings, which takes 2 as maximized and any other number as not maximized.
  storage_.WriteInteger(keys::WindowState, placement.maximized ? 2 : 0);
  storage_.WriteInteger(keys::WindowLeft, placement.left);
  storage_.WriteInteger(keys::WindowTop, placement.top);
  storage_.WriteInteger(keys::WindowWidth, placement.width);
  storage_.WriteInteger(keys::WindowHeight, placement.height);
  storage_.WriteInteger(keys::FormVersion, 0);
}

// Copies the dialog's controls into the controller, the encoder and the logger. It runs after the
// settings are loaded and after the dialog is accepted.
void MainController::ApplySettings() {
  threadPriority_ = settings_.ItemIndex(SettingsControl::ThreadPriority);
  logLevel_ = settings_.ItemIndex(SettingsControl::LogLevel);
  openOutputFolder_ = settings_.Checked(SettingsControl::OpenOutputFolder);
  overwriteFiles_ = settings_.Checked(SettingsControl::OverwriteFiles);
  playVideoAfter_ = settings_.Checked(SettingsControl::PlayVideoAfter);
  keepAspect_ = settings_.Checked(SettingsControl::KeepAspect);
  const int simultaneous = settings_.ItemIndex(SettingsControl::SimultaneousJobs);
  // The list position is an index into SimultaneousJobsCounts. A position outside the table, such
  // as -1 for no selection, keeps the previous count.
  if (simultaneous >= 0 && simultaneous < static_cast<int>(std::size(SimultaneousJobsCounts)))
    simultaneousJobs = SimultaneousJobsCounts[simultaneous];
  // The list position is cast straight to the enum, so the order of the entries has to match
  // engine::ThreadPriority.
  if (threadPriority_ >= 0 && threadPriority_ <= static_cast<int>(engine::ThreadPriority::TimeCritical))
    encoder_.threadPriority = static_cast<engine::ThreadPriority>(threadPriority_);
  // Here too the position is used as the enum's value, and one out of range leaves the logger's
  // level alone.
  if (logLevel_ >= static_cast<int>(engine::LogLevel::Quiet) && logLevel_ <= static_cast<int>(engine::LogLevel::Debug))
    engine::EngineLogger().SetLogLevel(static_cast<engine::LogLevel>(logLevel_));
}

void MainController::ShowSettings() {
  // UpdateCommands also disables the command during a run; this covers calls that come another
  // way.
  if (running_) return;
  // If the dialog is not accepted, the values in use stay as they were.
  if (settings_.Execute()) ApplySettings();
}

void MainController::ChooseOutputFolder() {
  // The dialog starts in the present folder only if it still exists; otherwise it gets an empty
  // start folder.
  const std::string chosen = view_.BrowseFolder(i18n::Translate("MainController", SelectOutputFolderTitle),
                                                FolderExists(outputFolder_) ? outputFolder_ : std::string());
  // An empty answer means nothing was chosen, and the old folder stays.
  if (chosen.empty()) return;
  const bool cdrom = services_.isOnCDROM ? services_.isOnCDROM(chosen) : IsOnCDROM(chosen);
  if (cdrom) {
    view_.MessageBox(i18n::Translate("MainController", CdromRefused), ApplicationTitle, MessageIcon::Information);

    return;
  }
  // Stored with a closing delimiter, the same form as the default folder.
  SetOutputFolder(WithTrailingDelimiter(chosen));
  settings_.SetNotice("");  // a default folder that could not be made no longer matters
}

void MainController::ToggleLog() {
  // The new state lives only in memory until SaveWindowValues stores it on closing.
  showLog_ = !showLog_;
  view_.SetShowLogChecked(showLog_);
  view_.SetLogPanelVisible(showLog_);
}

void MainController::HideLog() {
  // Sets a fixed state instead of flipping it, so hiding a log that is already hidden changes
  // nothing.
  showLog_ = false;
  view_.SetLogPanelVisible(false);
  view_.SetShowLogChecked(false);
}

// --- About and help -------------------------------------------------------------

void MainController::ShowAbout() {
  if (running_) return;
  std::unique_ptr<AboutView> view = view_.CreateAboutView();
  // A view may decline to create the window; then there is nothing to show.
  if (!view) return;
  // The controller only refers to the view, so the pointer above must stay alive until Execute
  // returns.
  AboutController about(*view, *desktop_);
  about.Execute();
}

// Goes through desktop_, so a desktop supplied in the services receives the address instead of
// LinuxDesktop.
void MainController::OpenOnlineHelp() { desktop_->OpenURL(OnlineHelpAddress()); }
void MainController::OpenHomePage() { desktop_->OpenURL(ThisProduct().homePage); }

}  // namespace zv::shell
