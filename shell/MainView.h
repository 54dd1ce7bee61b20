// What the main window's logic needs of a window: the job grid, the commands'
// enabled and shown states, the overall progress bar, the log panel, the
// output folder box, message boxes, the dialogs it runs, and a message queue
// for calls that must run later on the main thread. A toolkit view
// implements MainView and forwards the user's actions to MainController.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "profiles/OutputOptionsView.h"
#include "shell/Jobs.h"
#include "shell/Preflight.h"
#include "shell/ProgressModel.h"

namespace zv::profiles {
class OutputOptionsController;
}  // namespace zv::profiles

namespace zv::shell {

class AboutView;

// Buttons and menu items by their names.
enum class MainCommand {
  AddVideos,           // "Add Video"
  JobMenuAddVideos,    // pop-up "Add Video"
  AddDvd,              // "Add DVD"
  Remove,              // "Remove Video"
  JobMenuRemove,       // pop-up "Remove Selected File"
  ClearAll,            // "Clear All"
  MenuClearAll,        // menu "Clear All"
  Convert,             // "Convert"
  Stop,                // "Stop"
  Pause,               // "Pause"
  Resume,              // "Resume"
  Preview,             // "Preview"
  JobMenuSettings,     // pop-up "Conversion Settings"
  JobMenuPlay,         // pop-up "Play Output Video"
  JobMenuOpenFolder,   // pop-up "Open Output Folder"
  Settings,            // "Settings"
  About,               // "About"
  ChooseOutputFolder,  // the output folder's browse button
};
inline constexpr int MainCommandCount = static_cast<int>(MainCommand::ChooseOutputFolder) + 1;

enum class MessageIcon { Information, Warning, Error };

struct WindowPlacement {
  bool maximized = false;
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const WindowPlacement&) const = default;
};

// Where a screen lets a window lie (its panels and docks left out).
struct ScreenArea {
  int left = 0, top = 0, width = 0, height = 0;
};

struct OpenDialogSetup {
  std::string title;
  std::string filter;  // "name|patterns|name|patterns..."; the first entry is the default
  bool hideReadOnly = true;
  bool allowMultiSelect = true;
  bool fileMustExist = true;
  bool resizable = true;
  std::string folder;  // where it opens; empty: the toolkit's choice
};

// The Output Options dialog's window for one add or edit.
class OutputOptionsWindow {
 public:
  virtual ~OutputOptionsWindow() = default;
  virtual profiles::OutputOptionsView& View() = 0;
  // Check boxes live in the window: the keep-aspect default, an edited job's.
  virtual void SetChecked(profiles::OptionControl checkBox, bool checked) = 0;
  // Modal. The view forwards the user's actions to dialog; on "OK" it calls
  // dialog.btnOkClick() and returns true; Cancel or Escape return false.
  virtual bool ShowModal(profiles::OutputOptionsController& dialog) = 0;
};

class MainView {
 public:
  virtual ~MainView() = default;

  // The job grid (lvFiles).
  virtual int AppendRow() = 0;
  virtual void DeleteRow(int row) = 0;
  virtual void SetCell(int row, GridColumn column, const CellValue& value) = 0;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual std::vector<int> SelectedRows() = 0;
  virtual void FocusGrid() = 0;
  // From now on dropped files reach MainController::FilesDropped.
  virtual void AcceptDroppedFiles() = 0;

  virtual void SetCommandEnabled(MainCommand command, bool enabled) = 0;
  virtual void SetCommandVisible(MainCommand command, bool visible) = 0;

  // The overall progress bar, drawn from its model; an error state shows
  // that a job of the run failed.
  virtual void SetOverallProgress(int min, int max, int position, ProgressState state) = 0;
  // The status bar's text.
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void SetWindowTitle(const std::string& title) { (void)title; }
  // Whether the user is looking at the window; a run that ends unseen is
  // told by a notification.
  virtual bool IsActive() { return true; }
  // The desktop's notification at the end of a run ("3 converted, 1 failed"),
  // with an action that opens folder (through MainController::ShowFolder).
  virtual void NotifyRunEnded(const std::string& summary, const std::string& folder) {
    (void)summary;
    (void)folder;
  }

  // The log panel and its "Show Log" menu item.
  virtual void AppendLog(const std::string& line) = 0;
  virtual void SetLogPanelVisible(bool visible) = 0;
  virtual void SetShowLogChecked(bool checked) = 0;

  // The output folder box (edtOutPath, read-only).
  virtual void SetOutputFolderText(const std::string& text) = 0;
  // The folder browser; the chosen folder (with a trailing "/"), or empty.
  virtual std::string BrowseFolder(const std::string& title, const std::string& start) = 0;

  virtual WindowPlacement Placement() = 0;
  virtual void SetPlacement(const WindowPlacement& placement) = 0;
  // The screens' areas for the window, the primary screen first; none when
  // there is no screen.
  virtual std::vector<ScreenArea> ScreenAreas() = 0;

  virtual void ShowMessage(const std::string& text) = 0;
  virtual void MessageBox(const std::string& text, const std::string& caption, MessageIcon icon) = 0;
  // A message that does not stop the user (files that could not be added).
  virtual void ShowNotice(const std::string& text) = 0;
  // A question with two answers; true for yes.
  virtual bool Ask(const std::string& text, const std::string& yes, const std::string& no) = 0;

  // The open-file dialog; true with the chosen files in the dialog's order.
  virtual bool RunOpenDialog(const OpenDialogSetup& setup, std::vector<std::string>& files) = 0;
  virtual std::unique_ptr<OutputOptionsWindow> CreateOptionsWindow() = 0;
  virtual std::unique_ptr<AboutView> CreateAboutView() = 0;

  // The problems the checks before a run found. True converts the jobs
  // without one ("Convert the others"), false starts nothing ("Cancel");
  // when no job is left without a problem only "Cancel" is offered.
  virtual bool ConfirmPreflight(const std::vector<PreflightProblem>&, bool othersLeft) { return othersLeft; }

  // Runs call later on the main thread, from the message loop.
  virtual void PostMessage(std::function<void()> call) = 0;
};

}  // namespace zv::shell
