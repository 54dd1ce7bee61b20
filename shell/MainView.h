// What the main window's logic needs of a window: the job grid, the commands'
// enabled and shown states, the overall progress bar, the log panel, the
// output folder box, message boxes, the dialogs it runs, and a message queue
// for calls that must run later on the main thread. A toolkit view
// implements TMainView and forwards the user's actions to TfrmMain.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Jobs.h"
#include "OptionsView.h"
#include "ProgressBar.h"

namespace zv {

class TfrmOption;
class TAboutView;

// Buttons and menu items by their names.
enum class TMainCommand {
  bAdd,           // "Add Video"
  mnuAdd,         // pop-up "Add Video"
  btnDVD,         // "Add DVD"
  bRemove,        // "Remove Video"
  mnuRemove,      // pop-up "Remove Selected File"
  bRemoveAll,     // "Clear All"
  mnuClear,       // menu "Clear All"
  bStart,         // "Convert"
  bStop,          // "Stop"
  bPause,         // "Pause"
  bResume,        // "Resume"
  bPreview,       // "Preview"
  mnuEdit1,       // pop-up "Conversion Settings"
  mnuPlay,        // pop-up "Play Output Video"
  mnuOpenFolder,  // pop-up "Open Output Folder"
  mnuSettings,    // "Settings"
  mnuAbout,       // "About"
  btnOutPath,     // the output folder's browse button
};
inline constexpr int MainCommandCount = static_cast<int>(TMainCommand::btnOutPath) + 1;

enum class TMessageIcon { Information, Warning, Error };

struct TWindowPlacement {
  bool Maximized = false;
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool operator==(const TWindowPlacement&) const = default;
};

// Where a screen lets a window lie (its panels and docks left out).
struct TScreenArea {
  int Left = 0, Top = 0, Width = 0, Height = 0;
};

struct TOpenDialogSetup {
  std::string Title;
  std::string Filter;  // "name|patterns|name|patterns..."; the first entry is the default
  bool HideReadOnly = true;
  bool AllowMultiSelect = true;
  bool FileMustExist = true;
  bool Resizable = true;
};

// The Output Options dialog's window for one add or edit.
class TOptionsWindow {
 public:
  virtual ~TOptionsWindow() = default;
  virtual TOptionsView& View() = 0;
  // Check boxes live in the window: the keep-aspect default, an edited job's.
  virtual void SetChecked(TOptionControl ACheckBox, bool AChecked) = 0;
  // Modal. The view forwards the user's actions to ADialog; on "OK" it calls
  // ADialog.btnOkClick() and returns true; Cancel or Escape return false.
  virtual bool ShowModal(TfrmOption& ADialog) = 0;
};

class TMainView {
 public:
  virtual ~TMainView() = default;

  // The job grid (lvFiles).
  virtual int AppendRow() = 0;
  virtual void DeleteRow(int ARow) = 0;
  virtual void SetCell(int ARow, int AColumn, const TCellValue& AValue) = 0;
  virtual void BeginUpdate() = 0;
  virtual void EndUpdate() = 0;
  virtual std::vector<int> SelectedRows() = 0;
  virtual void FocusGrid() = 0;
  // From now on dropped files reach TfrmMain::FilesDropped.
  virtual void AcceptDroppedFiles() = 0;

  virtual void SetCommandEnabled(TMainCommand ACommand, bool AEnabled) = 0;
  virtual void SetCommandVisible(TMainCommand ACommand, bool AVisible) = 0;

  // The overall progress bar, drawn from its model; an error state shows
  // that a job of the run failed.
  virtual void SetOverallProgress(int AMin, int AMax, int APosition, TProgressBarState AState) = 0;
  // The status bar's text.
  virtual void SetStatusText(const std::string& AText) = 0;

  // The log panel and its "Show Log" menu item.
  virtual void AppendLog(const std::string& ALine) = 0;
  virtual void SetLogPanelVisible(bool AVisible) = 0;
  virtual void SetShowLogChecked(bool AChecked) = 0;

  // The output folder box (edtOutPath, read-only).
  virtual void SetOutputFolderText(const std::string& AText) = 0;
  // The folder browser; the chosen folder (with a trailing "/"), or empty.
  virtual std::string BrowseFolder(const std::string& ATitle, const std::string& AStart) = 0;

  virtual TWindowPlacement Placement() = 0;
  virtual void SetPlacement(const TWindowPlacement& APlacement) = 0;
  // The screens' areas for the window, the primary screen first; none when
  // there is no screen.
  virtual std::vector<TScreenArea> ScreenAreas() = 0;

  virtual void ShowMessage(const std::string& AText) = 0;
  virtual void MessageBox(const std::string& AText, const std::string& ACaption, TMessageIcon AIcon) = 0;
  // A message that does not stop the user (files that could not be added).
  virtual void ShowNotice(const std::string& AText) = 0;
  // A question with two answers; true for AYes.
  virtual bool Ask(const std::string& AText, const std::string& AYes, const std::string& ANo) = 0;

  // The open-file dialog; true with the chosen files in the dialog's order.
  virtual bool RunOpenDialog(const TOpenDialogSetup& ASetup, std::vector<std::string>& AFiles) = 0;
  virtual std::unique_ptr<TOptionsWindow> CreateOptionsWindow() = 0;
  virtual std::unique_ptr<TAboutView> CreateAboutView() = 0;

  // Runs ACall later on the main thread, from the message loop.
  virtual void PostMessage(std::function<void()> ACall) = 0;
};

}  // namespace zv
